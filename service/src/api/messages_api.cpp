// Messages of a channel: the bootstrap page, paging by sequence number in
// both directions, posting, editing and deleting. Every change is pushed to
// every member of the channel, the author included.
#include <algorithm>
#include <charconv>

#include "api/messages.hpp"

namespace orbisk::api {
namespace {

constexpr std::size_t kMaxText = 40'000;
constexpr std::int64_t kMaxPage = 200;

std::int64_t page_limit(const Request& req, std::int64_t fallback) {
  const auto limit = int_param(req, "limit").value_or(fallback);
  if (limit <= 0) throw ApiError(400, "limit must be a positive number");
  return std::min(limit, kMaxPage);
}

struct Page {
  json messages = json::array();
  bool has_more = false;
};

// Older than `before` (or the newest when 0), answered oldest first.
Page page_before(Services& s, const std::string& channel_id, std::int64_t before,
                 std::int64_t limit) {
  Page p;
  auto row =
      s.db.query(std::string("SELECT ") + kMessageColumns +
                     " FROM messages WHERE channel_id = ? AND deleted = 0 AND (? = 0 OR id < ?) "
                     "ORDER BY id DESC LIMIT ?",
                 channel_id, before, before, limit + 1);
  std::vector<json> items;
  while (row.next()) items.push_back(message_json(row));
  if (static_cast<std::int64_t>(items.size()) > limit) {
    p.has_more = true;
    items.pop_back();
  }
  std::reverse(items.begin(), items.end());
  for (auto& m : items) p.messages.push_back(std::move(m));
  return p;
}

Page page_after(Services& s, const std::string& channel_id, std::int64_t after,
                std::int64_t limit) {
  Page p;
  auto row = s.db.query(
      std::string("SELECT ") + kMessageColumns +
          " FROM messages WHERE channel_id = ? AND deleted = 0 AND id > ? ORDER BY id ASC LIMIT ?",
      channel_id, after, limit + 1);
  while (row.next()) p.messages.push_back(message_json(row));
  if (static_cast<std::int64_t>(p.messages.size()) > limit) {
    p.has_more = true;
    p.messages.erase(p.messages.end() - 1);
  }
  return p;
}

json seq_or_null(const json& messages, bool first) {
  if (messages.empty()) return nullptr;
  return first ? messages.front()["id"] : messages.back()["id"];
}

Response bootstrap(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto limit = page_limit(req, 50);
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  auto page = page_before(s, channel.id, 0, limit);
  const auto latest = latest_seq(s, channel.id);
  const auto oldest = seq_or_null(page.messages, true);
  return Response::ok({{"channel", channel_json(s, channel.id, session.user_id)},
                       {"messages", page.messages},
                       {"hasMore", page.has_more},
                       {"latestSeq", latest},
                       {"oldestSeq", oldest},
                       {"next_cursor", page.has_more ? oldest : json(nullptr)}});
}

Response paginated(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto after = int_param(req, "afterSeq");
  auto before = int_param(req, "beforeSeq");
  if (auto before_id = int_param(req, "beforeId")) before = before_id;  // ids are sequence numbers
  if ((after && *after < 0) || (before && *before < 0))
    throw ApiError(400, "Sequence numbers are positive");
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, req.param("channelId"));
  if (after) {
    auto page = page_after(s, channel.id, *after, page_limit(req, 100));
    const auto newest = seq_or_null(page.messages, false);
    return Response::ok({{"messages", page.messages},
                         {"hasMore", page.has_more},
                         {"oldestSeq", seq_or_null(page.messages, true)},
                         {"latestSeq", newest},
                         {"next_cursor", page.has_more ? newest : json(nullptr)}});
  }
  auto page = page_before(s, channel.id, before.value_or(0), page_limit(req, 50));
  const auto oldest = seq_or_null(page.messages, true);
  return Response::ok({{"messages", page.messages},
                       {"hasMore", page.has_more},
                       {"oldestSeq", oldest},
                       {"latestSeq", seq_or_null(page.messages, false)},
                       {"next_cursor", page.has_more ? oldest : json(nullptr)}});
}

}  // namespace

std::int64_t parse_message_id(const std::string& text) {
  std::int64_t id = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc{} || ptr != text.data() + text.size() || id <= 0)
    throw ApiError(404, "Message not found");
  return id;
}

json post_message(Services& s, const auth::Session& session, const std::string& channel_id,
                  const json& body) {
  const auto text = text_field(body, "text");
  const bool has_attachments = body.contains("attachmentIds") && body["attachmentIds"].is_array() &&
                               !body["attachmentIds"].empty();
  if (trim(text).empty() && !has_attachments) throw ApiError(400, "Message text is required");
  if (text.size() > kMaxText) throw ApiError(400, "Message is too long");
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, channel_id);
  s.db.exec("INSERT INTO messages (channel_id, user_id, text, created_at) VALUES (?, ?, ?, ?)",
            channel.id, session.user_id, text, auth::now_ms());
  const auto id = s.db.last_insert_id();
  // Everyone else has one more to read; the author has read their own message.
  s.db.exec(
      "UPDATE channel_members SET unread_count = unread_count + 1 WHERE channel_id = ? AND user_id "
      "!= ?",
      channel.id, session.user_id);
  s.db.exec(
      "UPDATE channel_members SET last_read_seq = ?, last_read_at = ?, unread_count = 0 "
      "WHERE channel_id = ? AND user_id = ?",
      id, auth::now_ms(), channel.id, session.user_id);
  auto message = *load_message(s, id);
  push_to_channel(s, channel,
                  {{"type", "message"}, {"channelId", channel.id}, {"message", message}});
  push_unread_counts(s, channel);
  return message;
}

json edit_message(Services& s, const auth::Session& session, const std::string& channel_id,
                  std::int64_t id, const std::string& text) {
  if (trim(text).empty()) throw ApiError(400, "Message text is required");
  if (text.size() > kMaxText) throw ApiError(400, "Message is too long");
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, channel_id);
  auto row =
      s.db.query("SELECT user_id FROM messages WHERE id = ? AND channel_id = ? AND deleted = 0", id,
                 channel.id);
  if (!row.next()) throw ApiError(404, "Message not found");
  if (row.text(0) != session.user_id) throw ApiError(403, "You can only edit your own messages");
  s.db.exec("UPDATE messages SET text = ?, edited_at = ? WHERE id = ?", text, auth::now_ms(), id);
  auto message = *load_message(s, id);
  push_to_channel(s, channel,
                  {{"type", "message-edited"}, {"channelId", channel.id}, {"message", message}});
  return message;
}

void delete_message(Services& s, const auth::Session& session, const std::string& channel_id,
                    std::int64_t id) {
  auto guard = s.db.lock();
  const auto channel = require_channel(s, session, channel_id);
  auto row =
      s.db.query("SELECT user_id FROM messages WHERE id = ? AND channel_id = ? AND deleted = 0", id,
                 channel.id);
  if (!row.next()) throw ApiError(404, "Message not found");
  if (row.text(0) != session.user_id &&
      role_of(s, channel.org_id, session.user_id).value_or("member") == "member") {
    throw ApiError(403, "You can only delete your own messages");
  }
  s.db.exec("UPDATE messages SET deleted = 1, text = '' WHERE id = ?", id);
  recount_unread(s, channel.id, std::nullopt);
  push_to_channel(s, channel,
                  {{"type", "message-deleted"}, {"channelId", channel.id}, {"messageId", id}});
  push_unread_counts(s, channel);
}

void register_messages(http::Router& r, Services& s) {
  r.get("/chat/channels/{channelId}/bootstrap", [&s](Request& q) { return bootstrap(s, q); });
  r.get("/chat/channels/{channelId}/messages/paginated",
        [&s](Request& q) { return paginated(s, q); });
  r.post("/chat/channels/{channelId}/messages", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::json(201,
                          {{"message", post_message(s, session, q.param("channelId"), q.json())}});
  });
  r.post("/chat/channels/{channelId}/messages/{messageId}/edit", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto text = text_field(q.json(), "text");
    auto message = edit_message(s, session, q.param("channelId"),
                                parse_message_id(q.param("messageId")), text);
    return Response::ok({{"success", true}, {"message", message}});
  });
  r.del("/chat/channels/{channelId}/messages/{messageId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    delete_message(s, session, q.param("channelId"), parse_message_id(q.param("messageId")));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
