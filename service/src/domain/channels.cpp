#include "domain/channels.hpp"

#include "app/log.hpp"
#include "domain/messages.hpp"
#include "domain/text.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::channels {

using http::ApiError;

namespace {

std::string valid_name(const std::string& raw) {
  auto name = trim(raw);
  if (name.empty()) throw ApiError(400, "Channel name is required");
  if (name.size() > 80) throw ApiError(400, "Channel name must be at most 80 characters");
  return name;
}

std::optional<std::string> valid_description(const std::string& raw) {
  auto description = trim(raw);
  if (description.size() > 1000) throw ApiError(400, "Description must be at most 1000 characters");
  if (description.empty()) return std::nullopt;
  return description;
}

void check_name_free(SharedState& s, const std::string& org_id, const std::string& name,
                     const std::string& except) {
  if (s.db.query("SELECT 1 FROM channels WHERE org_id = ? AND is_dm = 0 AND deleted_at IS NULL AND "
                 "lower(name) = lower(?) AND id != ?",
                 org_id, name, except)
          .next()) {
    throw ApiError(409, "A channel with this name already exists");
  }
}

void push_membership_added(SharedState& s, const std::string& org_id, const std::string& channel_id,
                           const std::vector<std::string>& users) {
  s.hub.send_to_users(
      org_id, users,
      socket::make_frame(
          {{"type", "channel-membership-added"}, {"channelId", channel_id}, {"orgId", org_id}}));
}

// Renaming and deleting: the channel's creator, a workspace admin or the owner.
bool may_manage(SharedState& s, const Channel& channel, const std::string& user_id) {
  if (workspaces::role_of(s, channel.org_id, user_id).value_or("member") != "member") return true;
  auto creator = s.db.query("SELECT created_by FROM channels WHERE id = ?", channel.id);
  return creator.next() && creator.text(0) == user_id;
}

std::string dm_key(const std::string& a, const std::string& b) {
  return std::min(a, b) + ":" + std::max(a, b);
}

}  // namespace

Channel require(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  auto row =
      s.db.query("SELECT id, org_id, name, is_dm, is_public, deleted_at FROM channels WHERE id = ?",
                 channel_id);
  if (!row.next() || row.text(1) != session.org_id) throw ApiError(404, "Channel not found");
  const bool member =
      s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel_id,
                 session.user_id)
          .next();
  if (!member) throw ApiError(404, "Channel not found");
  if (!row.is_null(5)) throw ApiError(410, "This channel was deleted");
  return Channel{row.text(0), row.text(1), row.text(2), row.boolean(3), row.boolean(4)};
}

json record(SharedState& s, const std::string& channel_id, const std::string& viewer_id) {
  auto guard = s.db.lock();
  auto c = s.db.query(
      "SELECT id, org_id, name, description, is_public, is_dm, created_by, created_at FROM "
      "channels WHERE id = ?",
      channel_id);
  if (!c.next()) return nullptr;
  const bool is_dm = c.boolean(5);
  json out{{"id", c.text(0)},
           {"org_id", c.text(1)},
           {"name", c.text(2)},
           {"description", c.is_null(3) ? json(nullptr) : json(c.text(3))},
           {"is_public", c.boolean(4)},
           {"is_dm", is_dm},
           {"created_by", c.text(6)},
           {"created_at", auth::iso_time(c.integer(7))},
           {"unread_count", 0},
           {"last_read_at", nullptr},
           {"last_read_seq", 0},
           {"last_message_id", nullptr},
           {"last_message_text", nullptr},
           {"last_message_user_id", nullptr},
           {"last_message_timestamp", nullptr},
           {"last_message_seq", 0}};
  if (auto m = s.db.query("SELECT last_read_seq, last_read_at FROM channel_members WHERE "
                          "channel_id = ? AND user_id = ?",
                          channel_id, viewer_id);
      m.next()) {
    out["last_read_seq"] = m.integer(0);
    if (!m.is_null(1)) out["last_read_at"] = auth::iso_time(m.integer(1));
  }
  if (auto last = s.db.query(
          "SELECT id, user_id, text, created_at FROM messages WHERE channel_id = ? AND deleted = 0 "
          "AND parent_id IS NULL ORDER BY id DESC LIMIT 1",
          channel_id);
      last.next()) {
    out["last_message_id"] = std::to_string(last.integer(0));
    out["last_message_seq"] = last.integer(0);
    out["last_message_user_id"] = last.text(1);
    out["last_message_text"] = last.text(2);
    out["last_message_timestamp"] = last.integer(3);
  }
  out["unread_count"] = messages::unread_count(s, channel_id, viewer_id);
  if (auto count =
          s.db.query("SELECT COUNT(*) FROM channel_members WHERE channel_id = ?", channel_id);
      count.next()) {
    out["member_count"] = count.integer(0);
  }
  if (is_dm) {
    std::string other = viewer_id;
    if (auto o = s.db.query(
            "SELECT user_id FROM channel_members WHERE channel_id = ? AND user_id != ? LIMIT 1",
            channel_id, viewer_id);
        o.next()) {
      other = o.text(0);
    }
    const auto name = users::display_name(s, other);
    out["name"] = "DM-" + name;
    out["dm_other_user_id"] = other;
    out["dm_other_user_name"] = name;
    if (auto email = users::email_of(s, other); !email.empty()) out["dm_other_user_email"] = email;
  }
  return out;
}

std::vector<std::string> member_ids(SharedState& s, const std::string& channel_id) {
  auto guard = s.db.lock();
  std::vector<std::string> out;
  auto row = s.db.query("SELECT user_id FROM channel_members WHERE channel_id = ?", channel_id);
  while (row.next()) out.push_back(row.text(0));
  return out;
}

void push(SharedState& s, const Channel& channel, const json& event) {
  s.hub.send_to_users(channel.org_id, member_ids(s, channel.id), socket::make_frame(event));
}

std::string insert(SharedState& s, const std::string& org_id, const std::string& name,
                   const std::optional<std::string>& description, bool is_public,
                   const std::string& creator_id) {
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO channels (id, org_id, name, description, is_public, is_dm, created_by, "
      "created_at) "
      "VALUES (?, ?, ?, ?, ?, 0, ?, ?)",
      id, org_id, name, description, is_public, creator_id, auth::now_ms());
  if (is_public) {
    std::vector<std::string> members;
    auto row = s.db.query("SELECT user_id FROM memberships WHERE org_id = ?", org_id);
    while (row.next()) members.push_back(row.text(0));
    for (const auto& m : members) add_member(s, id, m);
  } else {
    add_member(s, id, creator_id);
  }
  return id;
}

std::string insert_dm(SharedState& s, const std::string& org_id, const std::string& a,
                      const std::string& b) {
  const auto key = dm_key(a, b);
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO channels (id, org_id, name, is_public, is_dm, dm_key, created_by, created_at) "
      "VALUES (?, ?, ?, 0, 1, ?, ?, ?)",
      id, org_id, "DM-" + key, key, a, auth::now_ms());
  add_member(s, id, a);
  add_member(s, id, b);
  return id;
}

void add_member(SharedState& s, const std::string& channel_id, const std::string& user_id) {
  s.db.exec(
      "INSERT OR IGNORE INTO channel_members (channel_id, user_id, joined_at, last_read_seq) "
      "VALUES (?, ?, ?, (SELECT IFNULL(MAX(id), 0) FROM messages WHERE channel_id = ?))",
      channel_id, user_id, auth::now_ms(), channel_id);
}

json list_for(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT c.id FROM channels c JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id "
      "= ? WHERE c.org_id = ? AND c.deleted_at IS NULL ORDER BY c.created_at, c.rowid",
      session.user_id, session.org_id);
  std::vector<std::string> ids;
  while (row.next()) ids.push_back(row.text(0));
  json list = json::array();
  for (const auto& id : ids) list.push_back(record(s, id, session.user_id));
  return list;
}

json create(SharedState& s, const auth::Session& session, const NewChannel& input) {
  const auto name = valid_name(input.name);
  const auto description = valid_description(input.description);
  auto guard = s.db.lock();
  check_name_free(s, session.org_id, name, "");
  store::Transaction tx(s.db);
  const auto id = insert(s, session.org_id, name, description, input.is_public, session.user_id);
  tx.commit();
  push_membership_added(s, session.org_id, id, member_ids(s, id));
  log::line("chat", "created channel " + id);
  return record(s, id, session.user_id);
}

json get(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  return record(s, require(s, session, channel_id).id, session.user_id);
}

json update(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const ChannelChanges& changes) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  if (channel.is_dm) throw ApiError(400, "Direct messages cannot be renamed");
  store::Transaction tx(s.db);
  if (changes.name) {
    if (!may_manage(s, channel, session.user_id))
      throw ApiError(403, "Only the channel's creator or an admin can rename it");
    const auto name = valid_name(*changes.name);
    check_name_free(s, channel.org_id, name, channel.id);
    s.db.exec("UPDATE channels SET name = ? WHERE id = ?", name, channel.id);
  }
  if (changes.description) {
    s.db.exec("UPDATE channels SET description = ? WHERE id = ?",
              valid_description(*changes.description), channel.id);
  }
  tx.commit();
  auto out = record(s, channel.id, session.user_id);
  push(s, channel, {{"type", "channel-updated"}, {"channelId", channel.id}, {"channel", out}});
  return out;
}

void remove(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  if (channel.is_dm) throw ApiError(400, "Direct messages cannot be deleted");
  if (channel.name == "general") throw ApiError(409, "The general channel cannot be deleted");
  if (!may_manage(s, channel, session.user_id))
    throw ApiError(403, "Only the channel's creator or an admin can delete it");
  const auto members = member_ids(s, channel.id);
  s.db.exec("UPDATE channels SET deleted_at = ? WHERE id = ?", auth::now_ms(), channel.id);
  s.hub.send_to_users(channel.org_id, members,
                      socket::make_frame({{"type", "channel-deleted"}, {"channelId", channel.id}}));
  log::line("chat", "deleted channel " + channel.id);
}

json members(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  auto row = s.db.query(
      "SELECT u.id, u.first_name, u.last_name, u.email, m.role FROM channel_members cm "
      "JOIN users u ON u.id = cm.user_id LEFT JOIN memberships m ON m.user_id = u.id AND m.org_id "
      "= ? WHERE cm.channel_id = ? ORDER BY cm.joined_at, u.email",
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
  return list;
}

void invite(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const std::string& user_id) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  if (channel.is_dm) throw ApiError(400, "People cannot be added to a direct message");
  if (!workspaces::role_of(s, channel.org_id, user_id))
    throw ApiError(404, "That person is not a member of this workspace");
  if (s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel.id,
                 user_id)
          .next()) {
    throw ApiError(409, "Already a member of this channel");
  }
  add_member(s, channel.id, user_id);
  push_membership_added(s, channel.org_id, channel.id, {user_id});
}

Opened open_dm(SharedState& s, const auth::Session& session, const std::string& other) {
  auto guard = s.db.lock();
  if (!workspaces::role_of(s, session.org_id, other))
    throw ApiError(404, "That person is not a member of this workspace");
  std::string id;
  bool created = false;
  if (auto row = s.db.query("SELECT id FROM channels WHERE org_id = ? AND dm_key = ?",
                            session.org_id, dm_key(other, session.user_id));
      row.next()) {
    id = row.text(0);
  } else {
    store::Transaction tx(s.db);
    id = insert_dm(s, session.org_id, session.user_id, other);
    tx.commit();
    created = true;
  }
  if (created) push_membership_added(s, session.org_id, id, {other});
  return Opened{record(s, id, session.user_id), created};
}

}  // namespace orbisk::domain::channels
