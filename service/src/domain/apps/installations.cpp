/*
 * Reads and changes members' provider connections within a workspace. rows fetches installation
 * rows, and to_json shapes each one with the subscriptions that subscriptions_of lets the viewer
 * see; list and record expose them with canManage true only on the viewer's own connection.
 * complete redeems a consent state, then inserts or refreshes the connection in a transaction and
 * answers through record, calling it with its own lock still held. remove, require_owned and
 * resources match rows by id and workspace, and each refuses a connection the session's user did
 * not make. Every public function takes the database lock first.
 */
#include "domain/apps/installations.hpp"

#include <vector>

#include "app/log.hpp"
#include "domain/apps/consent.hpp"
#include "domain/apps/standins.hpp"
#include "http/types.hpp"

namespace orbisk::domain::apps::installations {

using http::ApiError;

namespace {

constexpr const char* kNotFound = "Connection not found";

// Missing text, unparsable text and JSON that is not an array all read as an empty array, so
// callers always get an array.
json parse_list(const std::optional<std::string>& text) {
  if (!text) return json::array();
  auto value = json::parse(*text, nullptr, false);
  return value.is_array() ? value : json::array();
}

// The `?` bound to can_manage short-circuits the membership test. The owner sees every
// subscription, while another viewer sees only those whose channel has them as a member and is not
// deleted. Rows are ordered by position, with created_at and id breaking ties.
json subscriptions_of(SharedState& s, const Provider& provider, const std::string& installation_id,
                      bool can_manage, const std::string& viewer_id) {
  json out = json::array();
  // Another member's connection shows only what goes into the viewer's channels.
  auto row = s.db.query(
      "SELECT id, route_id, channel_id, resource_id, resource_name, events, list_ids, target "
      "FROM app_subscriptions s WHERE installation_id = ? AND (? OR EXISTS (SELECT 1 FROM "
      "channel_members m JOIN channels c ON c.id = m.channel_id WHERE m.channel_id = s.channel_id "
      "AND m.user_id = ? AND c.deleted_at IS NULL)) ORDER BY position, created_at, id",
      installation_id, can_manage, viewer_id);
  while (row.next()) {
    json sub{{"id", row.text(0)},
             {"channelId", row.text(2)},
             {"externalResourceId", row.text(3)},
             {"externalResourceName", row.text(4)},
             {"events", parse_list(row.opt_text(5))},
             {"canManage", can_manage}};
    // Rows with no route id get no routeId field.
    if (!row.is_null(1)) sub["routeId"] = row.text(1);
    if (provider.key == ProviderId::trello) sub["listIds"] = parse_list(row.opt_text(6));
    // Vercel rows with no stored target show "all", which is also how deliver treats them.
    if (provider.key == ProviderId::vercel) sub["target"] = row.opt_text(7).value_or("all");
    out.push_back(std::move(sub));
  }
  return out;
}

struct Row {
  std::string id, user_id, provider, login;
  bool dev = false;
  std::int64_t created_at = 0;
};

json to_json(SharedState& s, const Row& r, const Provider& provider, const std::string& viewer_id) {
  // Only the member who made the connection may manage it; the same viewer_id also decides which
  // subscriptions are shown.
  const bool mine = r.user_id == viewer_id;
  return {{"id", r.id},
          {"provider", provider.id},
          {"externalAccountLogin", r.login},
          {"canManage", mine},
          {"devStandIn", r.dev},
          {"createdAt", r.created_at},
          {"subscriptions", subscriptions_of(s, provider, r.id, mine, viewer_id)}};
}

std::vector<Row> rows(SharedState& s, const std::string& org_id, const std::string& only_id) {
  std::vector<Row> out;
  // An empty only_id lists every installation of the workspace, newest first. A non-empty one
  // narrows the result to that id, still within org_id.
  auto row = s.db.query(
      "SELECT id, user_id, provider, external_login, dev_stand_in, created_at FROM "
      "app_installations WHERE org_id = ? AND (? = '' OR id = ?) ORDER BY created_at DESC, id",
      org_id, only_id, only_id);
  while (row.next())
    out.push_back(
        {row.text(0), row.text(1), row.text(2), row.text(3), row.boolean(4), row.integer(5)});
  return out;
}

}  // namespace

json list(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  json out = json::array();
  for (const auto& r : rows(s, session.org_id, "")) {
    const auto* provider = by_id(r.provider);
    // Rows whose provider id is not in the catalogue are left out.
    if (!provider) continue;
    auto item = to_json(s, r, *provider, session.user_id);
    // Another member's connection with no subscription in the viewer's channels is hidden
    // entirely.
    if (!item["canManage"].get<bool>() && item["subscriptions"].empty()) continue;
    out.push_back(std::move(item));
  }
  return out;
}

json record(SharedState& s, const auth::Session& session, const std::string& id) {
  auto guard = s.db.lock();
  // Because rows filters by org_id, an id from another workspace gets the same 404 as an unknown
  // id.
  const auto found = rows(s, session.org_id, id);
  if (found.empty()) throw ApiError(404, kNotFound);
  const auto* provider = by_id(found.front().provider);
  if (!provider) throw ApiError(404, kNotFound);
  return to_json(s, found.front(), *provider, session.user_id);
}

json complete(SharedState& s, const auth::Session& session, const Provider& provider,
              const std::string& state, const std::string& grant) {
  // Only the development stand-ins connect: this service does not talk to the real providers.
  if (!s.config.dev) throw ApiError(409, provider.name + " is not available on this server.");
  auto guard = s.db.lock();
  // redeem throws on a bad state or grant before anything here is written; on success it answers
  // the provider account id.
  const auto account_id = consent::redeem(s, session, provider, state, grant);
  const auto* account = standins::account(account_id);
  if (!account) throw ApiError(400, "The " + provider.name + " account is not known.");
  store::Transaction tx(s.db);
  const auto login = standins::login(provider, *account);
  const auto now = auth::now_ms();
  std::string id;
  // When a user reconnects the same provider account, their existing row is reused: its id and
  // subscriptions stay, and only the login and updated_at change. Another member connecting that
  // account gets a row of their own.
  if (auto row = s.db.query(
          "SELECT id FROM app_installations WHERE org_id = ? AND user_id = ? AND provider = ? "
          "AND external_account_id = ?",
          session.org_id, session.user_id, provider.id, account_id);
      row.next()) {
    id = row.text(0);
  }
  if (id.empty()) {
    id = auth::random_uuid();
    s.db.exec(
        "INSERT INTO app_installations (id, org_id, user_id, provider, external_account_id, "
        "external_login, dev_stand_in, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)",
        id, session.org_id, session.user_id, provider.id, account_id, login, now, now);
  } else {
    s.db.exec("UPDATE app_installations SET external_login = ?, updated_at = ? WHERE id = ?", login,
              now, id);
  }
  tx.commit();
  log::line("apps", provider.id + " connection " + id + " ready");
  // record re-reads the row, so the answer has the same shape as an item of list.
  return record(s, session, id);
}

void remove(SharedState& s, const auth::Session& session, const std::string& id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT user_id FROM app_installations WHERE id = ? AND org_id = ?", id,
                        session.org_id);
  if (!row.next()) throw ApiError(404, kNotFound);
  // A connection in the same workspace that belongs to someone else gets 403, not 404.
  if (row.text(0) != session.user_id)
    throw ApiError(403, "Only the member who made this connection can remove it");
  store::Transaction tx(s.db);
  // Subscriptions are deleted in the same transaction as the installation, so none is left
  // pointing at a removed connection.
  s.db.exec("DELETE FROM app_subscriptions WHERE installation_id = ?", id);
  s.db.exec("DELETE FROM app_installations WHERE id = ?", id);
  tx.commit();
}

Owned require_owned(SharedState& s, const auth::Session& session, const Provider& provider,
                    const std::string& id) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT id, external_account_id, dev_stand_in FROM app_installations WHERE id = ? AND "
      "org_id = ? AND user_id = ? AND provider = ?",
      id, session.org_id, session.user_id, provider.id);
  // A connection of another user, workspace or provider is answered exactly like a missing one.
  if (!row.next()) throw ApiError(404, kNotFound);
  return {row.text(0), row.text(1), row.boolean(2)};
}

json resources(SharedState& s, const auth::Session& session, const Provider& provider,
               const std::string& id, const std::string& list) {
  // The path's list name must equal the provider's, for example "repositories" for GitHub. Any
  // other name gets 404 before ownership is checked.
  if (list != provider.list) throw ApiError(404, "Not found");
  const auto owned = require_owned(s, session, provider, id);
  json items = json::array();
  for (const auto& r : standins::resources(provider, owned.account_id)) items.push_back(r.record);
  return {{list, items}};
}

}  // namespace orbisk::domain::apps::installations
