/*
 * Serves a user's bookmarks on channel messages: the ids marked in one channel, the full list with
 * channel names and message text, adding one and removing one. Each function holds the db lock for
 * its whole run. The read and add paths first check scope, through channel membership or a live
 * message, and the workspace through the channel's org_id. Reads of full bookmarks share kSelect,
 * so a bookmark whose channel the user has left, or whose channel is deleted, drops out of them.
 * After a successful write, add and remove push a frame to the user's own sockets only.
 */
#include "domain/bookmarks.hpp"

#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "http/types.hpp"

namespace orbisk::domain::bookmarks {

using http::ApiError;

namespace {

// The text ends inside the WHERE clause with a trailing space, so callers append "ORDER BY …" or
// "AND …" directly. The join on channel_members with b.user_id keeps only channels the user still
// belongs to.
constexpr const char* kSelect =
    "SELECT b.id, b.channel_id, c.name, b.message_id, m.text, m.deleted, b.created_at "
    "FROM bookmarks b JOIN messages m ON m.id = b.message_id JOIN channels c ON c.id = "
    "b.channel_id JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id = b.user_id "
    "WHERE b.user_id = ? AND c.org_id = ? AND c.deleted_at IS NULL ";

// Columns are read by their position in kSelect. A deleted message sends an empty message_text,
// and message_deleted tells the client why it is empty.
json bookmark_json(const store::Row& row) {
  const bool deleted = row.boolean(5);
  return {{"bookmark_id", row.integer(0)},
          {"channel_id", row.text(1)},
          {"channel_name", row.text(2)},
          {"message_id", row.integer(3)},
          {"message_text", deleted ? std::string() : row.text(4)},
          {"message_deleted", deleted},
          {"created_at", row.integer(6)}};
}

}  // namespace

json message_ids(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  // Checking membership before the query makes a foreign channel a 404 instead of an empty array.
  const auto channel = channels::require(s, session, channel_id);
  auto row = s.db.query(
      "SELECT message_id FROM bookmarks WHERE user_id = ? AND channel_id = ? ORDER BY id",
      session.user_id, channel.id);
  json ids = json::array();
  while (row.next()) ids.push_back(row.integer(0));
  return ids;
}

json of_user(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  // Rows with the same created_at are ordered by id, newest first, so the order stays stable.
  auto row = s.db.query(std::string(kSelect) + "ORDER BY b.created_at DESC, b.id DESC",
                        session.user_id, session.org_id);
  json list = json::array();
  while (row.next()) list.push_back(bookmark_json(row));
  return list;
}

Added add(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t message_id) {
  auto guard = s.db.lock();
  const auto channel = messages::require_live(s, session, channel_id, message_id);
  // exec's count of changed rows is 0 when the insert was ignored, and that case is reported as
  // created = false.
  const bool created =
      s.db.exec(
          "INSERT OR IGNORE INTO bookmarks (user_id, channel_id, message_id, created_at) "
          "VALUES (?, ?, ?, ?)",
          session.user_id, channel.id, message_id, auth::now_ms()) > 0;
  // The bookmark is read back by message id rather than by a new row id, so a new bookmark and one
  // that already existed come back the same way.
  auto row = s.db.query(std::string(kSelect) + "AND b.message_id = ?", session.user_id,
                        session.org_id, message_id);
  if (!row.next()) throw ApiError(500, "The bookmark could not be read back");
  Added out{bookmark_json(row), created};
  // Only a newly created bookmark pushes a frame; a repeat add returns the same data silently.
  if (created) {
    s.hub.send_to_user(
        channel.org_id, session.user_id,
        socket::make_frame(
            {{"type", "bookmark-added"}, {"channelId", channel.id}, {"bookmark", out.bookmark}}));
  }
  return out;
}

void remove(SharedState& s, const auth::Session& session, std::int64_t bookmark_id) {
  auto guard = s.db.lock();
  // The ids must match both the session's user and the session's workspace. Any other bookmark id
  // gets the same 404 as one that does not exist.
  auto row = s.db.query(
      "SELECT b.channel_id, b.message_id FROM bookmarks b JOIN channels c ON c.id = b.channel_id "
      "WHERE b.id = ? AND b.user_id = ? AND c.org_id = ?",
      bookmark_id, session.user_id, session.org_id);
  if (!row.next()) throw ApiError(404, "Bookmark not found");
  // The channel and message ids are read before the DELETE because the frame needs them.
  const auto channel_id = row.text(0);
  const auto message_id = row.integer(1);
  s.db.exec("DELETE FROM bookmarks WHERE id = ?", bookmark_id);
  s.hub.send_to_user(session.org_id, session.user_id,
                     socket::make_frame({{"type", "bookmark-removed"},
                                         {"channelId", channel_id},
                                         {"messageId", message_id},
                                         {"bookmarkId", bookmark_id}}));
}

}  // namespace orbisk::domain::bookmarks
