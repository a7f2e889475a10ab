/*
 * Stores, lists, edits and soft-deletes thread replies, which are messages rows with a parent_id,
 * and summarises a parent's replies for its record. Each public operation takes the database lock,
 * checks channel access through channels::require, then verifies the parent or reply row before
 * writing, so the checks and the write happen under one lock. After a change, the reply is
 * reloaded with its author, attachments and reactions and pushed to the channel. Deletion clears
 * the text and sets deleted rather than removing the row.
 */
#include "domain/threads.hpp"

#include <algorithm>

#include "domain/activity.hpp"
#include "domain/channels.hpp"
#include "domain/reactions.hpp"
#include "domain/text.hpp"
#include "domain/uploads.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::threads {

using http::ApiError;

namespace {

constexpr std::size_t kMaxText = 40'000;
constexpr std::int64_t kDefaultPage = 100;
constexpr std::int64_t kMaxPage = 200;
// reply_json reads these by position: 0 id, 1 parent_id, 2 channel_id, 3 user_id, 4 text, 5
// created_at, 6 edited_at, 7 and 8 the author's names. Any change here must keep that order.
constexpr const char* kColumns =
    "m.id, m.parent_id, m.channel_id, m.user_id, m.text, m.created_at, m.edited_at, "
    "u.first_name, u.last_name";
// The LEFT JOIN keeps replies whose user row is gone; their name columns come back NULL.
constexpr const char* kFrom = " FROM messages m LEFT JOIN users u ON u.id = m.user_id";

json reply_json(SharedState& s, const store::Row& row) {
  const auto id = row.integer(0);
  const auto first = row.is_null(7) ? std::string() : row.text(7);
  const auto last = row.is_null(8) ? std::string() : row.text(8);
  // When both names are NULL or blank, the trimmed name is empty and author becomes null.
  const auto full = trim(first + " " + last);
  return json{{"id", id},
              {"parent_message_id", row.integer(1)},
              {"channel_id", row.text(2)},
              {"user_id", row.text(3)},
              {"text", row.text(4)},
              {"timestamp", row.integer(5)},
              {"created_at", auth::iso_time(row.integer(5))},
              {"edited", !row.is_null(6)},
              {"edited_at", row.is_null(6) ? json(nullptr) : json(row.integer(6))},
              {"deleted", false},
              {"attachments", uploads::of_message(s, id)},
              {"reactions", reactions::of_message(s, id)},
              {"author", full.empty()
                             ? json(nullptr)
                             : json{{"fullName", full}, {"firstName", first}, {"lastName", last}}}};
}

json load(SharedState& s, std::int64_t id) {
  auto row = s.db.query(std::string("SELECT ") + kColumns + kFrom + " WHERE m.id = ?", id);
  if (!row.next()) throw ApiError(404, "Reply not found");
  return reply_json(s, row);
}

// may_be_empty is set when attachments come along. The size limit counts the bytes of the
// untrimmed text.
void check_text(const std::string& text, bool may_be_empty) {
  if (trim(text).empty() && !may_be_empty) throw ApiError(400, "Reply text is required");
  if (text.size() > kMaxText) throw ApiError(400, "Reply is too long");
}

// The parent must be a message of this channel (not itself a reply) that
// still stands.
void require_parent(SharedState& s, const std::string& channel_id, std::int64_t parent_id) {
  // parent_id IS NULL keeps a reply from serving as a parent, so threads stay one level deep. A
  // deleted parent still matches here and gets 410 rather than 404.
  auto row = s.db.query(
      "SELECT deleted FROM messages WHERE id = ? AND channel_id = ? AND parent_id IS NULL",
      parent_id, channel_id);
  if (!row.next()) throw ApiError(404, "Message not found");
  if (row.boolean(0)) throw ApiError(410, "The original message was deleted");
}

struct ReplyRow {
  std::string author;
  std::int64_t parent_id = 0;
};

// A live reply of this channel; 404 when there is none.
ReplyRow require_reply(SharedState& s, const std::string& channel_id, std::int64_t id) {
  // deleted = 0 makes a removed reply look the same as a missing one.
  auto row = s.db.query(
      "SELECT user_id, parent_id FROM messages WHERE id = ? AND channel_id = ? AND "
      "parent_id IS NOT NULL AND deleted = 0",
      id, channel_id);
  if (!row.next()) throw ApiError(404, "Reply not found");
  return {row.text(0), row.integer(1)};
}

}  // namespace

json list(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t parent_id, const PageQuery& query) {
  const auto limit = query.limit.value_or(kDefaultPage);
  // Inputs are checked before taking the lock; a limit above 200 is clamped below rather than
  // refused.
  if (limit <= 0) throw ApiError(400, "limit must be a positive number");
  if (query.before && *query.before <= 0) throw ApiError(400, "before must be a reply id");
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  require_parent(s, channel.id, parent_id);
  const auto size = std::min(limit, kMaxPage);
  const std::int64_t before = query.before.value_or(0);
  std::vector<json> items;
  {
    // before = 0 disables the id filter. One row beyond the page is fetched: with limit 50,
    // getting 51 rows means hasMore, the 51st (oldest) row is dropped, and the other 50 are
    // reversed to oldest first.
    auto row = s.db.query(std::string("SELECT ") + kColumns + kFrom +
                              " WHERE m.parent_id = ? AND m.deleted = 0 AND (? = 0 OR m.id < ?) "
                              "ORDER BY m.id DESC LIMIT ?",
                          parent_id, before, before, size + 1);
    while (row.next()) items.push_back(reply_json(s, row));
  }
  const bool has_more = static_cast<std::int64_t>(items.size()) > size;
  if (has_more) items.pop_back();
  std::reverse(items.begin(), items.end());
  std::int64_t total = 0;
  // total counts every live reply of the parent, not just the ones on this page.
  if (auto count = s.db.query("SELECT COUNT(*) FROM messages WHERE parent_id = ? AND deleted = 0",
                              parent_id);
      count.next()) {
    total = count.integer(0);
  }
  json threads = json::array();
  for (auto& item : items) threads.push_back(std::move(item));
  // The client sends this oldest shown id back as before to fetch the next older page.
  const json oldest = threads.empty() ? json(nullptr) : threads.front()["id"];
  return {{"threads", threads},
          {"hasMore", has_more},
          {"total", total},
          {"next_cursor", has_more ? oldest : json(nullptr)}};
}

json add(SharedState& s, const auth::Session& session, const std::string& channel_id,
         const NewReply& input) {
  // Text is checked before the lock is taken; with attachments it may be empty.
  check_text(input.text, !input.attachment_ids.empty());
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  require_parent(s, channel.id, input.parent_id);
  uploads::check_linkable(s, session, channel, input.attachment_ids);
  // Attachments are validated before the insert and linked after it, since linking needs the new
  // id.
  s.db.exec(
      "INSERT INTO messages (channel_id, user_id, text, created_at, parent_id) "
      "VALUES (?, ?, ?, ?, ?)",
      channel.id, session.user_id, input.text, auth::now_ms(), input.parent_id);
  const auto id = s.db.last_insert_id();
  uploads::link(s, input.attachment_ids, id);
  // Reloading after linking makes the pushed record include the attachments.
  auto reply = load(s, id);
  channels::push(s, channel,
                 {{"type", "thread-added"}, {"channelId", channel.id}, {"thread", reply}});
  activity::record_reply(s, channel, session.user_id, input.text, id, input.parent_id);
  return reply;
}

json edit(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t reply_id, const std::string& text) {
  check_text(text, false);
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  // Only the author may edit; admins and owners may not.
  if (require_reply(s, channel.id, reply_id).author != session.user_id)
    throw ApiError(403, "You can only edit your own replies");
  s.db.exec("UPDATE messages SET text = ?, edited_at = ? WHERE id = ?", text, auth::now_ms(),
            reply_id);
  activity::record_edit(s, channel, session.user_id, text, reply_id);
  auto reply = load(s, reply_id);
  channels::push(s, channel,
                 {{"type", "thread-edited"}, {"channelId", channel.id}, {"thread", reply}});
  return reply;
}

void remove(SharedState& s, const auth::Session& session, const std::string& channel_id,
            std::int64_t reply_id) {
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  const auto reply = require_reply(s, channel.id, reply_id);
  // A missing membership counts as member, so only authors, admins and owners get past this check.
  if (reply.author != session.user_id &&
      workspaces::role_of(s, channel.org_id, session.user_id).value_or("member") == "member") {
    throw ApiError(403, "You can only delete your own replies");
  }
  s.db.exec("UPDATE messages SET deleted = 1, text = '' WHERE id = ?", reply_id);
  // The event carries the parent id so that clients can update that message's thread summary.
  channels::push(s, channel,
                 {{"type", "thread-deleted"},
                  {"channelId", channel.id},
                  {"threadId", reply_id},
                  {"parentMessageId", reply.parent_id}});
}

void add_summary(SharedState& s, json& message) {
  const auto id = message["id"].get<std::int64_t>();
  // Takes the lock itself, unlike remove_with_parent.
  auto guard = s.db.lock();
  std::int64_t count = 0;
  json last = nullptr;
  // MAX is NULL when there are no live replies, which leaves last as null and count at 0.
  if (auto row = s.db.query(
          "SELECT COUNT(*), MAX(created_at) FROM messages WHERE parent_id = ? AND deleted = 0", id);
      row.next()) {
    count = row.integer(0);
    if (!row.is_null(1)) last = row.integer(1);
  }
  auto participants = json::array();
  if (count > 0) {
    // Grouping by user and ordering by each user's smallest reply id lists each participant once,
    // in the order of their first reply.
    auto row = s.db.query(
        "SELECT user_id FROM messages WHERE parent_id = ? AND deleted = 0 GROUP BY user_id "
        "ORDER BY MIN(id)",
        id);
    while (row.next()) participants.push_back(row.text(0));
  }
  message["thread_count"] = count;
  message["thread_participant_ids"] = std::move(participants);
  message["thread_last_reply_at"] = std::move(last);
}

void remove_with_parent(SharedState& s, std::int64_t parent_id) {
  // Only live replies are touched, and each loses its text as in a single removal; no event is
  // pushed from here.
  s.db.exec("UPDATE messages SET deleted = 1, text = '' WHERE parent_id = ? AND deleted = 0",
            parent_id);
}

}  // namespace orbisk::domain::threads
