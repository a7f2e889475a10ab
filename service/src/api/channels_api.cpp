// Channels and direct messages of the session's workspace (chat API).
#include "api/common.hpp"
#include "app/log.hpp"

namespace orbisk::api {
namespace {

void check_org_body(const json& body, const auth::Session& session) {
  const auto org = text_field(body, "orgId");
  if (!org.empty() && org != session.org_id)
    throw ApiError(403, "You do not have access to this workspace");
}

std::string valid_channel_name(const std::string& raw) {
  auto name = trim(raw);
  if (name.empty()) throw ApiError(400, "Channel name is required");
  if (name.size() > 80) throw ApiError(400, "Channel name must be at most 80 characters");
  return name;
}

void check_name_free(Services& s, const std::string& org_id, const std::string& name,
                     const std::string& except) {
  if (s.db.query("SELECT 1 FROM channels WHERE org_id = ? AND is_dm = 0 AND deleted_at IS NULL AND "
                 "lower(name) = lower(?) AND id != ?",
                 org_id, name, except)
          .next()) {
    throw ApiError(409, "A channel with this name already exists");
  }
}

void push_membership_added(Services& s, const std::string& org_id, const std::string& channel_id,
                           const std::vector<std::string>& users) {
  s.hub.send_to_users(
      org_id, users,
      socket::make_frame(
          {{"type", "channel-membership-added"}, {"channelId", channel_id}, {"orgId", org_id}}));
}

Response list(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT c.id FROM channels c JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id "
      "= ? "
      "WHERE c.org_id = ? AND c.deleted_at IS NULL ORDER BY c.created_at, c.rowid",
      session.user_id, session.org_id);
  std::vector<std::string> ids;
  while (row.next()) ids.push_back(row.text(0));
  json channels = json::array();
  for (const auto& id : ids) channels.push_back(channel_json(s, id, session.user_id));
  return Response::ok({{"channels", channels}});
}

Response create(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  check_org_body(body, session);
  const auto name = valid_channel_name(text_field(body, "name"));
  auto description = trim(text_field(body, "description"));
  if (description.size() > 1000) throw ApiError(400, "Description must be at most 1000 characters");
  const bool is_public = !body.contains("isPublic") || body["isPublic"].is_null()
                             ? true
                             : body.at("isPublic").get<bool>();
  auto guard = s.db.lock();
  check_name_free(s, session.org_id, name, "");
  store::Transaction tx(s.db);
  const auto id =
      create_channel(s, session.org_id, name,
                     description.empty() ? std::nullopt : std::optional<std::string>(description),
                     is_public, session.user_id);
  tx.commit();
  push_membership_added(s, session.org_id, id, channel_member_ids(s, id));
  log::line("chat", "created channel " + id);
  return Response::json(201, {{"channel", channel_json(s, id, session.user_id)}});
}

Response get_one(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  return Response::ok({{"channel", channel_json(s, channel.id, session.user_id)}});
}

Response update(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  if (channel.is_dm) throw ApiError(400, "Direct messages cannot be renamed");
  store::Transaction tx(s.db);
  if (body.contains("name")) {
    const auto name = valid_channel_name(text_field(body, "name"));
    check_name_free(s, channel.org_id, name, channel.id);
    s.db.exec("UPDATE channels SET name = ? WHERE id = ?", name, channel.id);
  }
  if (body.contains("description")) {
    const auto description = trim(text_field(body, "description"));
    if (description.size() > 1000)
      throw ApiError(400, "Description must be at most 1000 characters");
    s.db.exec("UPDATE channels SET description = ? WHERE id = ?",
              description.empty() ? std::nullopt : std::optional<std::string>(description),
              channel.id);
  }
  tx.commit();
  auto record = channel_json(s, channel.id, session.user_id);
  push_to_channel(s, channel,
                  {{"type", "channel-updated"}, {"channelId", channel.id}, {"channel", record}});
  return Response::ok({{"channel", record}});
}

Response remove(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  if (channel.is_dm) throw ApiError(400, "Direct messages cannot be deleted");
  if (channel.name == "general") throw ApiError(409, "The general channel cannot be deleted");
  const auto role = role_of(s, channel.org_id, session.user_id).value_or("member");
  auto creator = s.db.query("SELECT created_by FROM channels WHERE id = ?", channel.id);
  const bool is_creator = creator.next() && creator.text(0) == session.user_id;
  if (role == "member" && !is_creator)
    throw ApiError(403, "Only the channel's creator or an admin can delete it");
  const auto members = channel_member_ids(s, channel.id);
  s.db.exec("UPDATE channels SET deleted_at = ? WHERE id = ?", auth::now_ms(), channel.id);
  s.hub.send_to_users(channel.org_id, members,
                      socket::make_frame({{"type", "channel-deleted"}, {"channelId", channel.id}}));
  log::line("chat", "deleted channel " + channel.id);
  return Response::ok({{"success", true}});
}

Response members(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  auto row = s.db.query(
      "SELECT u.id, u.first_name, u.last_name, u.email, m.role FROM channel_members cm "
      "JOIN users u ON u.id = cm.user_id LEFT JOIN memberships m ON m.user_id = u.id AND m.org_id "
      "= ? "
      "WHERE cm.channel_id = ? ORDER BY cm.joined_at, u.email",
      channel.org_id, channel.id);
  json list = json::array();
  while (row.next()) {
    const auto id = row.text(0);
    list.push_back({{"id", id},
                    {"first_name", row.text(1)},
                    {"last_name", row.text(2)},
                    {"email", row.text(3)},
                    {"role", row.text(4)},
                    {"presence", socket::presence_name(s.hub.presence(id))}});
  }
  return Response::ok({{"members", list}});
}

Response invite(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto user_id = required_text(req.json(), "userId", "userId is required");
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  if (channel.is_dm) throw ApiError(400, "People cannot be added to a direct message");
  if (!role_of(s, channel.org_id, user_id))
    throw ApiError(404, "That person is not a member of this workspace");
  if (s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel.id,
                 user_id)
          .next()) {
    throw ApiError(409, "Already a member of this channel");
  }
  add_channel_member(s, channel.id, user_id);
  push_membership_added(s, channel.org_id, channel.id, {user_id});
  return Response::ok({{"success", true}});
}

Response create_dm(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  check_org_body(body, session);
  const auto other = required_text(body, "otherUserId", "otherUserId is required");
  auto guard = s.db.lock();
  if (!role_of(s, session.org_id, other))
    throw ApiError(404, "That person is not a member of this workspace");
  const auto key = std::min(other, session.user_id) + ":" + std::max(other, session.user_id);
  std::string id;
  bool created = false;
  if (auto row = s.db.query("SELECT id FROM channels WHERE org_id = ? AND dm_key = ?",
                            session.org_id, key);
      row.next()) {
    id = row.text(0);
  } else {
    store::Transaction tx(s.db);
    id = auth::random_uuid();
    s.db.exec(
        "INSERT INTO channels (id, org_id, name, is_public, is_dm, dm_key, created_by, created_at) "
        "VALUES (?, ?, ?, 0, 1, ?, ?, ?)",
        id, session.org_id, "DM-" + key, key, session.user_id, auth::now_ms());
    add_channel_member(s, id, session.user_id);
    add_channel_member(s, id, other);
    tx.commit();
    created = true;
  }
  if (created) push_membership_added(s, session.org_id, id, {other});
  return Response::json(created ? 201 : 200, {{"channel", channel_json(s, id, session.user_id)}});
}

}  // namespace

void register_channels(http::Router& r, Services& s) {
  r.get("/chat/channels", [&s](Request& q) { return list(s, q); });
  r.post("/chat/channels", [&s](Request& q) { return create(s, q); });
  r.get("/chat/channels/{channelId}", [&s](Request& q) { return get_one(s, q); });
  r.patch("/chat/channels/{channelId}", [&s](Request& q) { return update(s, q); });
  r.del("/chat/channels/{channelId}", [&s](Request& q) { return remove(s, q); });
  r.get("/chat/channels/{channelId}/members", [&s](Request& q) { return members(s, q); });
  r.post("/chat/channels/{channelId}/invite", [&s](Request& q) { return invite(s, q); });
  r.post("/chat/dms", [&s](Request& q) { return create_dm(s, q); });
}

}  // namespace orbisk::api
