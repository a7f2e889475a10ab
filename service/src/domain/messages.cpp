#include "domain/messages.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "domain/activity.hpp"
#include "domain/apps/app_messages.hpp"
#include "domain/notifications.hpp"
#include "domain/polls.hpp"
#include "domain/reactions.hpp"
#include "domain/text.hpp"
#include "domain/threads.hpp"
#include "domain/uploads.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"
#include "socket/fanout.hpp"

namespace orbisk::domain::messages {

using http::ApiError;

namespace {

constexpr std::size_t kMaxText = 40'000;
constexpr std::int64_t kMaxPage = 200;
constexpr const char* kColumns =
    "id, channel_id, user_id, text, created_at, edited_at, deleted, client_message_id";
constexpr std::size_t kMaxClientId = 128;
// A member's unread count: the channel's running count of top-level posts (channels.post_count,
// one more with each) less the count the member has seen or written (channel_members.read_base,
// set where they read, post, join, or a message is deleted). A post touches one channel row and
// the author's row instead of every member's. `c` is the channel, `m` the member.
constexpr const char* kUnreadOf = "c.post_count - m.read_base";

json message_json(const store::Row& row) {
  const auto id = row.integer(0);
  const bool deleted = row.boolean(6);
  return json{{"id", id},
              {"message_seq", id},
              {"channel_id", row.text(1)},
              {"user_id", row.text(2)},
              {"text", deleted ? std::string() : row.text(3)},
              {"timestamp", row.integer(4)},
              {"created_at", auth::iso_time(row.integer(4))},
              {"edited", !row.is_null(5)},
              {"edited_at", row.is_null(5) ? json(nullptr) : json(row.integer(5))},
              {"deleted", deleted},
              {"is_bot", false},
              {"attachments", json::array()},
              {"reactions_agg", json::array()},
              {"thread_count", 0},
              {"thread_participant_ids", json::array()},
              {"client_message_id", row.is_null(7) ? json(nullptr) : json(row.text(7))}};
}

json with_attachments(SharedState& s, json message) {
  message["attachments"] = uploads::of_message(s, message["id"].get<std::int64_t>());
  threads::add_summary(s, message);
  message["reactions_agg"] = reactions::of_message(s, message["id"].get<std::int64_t>());
  polls::add_to(s, message);
  apps::app_messages::add_to(s, message);
  return message;
}

// A member's message as load() reads it back right after it was stored, written from what was
// stored: a new message has no replies, reactions or app yet (a poll comes with `before_push`,
// which is read back instead).
json fresh_message(SharedState& s, std::int64_t id, const std::string& channel_id,
                   const std::string& user_id, const std::string& text, std::int64_t created_at,
                   const std::optional<std::string>& client_id, bool has_attachments) {
  json message{{"id", id},
               {"message_seq", id},
               {"channel_id", channel_id},
               {"user_id", user_id},
               {"text", text},
               {"timestamp", created_at},
               {"created_at", auth::iso_time(created_at)},
               {"edited", false},
               {"edited_at", nullptr},
               {"deleted", false},
               {"is_bot", false},
               {"attachments", has_attachments ? uploads::of_message(s, id) : json::array()},
               {"reactions_agg", json::array()},
               {"thread_count", 0},
               {"thread_participant_ids", json::array()},
               {"thread_last_reply_at", nullptr},
               {"client_message_id", client_id ? json(*client_id) : json(nullptr)}};
  return message;
}

json load(SharedState& s, std::int64_t id) {
  auto row = s.db.query(std::string("SELECT ") + kColumns + " FROM messages WHERE id = ?", id);
  if (!row.next()) throw ApiError(404, "Message not found");
  return with_attachments(s, message_json(row));
}

std::int64_t page_limit(std::optional<std::int64_t> limit, std::int64_t fallback) {
  const auto value = limit.value_or(fallback);
  if (value <= 0) throw ApiError(400, "limit must be a positive number");
  return std::min(value, kMaxPage);
}

struct Page {
  json messages = json::array();
  bool has_more = false;
};

// Older than `before` (or the newest when 0), answered oldest first.
Page page_before(SharedState& s, const std::string& channel_id, std::int64_t before,
                 std::int64_t limit) {
  Page p;
  // "Newest" is a bound above every id, so the statement stays one range search on
  // the channel's index: `(? = 0 OR id < ?)` made SQLite walk every newer message.
  const auto bound = before > 0 ? before : std::numeric_limits<std::int64_t>::max();
  auto row = s.db.query(timeline_sql::page_before, channel_id, bound, limit + 1);
  std::vector<json> items;
  while (row.next()) items.push_back(with_attachments(s, message_json(row)));
  if (static_cast<std::int64_t>(items.size()) > limit) {
    p.has_more = true;
    items.pop_back();
  }
  std::reverse(items.begin(), items.end());
  for (auto& m : items) p.messages.push_back(std::move(m));
  return p;
}

Page page_after(SharedState& s, const std::string& channel_id, std::int64_t after,
                std::int64_t limit) {
  Page p;
  auto row = s.db.query(timeline_sql::page_after, channel_id, after, limit + 1);
  while (row.next()) p.messages.push_back(with_attachments(s, message_json(row)));
  if (static_cast<std::int64_t>(p.messages.size()) > limit) {
    p.has_more = true;
    p.messages.erase(p.messages.end() - 1);
  }
  return p;
}

json seq_or_null(const json& list, bool first) {
  if (list.empty()) return nullptr;
  return first ? list.front()["id"] : list.back()["id"];
}

// Each of `users`' own unread count, to their sockets (each socket merges a quick series of
// counts of one channel into one frame with the newest value).
void push_unread_counts(SharedState& s, const channels::Channel& channel,
                        const std::vector<std::string>& users) {
  if (users.empty()) return;
  const std::unordered_set<std::string> wanted(users.begin(), users.end());
  const auto latest = latest_seq(s, channel.id);
  std::vector<std::pair<std::string, socket::UnreadCount>> counts;
  auto row = s.db.query(std::string("SELECT m.user_id, ") + kUnreadOf +
                            " FROM channel_members m JOIN channels c ON c.id = m.channel_id "
                            "WHERE m.channel_id = ?",
                        channel.id);
  while (row.next()) {
    auto user = row.text(0);
    if (wanted.count(user) == 0) continue;
    counts.emplace_back(std::move(user), socket::UnreadCount{channel.id, row.integer(1), latest});
  }
  s.hub.send_unread_counts(channel.org_id, counts);
}

// Every member's own unread count, to those with a socket.
void push_unread_counts(SharedState& s, const channels::Channel& channel) {
  push_unread_counts(s, channel,
                     s.hub.connected(channel.org_id, channels::member_ids(s, channel.id)));
}

// A new message, to every member with a socket: the message and their own unread counts, and for
// a member's message (`author`, `text`) the notifications it earns; an app's message notifies no
// one. Members without a socket cost nothing here. Caller holds the db lock.
struct Written {
  const std::string& author;
  const std::string& text;
};
void push_new_message(SharedState& s, const channels::Channel& channel,
                      const std::vector<std::string>& members, const json& message,
                      const std::optional<Written>& written) {
  const auto listeners = s.hub.connected(channel.org_id, members);
  if (listeners.empty()) return;
  s.hub.send_to_users(
      channel.org_id, listeners,
      socket::make_frame({{"type", "message"}, {"channelId", channel.id}, {"message", message}}));
  push_unread_counts(s, channel, listeners);
  if (written) {
    notifications::push_for_message(s, channel, written->author, written->text,
                                    message["id"].get<std::int64_t>());
  }
}

// SAVEPOINT ... RELEASE: a transaction of its own, or a part of the caller's when one is open
// (a call's line or a poll posts inside its caller's work). Rolled back unless released.
class Savepoint {
 public:
  explicit Savepoint(store::Database& db) : db_(db) { db_.exec("SAVEPOINT message_write"); }
  ~Savepoint() {
    if (released_) return;
    try {
      db_.exec("ROLLBACK TO message_write");
      db_.exec("RELEASE message_write");
    } catch (const std::exception&) {  // the connection is gone; nothing left to undo
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void release() {
    db_.exec("RELEASE message_write");
    released_ = true;
  }

 private:
  store::Database& db_;
  bool released_ = false;
};

// One more top-level post in the channel: one more unread for every member whose read base
// stays where it is.
void count_post(SharedState& s, const std::string& channel_id) {
  s.db.exec("UPDATE channels SET post_count = post_count + 1 WHERE id = ?", channel_id);
}

void check_text(const std::string& text, bool may_be_empty) {
  if (trim(text).empty() && !may_be_empty) throw ApiError(400, "Message text is required");
  if (text.size() > kMaxText) throw ApiError(400, "Message is too long");
}

// The author of a live message of the channel; 404 when there is none.
std::string author_of(SharedState& s, const std::string& channel_id, std::int64_t id) {
  auto row = s.db.query(
      "SELECT user_id FROM messages WHERE id = ? AND channel_id = ? AND deleted = 0 "
      "AND parent_id IS NULL",
      id, channel_id);
  if (!row.next()) throw ApiError(404, "Message not found");
  return row.text(0);
}

void check_client_id(const std::string& id) {
  if (id.size() > kMaxClientId)
    throw ApiError(400, "clientMessageId must be at most 128 characters");
  for (const unsigned char c : id) {
    if (c < 0x21 || c > 0x7e)
      throw ApiError(400, "clientMessageId must be printable ASCII without spaces");
  }
}

// The message this author already stored under this client id, if any.
std::optional<std::int64_t> sent_before(SharedState& s, const std::string& channel_id,
                                        const std::string& user_id, const std::string& client_id) {
  if (client_id.empty()) return std::nullopt;
  auto row = s.db.query(
      "SELECT id FROM messages WHERE channel_id = ? AND user_id = ? AND client_message_id = ?",
      channel_id, user_id, client_id);
  if (!row.next()) return std::nullopt;
  return row.integer(0);
}

}  // namespace

namespace timeline_sql {
const std::string page_before =
    std::string("SELECT ") + kColumns +
    " FROM messages WHERE channel_id = ? AND deleted = 0 AND parent_id IS NULL AND id < ? "
    "ORDER BY id DESC LIMIT ?";
const std::string page_after =
    std::string("SELECT ") + kColumns +
    " FROM messages WHERE channel_id = ? AND deleted = 0 AND parent_id IS NULL AND id > ? "
    "ORDER BY id ASC LIMIT ?";
const std::string latest_seq =
    "SELECT MAX(id) FROM messages WHERE channel_id = ? AND parent_id IS NULL";
}  // namespace timeline_sql

json bootstrap(SharedState& s, const auth::Session& session, const std::string& channel_id,
               std::optional<std::int64_t> limit) {
  const auto size = page_limit(limit, 50);
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  auto p = page_before(s, channel.id, 0, size);
  const auto oldest = seq_or_null(p.messages, true);
  return {{"channel", channels::record(s, channel.id, session.user_id)},
          {"messages", p.messages},
          {"hasMore", p.has_more},
          {"latestSeq", latest_seq(s, channel.id)},
          {"oldestSeq", oldest},
          {"next_cursor", p.has_more ? oldest : json(nullptr)}};
}

json page(SharedState& s, const auth::Session& session, const std::string& channel_id,
          const PageQuery& query) {
  if ((query.after && *query.after < 0) || (query.before && *query.before < 0))
    throw ApiError(400, "Sequence numbers are positive");
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  if (query.after) {
    auto p = page_after(s, channel.id, *query.after, page_limit(query.limit, 100));
    const auto newest = seq_or_null(p.messages, false);
    return {{"messages", p.messages},
            {"hasMore", p.has_more},
            {"oldestSeq", seq_or_null(p.messages, true)},
            {"latestSeq", newest},
            {"next_cursor", p.has_more ? newest : json(nullptr)}};
  }
  auto p = page_before(s, channel.id, query.before.value_or(0), page_limit(query.limit, 50));
  const auto oldest = seq_or_null(p.messages, true);
  return {{"messages", p.messages},
          {"hasMore", p.has_more},
          {"oldestSeq", oldest},
          {"latestSeq", seq_or_null(p.messages, false)},
          {"next_cursor", p.has_more ? oldest : json(nullptr)}};
}

namespace {

// Stores a member's post and pushes it to the members' sockets; answers the message. The message,
// its read marks and what it records commit together (one write to the log instead of one per
// statement). Caller holds the db lock.
json store_post(SharedState& s, const auth::Session& session, const std::string& channel_id,
                const NewMessage& input) {
  const auto channel = channels::require(s, session, channel_id);
  // A send repeated after its answer was lost gets the first answer again, not a second message,
  // and nobody hears of it twice.
  if (const auto earlier = sent_before(s, channel.id, session.user_id, input.client_id))
    return load(s, *earlier);
  Savepoint tx(s.db);
  uploads::check_linkable(s, session, channel, input.attachment_ids);
  const std::optional<std::string> client_id =
      input.client_id.empty() ? std::nullopt : std::optional<std::string>(input.client_id);
  const auto created_at = auth::now_ms();
  s.db.exec(
      "INSERT INTO messages (channel_id, user_id, text, created_at, client_message_id) "
      "VALUES (?, ?, ?, ?, ?)",
      channel.id, session.user_id, input.text, created_at, client_id);
  const auto id = s.db.last_insert_id();
  uploads::link(s, input.attachment_ids, id);
  if (input.before_push) input.before_push(id);
  // Everyone else has one more to read; the author has read their own message.
  count_post(s, channel.id);
  s.db.exec(
      "UPDATE channel_members SET last_read_seq = ?, last_read_at = ?, "
      "read_base = (SELECT post_count FROM channels WHERE id = ?) "
      "WHERE channel_id = ? AND user_id = ?",
      id, auth::now_ms(), channel.id, channel.id, session.user_id);
  auto message = input.before_push
                     ? load(s, id)
                     : fresh_message(s, id, channel.id, session.user_id, input.text, created_at,
                                     client_id, !input.attachment_ids.empty());
  auto members = channels::member_ids(s, channel.id);
  activity::record_message(s, channel, session.user_id, input.text, id, members);
  tx.release();
  // Pushed as soon as it is stored, not after a group's commit: waiting for the commit's write to
  // the log put it into the time of every delivery.
  push_new_message(s, channel, members, message, Written{session.user_id, input.text});
  return message;
}

void check_post(const NewMessage& input) {
  check_text(input.text, !input.attachment_ids.empty());
  check_client_id(input.client_id);
}

}  // namespace

json post(SharedState& s, const auth::Session& session, const std::string& channel_id,
          const NewMessage& input) {
  check_post(input);
  auto guard = s.db.lock();
  return store_post(s, session, channel_id, input);
}

json post_grouped(SharedState& s, const auth::Session& session, const std::string& channel_id,
                  const NewMessage& input, store::Database::Announced announced) {
  check_post(input);
  json message;
  s.db.commit_grouped([&] { message = store_post(s, session, channel_id, input); },
                      std::move(announced));
  return message;
}

json post_from_app(SharedState& s, const channels::Channel& channel, const std::string& author_id,
                   const std::string& text, const std::function<void(std::int64_t)>& before_push) {
  check_text(text, false);
  auto guard = s.db.lock();
  s.db.exec("INSERT INTO messages (channel_id, user_id, text, created_at) VALUES (?, ?, ?, ?)",
            channel.id, author_id, text, auth::now_ms());
  const auto id = s.db.last_insert_id();
  if (before_push) before_push(id);
  // No member wrote it: it is unread for everyone.
  count_post(s, channel.id);
  auto message = load(s, id);
  push_new_message(s, channel, channels::member_ids(s, channel.id), message, std::nullopt);
  return message;
}

json edit(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t id, const std::string& text) {
  check_text(text, false);
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  if (author_of(s, channel.id, id) != session.user_id)
    throw ApiError(403, "You can only edit your own messages");
  s.db.exec("UPDATE messages SET text = ?, edited_at = ? WHERE id = ?", text, auth::now_ms(), id);
  activity::record_edit(s, channel, session.user_id, text, id);
  auto message = load(s, id);
  channels::push(s, channel,
                 {{"type", "message-edited"}, {"channelId", channel.id}, {"message", message}});
  return message;
}

void remove(SharedState& s, const auth::Session& session, const std::string& channel_id,
            std::int64_t id) {
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  if (author_of(s, channel.id, id) != session.user_id &&
      workspaces::role_of(s, channel.org_id, session.user_id).value_or("member") == "member") {
    throw ApiError(403, "You can only delete your own messages");
  }
  {
    // The message, its replies and the counts go together or not at all.
    Savepoint tx(s.db);
    s.db.exec("UPDATE messages SET deleted = 1, text = '' WHERE id = ?", id);
    threads::remove_with_parent(s, id);
    recount_unread(s, channel.id, std::nullopt);
    tx.release();
  }
  channels::push(s, channel,
                 {{"type", "message-deleted"}, {"channelId", channel.id}, {"messageId", id}});
  push_unread_counts(s, channel);
}

channels::Channel require_live(SharedState& s, const auth::Session& session,
                               const std::string& channel_id, std::int64_t message_id) {
  auto channel = channels::require(s, session, channel_id);
  if (!s.db.query("SELECT 1 FROM messages WHERE id = ? AND channel_id = ? AND deleted = 0",
                  message_id, channel.id)
           .next())
    throw ApiError(404, "Message not found");
  return channel;
}

ReadPosition mark_read(SharedState& s, const auth::Session& session, const std::string& channel_id,
                       std::optional<std::int64_t> seq, std::optional<std::int64_t> at_ms) {
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  const auto latest = latest_seq(s, channel.id);
  const auto target = std::clamp<std::int64_t>(seq.value_or(latest), 0, latest);
  s.db.exec(
      "UPDATE channel_members SET last_read_seq = MAX(last_read_seq, ?), last_read_at = ? "
      "WHERE channel_id = ? AND user_id = ?",
      target, at_ms.value_or(auth::now_ms()), channel.id, session.user_id);
  recount_unread(s, channel.id, session.user_id);
  ReadPosition out{channel.id, channel.org_id, target, 0, latest};
  if (auto row = s.db.query(std::string("SELECT m.last_read_seq, ") + kUnreadOf +
                                " FROM channel_members m JOIN channels c ON c.id = m.channel_id "
                                "WHERE m.channel_id = ? AND m.user_id = ?",
                            channel.id, session.user_id);
      row.next()) {
    out.last_read_seq = row.integer(0);
    out.unread = row.integer(1);
  }
  s.hub.send_unread_counts(
      channel.org_id, {{session.user_id, socket::UnreadCount{channel.id, out.unread, latest}}});
  return out;
}

std::int64_t unread_count(SharedState& s, const std::string& channel_id,
                          const std::string& user_id) {
  auto guard = s.db.lock();
  auto row = s.db.query(std::string("SELECT ") + kUnreadOf +
                            " FROM channel_members m JOIN channels c ON c.id = m.channel_id "
                            "WHERE m.channel_id = ? AND m.user_id = ?",
                        channel_id, user_id);
  return row.next() ? row.integer(0) : 0;
}

void recount_unread(SharedState& s, const std::string& channel_id,
                    const std::optional<std::string>& user_id) {
  auto guard = s.db.lock();
  // The base that makes the count the channel's live top-level messages by others after the
  // member's last read.
  s.db.exec(
      "UPDATE channel_members SET read_base = "
      "(SELECT post_count FROM channels c WHERE c.id = channel_members.channel_id) - "
      "(SELECT COUNT(*) FROM messages m "
      "WHERE m.channel_id = channel_members.channel_id AND m.id > channel_members.last_read_seq "
      "AND m.user_id != channel_members.user_id AND m.deleted = 0 AND m.parent_id IS NULL) "
      "WHERE channel_id = ? AND (? IS NULL OR user_id = ?)",
      channel_id, user_id, user_id);
}

std::int64_t latest_seq(SharedState& s, const std::string& channel_id) {
  auto guard = s.db.lock();
  auto row = s.db.query(timeline_sql::latest_seq, channel_id);
  return row.next() && !row.is_null(0) ? row.integer(0) : 0;
}

}  // namespace orbisk::domain::messages
