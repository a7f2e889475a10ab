/*
 * Holds the channel rules of a workspace. It checks and compares names, resolves a channel for a
 * session, builds each viewer's channel record, changes membership and pushes events to members
 * over the hub. Public operations take s.db.lock() themselves. require, record and member_ids take
 * it again inside callers that already hold it. insert, insert_dm and add_member take no lock:
 * create and open_dm call them under the lock and inside a transaction. Newly added users get
 * "channel-membership-added", existing members get "channel-members-changed" or "channel-updated",
 * and a removed user is told directly.
 */
#include "domain/channels.hpp"

#include <algorithm>
#include <cctype>

#include "app/log.hpp"
#include "domain/messages.hpp"
#include "domain/text.hpp"
#include "domain/uploads.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::channels {

using http::ApiError;

namespace {

// Both limits count code points, not bytes: "é" counts as one character.
constexpr std::size_t kMaxNameChars = 50;
constexpr std::size_t kMaxDescriptionChars = 200;

// Code points of valid UTF-8 text; the request layer has already refused
// bodies that are not UTF-8, so a stray byte only counts as one more.
std::vector<char32_t> code_points(const std::string& text) {
  // The lead byte fixes the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
  // 11110xxx four. Any other byte is taken alone as its own value. For "é" (C3 A9), n is 2 and cp
  // starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9. A sequence cut short at the end of the
  // text stops at the end, and i steps past the size, ending the loop.
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Letters and digits of any script count; punctuation, symbols and spaces of
// the Latin-1, general-punctuation and CJK-symbol ranges do not.
bool is_word_character(char32_t cp) {
  // Code points at or above 0x80 outside the listed ranges all count as word characters. Only
  // ASCII is tested by std::isalnum.
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) != 0;
  if (cp >= 0xA0 && cp <= 0xBF) return false;
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x206F) return false;
  if (cp >= 0x3000 && cp <= 0x303F) return false;
  return true;
}

// Trimmed, inner runs of spaces folded to one, a leading "#" dropped.
std::string valid_name(const std::string& raw) {
  // Steps run in order: trim, drop every leading '#', trim again, then fold whitespace. For
  // example, "  ## Team   News " becomes "Team News". A name made only of '#' erases to empty and
  // answers "Channel name is required". Control bytes other than tab, newline and carriage return
  // are refused, while those three fold into one space. The 50-character limit applies to the
  // folded name.
  auto name = trim(raw);
  name.erase(0, name.find_first_not_of('#'));
  std::string folded;
  for (unsigned char c : trim(name)) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      throw ApiError(400, "Channel names cannot contain control characters");
    if (std::isspace(c)) {
      if (!folded.empty() && folded.back() != ' ') folded.push_back(' ');
    } else {
      folded.push_back(static_cast<char>(c));
    }
  }
  if (folded.empty()) throw ApiError(400, "Channel name is required");
  const auto points = code_points(folded);
  if (points.size() > kMaxNameChars)
    throw ApiError(400, "Channel names can be at most 50 characters");
  if (std::none_of(points.begin(), points.end(), is_word_character))
    throw ApiError(400, "Channel names need at least one letter or number");
  return folded;
}

// The form two names are compared in: "Team Announcements", "team-announcements"
// and "team_announcements" are the same channel.
std::string name_key(const std::string& name) {
  // Lower-cases the name and turns each run of spaces, hyphens and underscores into one '-'.
  // Leading and trailing ones are dropped. For example, "  Team _-Announcements" and
  // "team-announcements" share the key "team-announcements".
  std::string key;
  for (unsigned char c : lower(name)) {
    if (std::isspace(c) || c == '-' || c == '_') {
      if (!key.empty() && key.back() != '-') key.push_back('-');
    } else {
      key.push_back(static_cast<char>(c));
    }
  }
  while (!key.empty() && key.back() == '-') key.pop_back();
  return key;
}

// Length is checked before emptiness. Blank input becomes nullopt, which update and insert store
// as NULL.
std::optional<std::string> valid_description(const std::string& raw) {
  auto description = trim(raw);
  if (code_points(description).size() > kMaxDescriptionChars)
    throw ApiError(400, "Descriptions can be at most 200 characters");
  if (description.empty()) return std::nullopt;
  return description;
}

// Keys are not stored, so every live non-DM channel of the workspace is scanned and its name keyed
// here. Deleted channels are skipped, so their names can be reused. update passes the channel's
// own id as `except`, so keeping its own name is not a conflict.
void check_name_free(SharedState& s, const std::string& org_id, const std::string& name,
                     const std::string& except) {
  const auto key = name_key(name);
  auto row = s.db.query(
      "SELECT name FROM channels WHERE org_id = ? AND is_dm = 0 AND deleted_at IS NULL AND id != ?",
      org_id, except);
  while (row.next()) {
    if (name_key(row.text(0)) == key)
      throw ApiError(409, "A channel with this name already exists");
  }
}

// Sent only to `users`. The frame carries orgId as well as channelId.
void push_membership_added(SharedState& s, const std::string& org_id, const std::string& channel_id,
                           const std::vector<std::string>& users) {
  s.hub.send_to_users(
      org_id, users,
      socket::make_frame(
          {{"type", "channel-membership-added"}, {"channelId", channel_id}, {"orgId", org_id}}));
}

// Renaming, deleting and removing others: the channel's creator, a workspace
// admin or the owner.
bool may_manage(SharedState& s, const Channel& channel, const std::string& user_id) {
  // A user with no workspace role is treated as "member". Any other role value may manage. The
  // creator check needs a non-empty created_by, and require maps NULL to "".
  if (workspaces::role_of(s, channel.org_id, user_id).value_or("member") != "member") return true;
  return !channel.created_by.empty() && channel.created_by == user_id;
}

// What every member may see of a channel after a change (no per-member counts).
json shared_fields(SharedState& s, const std::string& channel_id) {
  // Holds no per-viewer fields, so one frame suits every member. Answers null when the row is
  // missing.
  auto c = s.db.query(
      "SELECT id, org_id, name, description, is_public, is_dm, created_by FROM channels WHERE id = "
      "?",
      channel_id);
  if (!c.next()) return nullptr;
  return {{"id", c.text(0)},
          {"org_id", c.text(1)},
          {"name", c.text(2)},
          {"description", c.is_null(3) ? json(nullptr) : json(c.text(3))},
          {"is_public", c.boolean(4)},
          {"is_dm", c.boolean(5)},
          {"created_by", c.is_null(6) ? json(nullptr) : json(c.text(6))}};
}

void push_members_changed(SharedState& s, const Channel& channel) {
  push(s, channel, {{"type", "channel-members-changed"}, {"channelId", channel.id}});
}

// Orders the pair so both users get one key. For example, dm_key("u2", "u1") and dm_key("u1",
// "u2") are both "u1:u2".
std::string dm_key(const std::string& a, const std::string& b) {
  return std::min(a, b) + ":" + std::max(a, b);
}

}  // namespace

// Checks run in order: a missing channel or one in another workspace answers 404. A non-member
// also gets 404, even for a public channel they could join. Only a member learns that a channel
// was deleted (410).
Channel require(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT id, org_id, name, is_dm, is_public, deleted_at, is_general, created_by FROM channels "
      "WHERE id = ?",
      channel_id);
  if (!row.next() || row.text(1) != session.org_id) throw ApiError(404, "Channel not found");
  const bool member =
      s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel_id,
                 session.user_id)
          .next();
  if (!member) throw ApiError(404, "Channel not found");
  if (!row.is_null(5)) throw ApiError(410, "This channel was deleted");
  return Channel{row.text(0),
                 row.text(1),
                 row.text(2),
                 row.boolean(3),
                 row.boolean(4),
                 row.boolean(6),
                 row.is_null(7) ? "" : row.text(7)};
}

// Answers null for a missing row but does not check deleted_at. The zero and null fields are
// defaults, overwritten below when data exists.
json record(SharedState& s, const std::string& channel_id, const std::string& viewer_id) {
  auto guard = s.db.lock();
  auto c = s.db.query(
      "SELECT id, org_id, name, description, is_public, is_dm, created_by, created_at, is_general "
      "FROM channels WHERE id = ?",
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
           {"is_general", c.boolean(8)},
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
  // The latest top-level message that is not deleted, with thread replies excluded. Its id serves
  // as both last_message_id (as a string) and last_message_seq.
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
  // member_count is absent when the count query returns no row.
  if (auto count =
          s.db.query("SELECT COUNT(*) FROM channel_members WHERE channel_id = ?", channel_id);
      count.next()) {
    out["member_count"] = count.integer(0);
  }
  // In a DM the name is replaced, as seen by this viewer, with "DM-" and the other member's
  // display name. With no other member row, as in a DM with oneself, the viewer stands in as the
  // other user.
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
    // The email field is left out when it is empty.
    if (auto email = users::email_of(s, other); !email.empty()) out["dm_other_user_email"] = email;
  }
  return out;
}

// Reads the members at the moment of the call, so events sent through push reach only the current
// members.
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

// The caller holds the lock and a transaction. A channel is marked general only when its name is
// exactly "general" and the workspace has no general channel yet. A public channel gets every
// workspace member, its creator included among them. A private one gets only its creator.
std::string insert(SharedState& s, const std::string& org_id, const std::string& name,
                   const std::optional<std::string>& description, bool is_public,
                   const std::string& creator_id) {
  const auto id = auth::random_uuid();
  // The workspace's first "general" is the one nobody may delete or leave; it
  // keeps that mark when it is renamed.
  const bool general =
      name == "general" &&
      !s.db.query("SELECT 1 FROM channels WHERE org_id = ? AND is_general = 1", org_id).next();
  s.db.exec(
      "INSERT INTO channels (id, org_id, name, description, is_public, is_dm, created_by, "
      "created_at, is_general) "
      "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)",
      id, org_id, name, description, is_public, creator_id, auth::now_ms(), general);
  if (is_public) {
    std::vector<std::string> members;
    // The ids are read first, as in records_of, because add_member runs statements of its own.
    auto row = s.db.query("SELECT user_id FROM memberships WHERE org_id = ?", org_id);
    while (row.next()) members.push_back(row.text(0));
    for (const auto& m : members) add_member(s, id, m);
  } else {
    add_member(s, id, creator_id);
  }
  return id;
}

// The stored name is "DM-" plus the key; record shows each viewer a name of its own. `a` is
// recorded as the creator.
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

// INSERT OR IGNORE keeps an existing member's joined_at and read state. A new member's read marker
// starts at the channel's highest message id, or 0 when it has none. read_base copies the
// channel's post_count.
void add_member(SharedState& s, const std::string& channel_id, const std::string& user_id) {
  s.db.exec(
      "INSERT OR IGNORE INTO channel_members (channel_id, user_id, joined_at, last_read_seq, "
      "read_base) VALUES (?, ?, ?, (SELECT IFNULL(MAX(id), 0) FROM messages WHERE channel_id = ?), "
      "(SELECT post_count FROM channels WHERE id = ?))",
      channel_id, user_id, auth::now_ms(), channel_id, channel_id);
}

namespace {

// The records of the channels whose ids `row` answers, in its order, as `user_id` sees them. The
// ids are read first: a record runs statements of its own. Caller holds the db lock.
json records_of(SharedState& s, store::Row row, const std::string& user_id) {
  std::vector<std::string> ids;
  while (row.next()) ids.push_back(row.text(0));
  json list = json::array();
  for (const auto& id : ids) list.push_back(record(s, id, user_id));
  return list;
}

}  // namespace

// Lists only non-deleted channels this user belongs to, oldest first, with rowid breaking ties.
json list_for(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  return records_of(
      s,
      s.db.query("SELECT c.id FROM channels c JOIN channel_members cm ON cm.channel_id = c.id AND "
                 "cm.user_id = ? WHERE c.org_id = ? AND c.deleted_at IS NULL ORDER BY "
                 "c.created_at, c.rowid",
                 session.user_id, session.org_id),
      session.user_id);
}

// Name and description are checked before the lock. The name check runs before the transaction
// starts. Events go out after commit, to every member the insert added.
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

// Renaming needs may_manage, but any member may change the description. The event carries
// shared_fields because record is built per viewer.
json update(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const ChannelChanges& changes) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  if (channel.is_dm) throw ApiError(400, "Direct messages have no name or description to change");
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
  push(s, channel,
       {{"type", "channel-updated"},
        {"channelId", channel.id},
        {"channel", shared_fields(s, channel.id)}});
  return record(s, channel.id, session.user_id);
}

// A soft delete: deleted_at is set and the member rows stay. The member ids are read first so the
// "channel-deleted" frame reaches everyone who belonged.
void remove(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  if (channel.is_dm) throw ApiError(400, "Direct messages cannot be deleted");
  if (channel.is_general) throw ApiError(409, "The general channel cannot be deleted");
  if (!may_manage(s, channel, session.user_id))
    throw ApiError(403, "Only the channel's creator or an admin can delete it");
  const auto members = member_ids(s, channel.id);
  s.db.exec("UPDATE channels SET deleted_at = ? WHERE id = ?", auth::now_ms(), channel.id);
  s.hub.send_to_users(channel.org_id, members,
                      socket::make_frame({{"type", "channel-deleted"}, {"channelId", channel.id}}));
  log::line("chat", "deleted channel " + channel.id);
  uploads::forget_deleted(s, channel.id);
}

// Ordered by join time, with email breaking ties. role comes from the workspace membership through
// a LEFT JOIN. presence is read live from the hub.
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

// Any member may add people, in public and private channels alike. The invited user must hold a
// workspace role. The new member is told of the membership, and all members, the new one included,
// get members-changed.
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
  push_members_changed(s, channel);
}

// Leaving oneself is allowed in any channel that is neither a DM nor general. Removing someone
// else is allowed only in a private channel, and only by someone who may manage it. The removed
// user is sent a frame directly because member_ids no longer includes them. The remaining members
// get members-changed.
void remove_member(SharedState& s, const auth::Session& session, const std::string& channel_id,
                   const std::string& user_id) {
  auto guard = s.db.lock();
  const auto channel = require(s, session, channel_id);
  const bool leaving = user_id == session.user_id;
  if (channel.is_dm) throw ApiError(400, "Nobody can leave or be removed from a direct message");
  if (channel.is_general)
    throw ApiError(409, "Everyone in the workspace stays in the general channel");
  if (!leaving) {
    if (channel.is_public)
      throw ApiError(400, "Public channels are open to every member of the workspace");
    if (!may_manage(s, channel, session.user_id))
      throw ApiError(403, "Only the channel's creator or an admin can remove members");
  }
  if (!s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel.id,
                  user_id)
           .next()) {
    throw ApiError(404, "That person is not a member of this channel");
  }
  s.db.exec("DELETE FROM channel_members WHERE channel_id = ? AND user_id = ?", channel.id,
            user_id);
  s.hub.send_to_user(channel.org_id, user_id,
                     socket::make_frame({{"type", "channel-membership-removed"},
                                         {"channelId", channel.id},
                                         {"orgId", channel.org_id},
                                         {"userId", user_id}}));
  push_members_changed(s, channel);
  log::line("chat",
            (leaving ? "member left channel " : "member removed from channel ") + channel.id);
}

// Lists public, non-DM, non-deleted channels of the workspace that the user has not joined, oldest
// first.
json joinable(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  return records_of(
      s,
      s.db.query("SELECT c.id FROM channels c WHERE c.org_id = ? AND c.is_public = 1 AND c.is_dm = "
                 "0 AND c.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM channel_members cm "
                 "WHERE cm.channel_id = c.id AND cm.user_id = ?) ORDER BY c.created_at, c.rowid",
                 session.org_id, session.user_id),
      session.user_id);
}

// Only public non-DM channels of the session's workspace can be joined; a private one answers the
// same 404 as a missing one. Joining when already a member only answers the record. require runs
// after add_member, so the new member passes its membership check.
json join(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT org_id, is_public, is_dm, deleted_at FROM channels WHERE id = ?",
                        channel_id);
  if (!row.next() || row.text(0) != session.org_id || !row.boolean(1) || row.boolean(2))
    throw ApiError(404, "Channel not found");
  if (!row.is_null(3)) throw ApiError(410, "This channel was deleted");
  const bool member =
      s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel_id,
                 session.user_id)
          .next();
  if (!member) {
    add_member(s, channel_id, session.user_id);
    push_membership_added(s, session.org_id, channel_id, {session.user_id});
    push_members_changed(s, require(s, session, channel_id));
    log::line("chat", "member joined channel " + channel_id);
  }
  return record(s, channel_id, session.user_id);
}

// Looks up the DM by dm_key within the workspace, without checking deleted_at. Only a new DM
// notifies the other user; the opener receives the record in the answer along with `created`.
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
