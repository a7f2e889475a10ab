/*
 * Turns one provider event into app messages. deliver checks the event against the provider's
 * catalogue and confirms the connection is in the session's workspace. It then gathers the
 * connection's subscriptions on the event's resource in position order, filters them by event,
 * Trello list and Vercel target, and posts once per distinct channel as the connection's owner.
 * message_text builds the escaped HTML that each post carries. The database lock taken at the
 * start of deliver is held through the whole posting loop.
 */
#include "domain/apps/deliveries.hpp"

#include <set>
#include <vector>

#include "domain/apps/app_messages.hpp"
#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::domain::apps::deliveries {

using http::ApiError;

namespace {

struct Target {
  std::string channel_id, resource_name;
};

// True only when `list` is a JSON array holding `item` as a string. A non-array counts as not
// listening, including the discarded value that json::parse returns for bad text when exceptions
// are off.
bool listens(const json& list, const std::string& item) {
  if (!list.is_array()) return false;
  for (const auto& value : list)
    if (value.is_string() && value.get<std::string>() == item) return true;
  return false;
}

}  // namespace

std::string message_text(const Provider& provider, const std::string& event_label,
                         const std::string& resource_name, const std::string& title) {
  std::string text = "<p><strong>" + html_escape(provider.name) + "</strong> · " +
                     html_escape(event_label) + " · " + html_escape(resource_name) + "</p>";
  // The title line is added only when the title has text after trimming, and the trimmed text is
  // what gets escaped.
  if (!trim(title).empty()) text += "<p>" + html_escape(trim(title)) + "</p>";
  return text;
}

json deliver(SharedState& s, const auth::Session& session, const Provider& provider,
             const ProviderEvent& event) {
  const auto label = event_label(provider, event.event);
  if (!label) throw ApiError(400, "Unknown " + provider.name + " event: " + event.event);
  auto guard = s.db.lock();
  std::string owner_id;
  {
    auto row = s.db.query(
        "SELECT user_id FROM app_installations WHERE id = ? AND org_id = ? AND provider = ?",
        event.installation_id, session.org_id, provider.id);
    if (!row.next()) throw ApiError(404, "Connection not found");
    owner_id = row.text(0);
  }
  std::vector<Target> targets;
  std::set<std::string> seen;
  {
    auto row = s.db.query(
        "SELECT channel_id, resource_name, events, list_ids, target FROM app_subscriptions WHERE "
        "installation_id = ? AND resource_id = ? ORDER BY position",
        event.installation_id, event.resource_id);
    while (row.next()) {
      // A subscription whose events column does not parse, or does not name this event, is
      // skipped.
      if (!listens(json::parse(row.text(2), nullptr, false), event.event)) continue;
      if (provider.key == ProviderId::trello) {
        const auto lists = json::parse(row.opt_text(3).value_or("[]"), nullptr, false);
        // Trello: an empty list filter means every list. A non-empty filter needs the event's list
        // id among its ids, so an event with no list id is skipped. For example, lists ["a"] with
        // list_id "b" skips the row, and with "a" keeps it.
        if (lists.is_array() && !lists.empty() &&
            (!event.list_id || !listens(lists, *event.list_id)))
          continue;
      }
      if (provider.key == ProviderId::vercel) {
        const auto target = row.opt_text(4).value_or("all");
        // Vercel: a row stored with target "preview" takes only events whose target is "preview".
        // A row with "all", or with no stored target, takes any event.
        if (target != "all" && target != event.target) continue;
      }
      // Several subscriptions may route this resource into one channel. `seen` keeps only the
      // first row in position order, so each channel gets one message, and its resource name comes
      // from that first row.
      if (seen.insert(row.text(0)).second) targets.push_back({row.text(0), row.text(1)});
    }
  }
  json delivered = json::array();
  // The route posts as its owner's connection: only into channels the owner still belongs to.
  const auth::Session owner{owner_id, session.org_id, "", 0};
  for (const auto& t : targets) {
    channels::Channel channel;
    try {
      channel = channels::require(s, owner, t.channel_id);
    } catch (const ApiError&) {
      continue;
    }
    const auto message = messages::post_from_app(
        s, channel, app_messages::author_id(provider.id),
        message_text(provider, *label, t.resource_name, event.title),
        [&](std::int64_t id) { app_messages::remember(s, id, provider.id, provider.name); });
    // messageId is answered as a string made from the posted message's numeric id.
    delivered.push_back({{"channelId", channel.id},
                         {"messageId", std::to_string(message["id"].get<std::int64_t>())}});
  }
  return {{"delivered", delivered}};
}

}  // namespace orbisk::domain::apps::deliveries
