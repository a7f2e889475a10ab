/*
 * Saves and removes the routes that carry a connection's provider events into a channel. A route
 * is the set of app_subscriptions rows that share a route id: one row per chosen resource, all
 * with the same channel, events and Trello list or Vercel target filter. save checks ownership,
 * the channel, the events and the resources, and reads the route's earlier rows to keep its
 * ordinal and row ids. It then replaces the route's rows in one transaction and answers the
 * refreshed connection record. The remove functions delete by subscription id or by route id, only
 * within the session's own connections.
 */
#include "domain/apps/routes.hpp"

#include <algorithm>
#include <map>

#include "domain/apps/installations.hpp"
#include "domain/apps/standins.hpp"
#include "domain/channels.hpp"
#include "http/types.hpp"

namespace orbisk::domain::apps::routes {

using http::ApiError;

namespace {

// The rows of a route sit at ordinal * 1000 + index, so position / 1000 gives the ordinal back.
// For example, ordinal 2 with three resources gives positions 2000, 2001 and 2002.
constexpr std::int64_t kRouteStride = 1000;  // positions: route ordinal * stride + resource index

// Keeps the first occurrence of each item, in input order.
std::vector<std::string> distinct(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& item : items)
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  return out;
}

// Duplicates are dropped before the emptiness check, and one unknown event id fails the whole
// save.
std::vector<std::string> valid_events(const Provider& provider,
                                      const std::vector<std::string>& events) {
  auto out = distinct(events);
  if (out.empty()) throw ApiError(400, "Choose at least one event");
  for (const auto& e : out)
    if (!event_label(provider, e)) throw ApiError(400, "Unknown " + provider.name + " event: " + e);
  return out;
}

std::vector<standins::Resource> chosen(const Provider& provider, const std::string& account_id,
                                       const std::vector<std::string>& keys) {
  const auto wanted = distinct(keys);
  if (wanted.empty()) throw ApiError(400, "Choose at least one " + provider.resource_word);
  if (provider.max_resources != 0 && wanted.size() > provider.max_resources) {
    throw ApiError(400, provider.key == ProviderId::trello
                            ? std::string("Choose one board")
                            : "Choose at most " + std::to_string(provider.max_resources) + " " +
                                  provider.resource_word + "s");
  }
  const auto all = standins::resources(provider, account_id);
  std::vector<standins::Resource> out;
  for (const auto& key : wanted) {
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.key == key; });
    if (it == all.end()) throw ApiError(400, "Unknown " + provider.resource_word + ": " + key);
    out.push_back(*it);
  }
  return out;
}

struct Stored {
  std::map<std::string, std::string> ids_by_resource;
  std::optional<std::int64_t> ordinal;
  std::optional<std::string> list_ids, target;
};

// An empty ordinal means the route has no rows under this installation. The ordinal, list_ids and
// target come from the lowest-position row, and ids_by_resource maps each resource id to its row
// id so that a re-save can keep the ids.
Stored stored_route(SharedState& s, const std::string& installation_id,
                    const std::string& route_id) {
  Stored out;
  auto row = s.db.query(
      "SELECT id, resource_id, position, list_ids, target FROM app_subscriptions WHERE "
      "installation_id = ? AND route_id = ? ORDER BY position",
      installation_id, route_id);
  while (row.next()) {
    out.ids_by_resource.emplace(row.text(1), row.text(0));
    if (!out.ordinal) {
      out.ordinal = row.integer(2) / kRouteStride;
      out.list_ids = row.opt_text(3);
      out.target = row.opt_text(4);
    }
  }
  return out;
}

}  // namespace

// Both an unreachable channel and a DM channel become the same 403, so the caller cannot tell them
// apart.
void require_postable(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  try {
    if (channels::require(s, session, channel_id).is_dm)
      throw ApiError(403, "You cannot post in this channel");
  } catch (const ApiError&) {
    throw ApiError(403, "You cannot post in this channel");
  }
}

json save(SharedState& s, const auth::Session& session, const Provider& provider,
          const Save& input) {
  auto guard = s.db.lock();
  const auto owned = installations::require_owned(s, session, provider, input.installation_id);
  require_postable(s, session, input.channel_id);
  const auto events = valid_events(provider, input.events);
  const auto resources = chosen(provider, owned.account_id, input.resources);

  Stored stored;
  // A given route id must already have rows under this connection; otherwise the save is refused
  // with 404 rather than creating a new route.
  if (input.route_id) {
    stored = stored_route(s, owned.id, *input.route_id);
    if (!stored.ordinal) throw ApiError(404, "Route not found");
  }

  std::optional<std::string> list_ids, target;
  if (provider.key == ProviderId::trello) {
    // chosen answers at least one resource, and Trello's limit is one, so front() is the board.
    const auto& board = resources.front();
    if (input.list_ids) {
      json ids = json::array();
      for (const auto& id : distinct(*input.list_ids)) {
        if (std::none_of(board.lists.begin(), board.lists.end(),
                         [&](const auto& l) { return l.id == id; }))
          throw ApiError(400, "Unknown list of " + board.name + ": " + id);
        ids.push_back(id);
      }
      // Every list ticked is the same as all lists.
      if (ids.size() == board.lists.size()) ids = json::array();
      // Stored as JSON text, where "[]" means every list. For example, ticking all three lists of
      // a three-list board stores "[]".
      list_ids = ids.dump();
    } else {
      // With no listIds in the body, an edited route keeps its stored filter and a new route gets
      // every list.
      list_ids = stored.list_ids.value_or("[]");
    }
  }
  if (provider.key == ProviderId::vercel) {
    if (input.target && *input.target != "all" && *input.target != "production" &&
        *input.target != "preview") {
      throw ApiError(400, "target must be all, production or preview");
    }
    // A target in the body wins. Otherwise an edited route keeps its stored target and a new route
    // gets "all".
    target = input.target ? input.target : stored.target.value_or("all");
  }

  std::int64_t ordinal = 0;
  if (stored.ordinal) {
    ordinal = *stored.ordinal;
  } else {
    auto row = s.db.query(
        "SELECT COALESCE(MAX(position), -1) FROM app_subscriptions WHERE installation_id = ?",
        owned.id);
    row.next();
    // A new route goes one past the highest ordinal in use. A highest position of 2001 gives 2001
    // / 1000 + 1 = 3, and no rows (-1) gives 0.
    ordinal = row.integer(0) < 0 ? 0 : row.integer(0) / kRouteStride + 1;
  }
  const auto route_id = input.route_id.value_or(auth::random_uuid());
  const auto events_text = json(events).dump();
  const auto now = auth::now_ms();

  store::Transaction tx(s.db);
  // Deleting and reinserting inside the transaction replaces the route's rows wholesale, so
  // resources dropped from the route disappear and the remaining rows take the new filters.
  s.db.exec("DELETE FROM app_subscriptions WHERE installation_id = ? AND route_id = ?", owned.id,
            route_id);
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const auto& r = resources[i];
    const auto kept = stored.ids_by_resource.find(r.id);
    // A resource already in the route keeps its subscription id, and new resources get fresh ids;
    // created_at is reset to now on every row.
    const auto id = kept != stored.ids_by_resource.end() ? kept->second : auth::random_uuid();
    s.db.exec(
        "INSERT INTO app_subscriptions (id, installation_id, route_id, channel_id, resource_id, "
        "resource_name, events, list_ids, target, position, created_at) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?)",
        id, owned.id, route_id, input.channel_id, r.id, r.name, events_text, list_ids, target,
        ordinal * kRouteStride + static_cast<std::int64_t>(i), now);
  }
  tx.commit();
  return installations::record(s, session, owned.id);
}

void remove_subscription(SharedState& s, const auth::Session& session, const Provider& provider,
                         const std::string& id) {
  auto guard = s.db.lock();
  const int removed = s.db.exec(
      "DELETE FROM app_subscriptions WHERE id = ? AND installation_id IN (SELECT id FROM "
      "app_installations WHERE org_id = ? AND user_id = ? AND provider = ?)",
      id, session.org_id, session.user_id, provider.id);
  // Only subscriptions of the session's own connections of this provider match, so any other id,
  // including another member's, gets 404.
  if (removed == 0) throw ApiError(404, "Subscription not found");
}

void remove_route(SharedState& s, const auth::Session& session, const Provider& provider,
                  const std::string& route_id) {
  auto guard = s.db.lock();
  const int removed = s.db.exec(
      "DELETE FROM app_subscriptions WHERE route_id = ? AND installation_id IN (SELECT id FROM "
      "app_installations WHERE org_id = ? AND user_id = ? AND provider = ?)",
      route_id, session.org_id, session.user_id, provider.id);
  // As with single subscriptions, a route outside the session's own connections of this provider
  // gets 404.
  if (removed == 0) throw ApiError(404, "Route not found");
}

}  // namespace orbisk::domain::apps::routes
