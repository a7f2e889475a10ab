/*
 * Answers presence queries, pushes presence changes to a workspace and records last-seen times.
 * Live presence comes from the hub and membership from the database.
 */
#include "domain/presence.hpp"

#include "domain/users.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::presence {

json query(SharedState& s, const auth::Session& session, const json& user_ids) {
  if (!user_ids.is_array()) throw http::ApiError(400, "userIds must be a list");
  json out = json::array();
  auto guard = s.db.lock();
  std::size_t count = 0;
  for (const auto& id : user_ids) {
    // count grows only for string entries, so non-strings do not use up the 250. Past the cap the
    // loop keeps running but adds nothing.
    if (!id.is_string() || ++count > 250) continue;
    const auto user_id = id.get<std::string>();
    // Only members of the session's workspace.
    if (!workspaces::role_of(s, session.org_id, user_id)) continue;
    out.push_back(
        {{"userId", user_id}, {"presence", socket::presence_name(s.hub.presence(user_id))}});
  }
  return out;
}

void broadcast(SharedState& s, const std::string& org_id, const std::string& user_id,
               socket::Presence presence) {
  // An empty org_id means the user has no workspace to tell.
  if (org_id.empty()) return;
  s.hub.send_to_org(
      org_id,
      socket::make_frame(
          {{"type", "presence-batch"},
           {"users",
            json::array({{{"userId", user_id}, {"presence", socket::presence_name(presence)}}})}}));
}

void seen(SharedState& s, const std::string& user_id) { users::touch_last_seen(s, user_id); }

}  // namespace orbisk::domain::presence
