/*
 * Holds the fixed catalogue of app providers and the lookups over it. providers builds the list
 * once, on first call, as a function-local static, so the pointers and references the lookups hand
 * out stay valid for the life of the program. by_piece and by_id search by path piece and by wire
 * id and answer null on a miss. get searches by enum key, and event_label searches one provider's
 * event catalogue. Each lookup is a linear scan of the list.
 */
#include "domain/apps/providers.hpp"

#include <algorithm>

namespace orbisk::domain::apps {

const std::vector<Provider>& providers() {
  // Each entry follows Provider's field order: key, wire id, name, path piece, list name,
  // description, grant kind, save field, resource word, resource limit, events. Google Drive and
  // Google Calendar allow 5 resources, Trello allows 1 (one board), and 0 sets no limit.
  static const std::vector<Provider> list = {
      {ProviderId::github,
       "github",
       "GitHub",
       "github",
       "repositories",
       "Send repository activity into Orbisk channels.",
       Grant::installation_id,
       "repositoryIds",
       "repository",
       0,
       {{"push", "Push"}, {"pull_request", "Pull requests"}, {"issues", "Issues"}}},
      {ProviderId::google_drive,
       "google_drive",
       "Google Drive",
       "google-drive",
       "resources",
       "Send Google Drive activity into Orbisk channels.",
       Grant::code,
       "resourceKeys",
       "Drive folder or shared drive",
       5,
       {{"google.workspace.drive.file.v3.added", "Added"},
        {"google.workspace.drive.file.v3.moved", "Moved"},
        {"google.workspace.drive.file.v3.contentChanged", "Updated"},
        {"google.workspace.drive.file.v3.renamed", "Renamed"},
        {"google.workspace.drive.file.v3.trashed", "Trashed"},
        {"google.workspace.drive.file.v3.untrashed", "Restored"},
        {"google.workspace.drive.file.v3.deleted", "Deleted"},
        {"google.workspace.drive.comment.v3.created", "Comment added"},
        {"google.workspace.drive.comment.v3.edited", "Comment edited"}}},
      {ProviderId::google_calendar,
       "google_calendar",
       "Google Calendar",
       "google-calendar",
       "calendars",
       "Send Google Calendar activity into Orbisk channels.",
       Grant::code,
       "calendarIds",
       "calendar",
       5,
       {{"created", "Created"}, {"updated", "Updated"}, {"cancelled", "Cancelled"}}},
      {ProviderId::vercel,
       "vercel",
       "Vercel",
       "vercel",
       "projects",
       "Send Vercel deployment activity into Orbisk channels.",
       Grant::code,
       "projectIds",
       "project",
       0,
       {{"deployment.created", "Created"},
        {"deployment.ready", "Ready"},
        {"deployment.error", "Failed"},
        {"deployment.canceled", "Canceled"},
        {"deployment.promoted", "Promoted"}}},
      {ProviderId::railway,
       "railway",
       "Railway",
       "railway",
       "projects",
       "Send Railway deployment and alert activity into Orbisk channels.",
       Grant::code,
       "projectIds",
       "project",
       0,
       {{"deployment_status", "Deployment status"},
        {"volume_alert", "Volume alerts"},
        {"resource_alert", "CPU/RAM alerts"}}},
      {ProviderId::trello,
       "trello",
       "Trello",
       "trello",
       "boards",
       "Send Trello board and list activity into Orbisk channels.",
       Grant::token,
       "boardId",
       "board",
       1,
       {{"card_created", "Card created"},
        {"card_moved", "Card moved"},
        {"card_updated", "Card updated"},
        {"comment_added", "Comment added"},
        {"member_changed", "Member changed"},
        {"attachment_added", "Attachment added"},
        {"due_date_changed", "Due date changed"},
        {"card_archived", "Card archived"}}},
  };
  // The list's order is the order the app shows the providers.
  return list;
}

const Provider* by_piece(std::string_view piece) {
  const auto& list = providers();
  auto it =
      std::find_if(list.begin(), list.end(), [&](const Provider& p) { return p.piece == piece; });
  // Null when no provider has the piece, for example an unknown path segment.
  return it == list.end() ? nullptr : &*it;
}

const Provider* by_id(std::string_view id) {
  const auto& list = providers();
  auto it = std::find_if(list.begin(), list.end(), [&](const Provider& p) { return p.id == id; });
  // Matches the wire id, such as "google_drive", not the path piece "google-drive".
  return it == list.end() ? nullptr : &*it;
}

const Provider& get(ProviderId key) {
  const auto& list = providers();
  // No miss check is needed: each of the six ProviderId values has an entry in the list, so the
  // search always finds one.
  return *std::find_if(list.begin(), list.end(), [&](const Provider& p) { return p.key == key; });
}

// Matching is exact and case-sensitive, so for GitHub "push" gives "Push" while "Push" gives
// nothing. deliver and the route checks answer 400 for nothing.
std::optional<std::string> event_label(const Provider& provider, std::string_view event) {
  for (const auto& e : provider.events)
    if (e.id == event) return e.label;
  return std::nullopt;
}

}  // namespace orbisk::domain::apps
