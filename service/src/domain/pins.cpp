/*
 * Reads and changes a channel's pinned messages and tells the channel's members about changes.
 * Every pin query shares one column list and join, so the row positions mean the same thing in
 * channel_pin, of_workspace and pin. Each public function takes the db lock before its access
 * check and its queries. A pin passes the live-message check and an insert that ignores
 * duplicates, and is then read back; a push happens only when a pin is created or a row is
 * actually deleted.
 */
#include "domain/pins.hpp"

#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "http/types.hpp"

namespace orbisk::domain::pins {

using http::ApiError;

namespace {

// Readers use these by index: 0 pin id, 1 message id, 2 pinner, 3 pinned time, 4 text, 5 deleted
// flag, 6 author, 7 channel id, 8 channel name. Adding or moving a column shifts every reader.
constexpr const char* kPinColumns =
    "p.id, p.message_id, p.pinned_by, p.pinned_at, m.text, m.deleted, m.user_id, p.channel_id, "
    "c.name";
constexpr const char* kPinJoin =
    " FROM pins p JOIN messages m ON m.id = p.message_id JOIN channels c ON c.id = p.channel_id ";

// A deleted message keeps its pin, but its text is blanked and message_deleted is set.
json channel_pin(const store::Row& row) {
  const bool deleted = row.boolean(5);
  return {{"id", row.integer(0)},
          {"message_id", row.integer(1)},
          {"pinned_by", row.text(2)},
          {"pinned_at", row.integer(3)},
          {"message_text", deleted ? std::string() : row.text(4)},
          {"message_deleted", deleted},
          {"message_user_id", row.text(6)}};
}

}  // namespace

json of_channel(SharedState& s, const auth::Session& session, const std::string& channel_id) {
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  // Ties on pinned_at are broken by pin id, so pins that share a timestamp still come out in a
  // stable order.
  auto row = s.db.query(std::string("SELECT ") + kPinColumns + kPinJoin +
                            "WHERE p.channel_id = ? ORDER BY p.pinned_at DESC, p.id DESC",
                        channel.id);
  json list = json::array();
  while (row.next()) list.push_back(channel_pin(row));
  return list;
}

json of_workspace(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  // The join with channel_members keeps only the channels the session user belongs to, and deleted
  // channels are skipped. No per-channel require call is made here, because membership comes from
  // the join.
  auto row = s.db.query(
      std::string("SELECT ") + kPinColumns + kPinJoin +
          "JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id = ? "
          "WHERE c.org_id = ? AND c.deleted_at IS NULL ORDER BY p.pinned_at DESC, p.id DESC",
      session.user_id, session.org_id);
  json list = json::array();
  while (row.next()) {
    const bool deleted = row.boolean(5);
    list.push_back({{"pin_id", row.integer(0)},
                    {"channel_id", row.text(7)},
                    {"channel_name", row.text(8)},
                    {"message_id", row.integer(1)},
                    {"message_text", deleted ? std::string() : row.text(4)},
                    {"message_deleted", deleted},
                    {"pinned_at", row.integer(3)}});
  }
  return list;
}

Pinned pin(SharedState& s, const auth::Session& session, const std::string& channel_id,
           std::int64_t message_id) {
  auto guard = s.db.lock();
  const auto channel = messages::require_live(s, session, channel_id, message_id);
  // INSERT OR IGNORE makes a repeat pin a no-op: exec reports 0 rows, so created is false and
  // nothing is pushed, yet the existing pin is still returned.
  const bool created =
      s.db.exec(
          "INSERT OR IGNORE INTO pins (channel_id, message_id, pinned_by, pinned_at) "
          "VALUES (?, ?, ?, ?)",
          channel.id, message_id, session.user_id, auth::now_ms()) > 0;
  // Looks the pin up by message id alone; if no row is found after the insert, the call fails with
  // 500.
  auto row = s.db.query(std::string("SELECT ") + kPinColumns + kPinJoin + "WHERE p.message_id = ?",
                        message_id);
  if (!row.next()) throw ApiError(500, "The pin could not be read back");
  Pinned out{channel_pin(row), created};
  if (created) {
    channels::push(s, channel,
                   {{"type", "message-pinned"},
                    {"channelId", channel.id},
                    {"pin",
                     {{"id", out.pin["id"]},
                      {"messageId", message_id},
                      {"pinnedBy", session.user_id},
                      {"pinnedAt", out.pin["pinned_at"]}}}});
  }
  return out;
}

void unpin(SharedState& s, const auth::Session& session, const std::string& channel_id,
           std::int64_t message_id) {
  auto guard = s.db.lock();
  const auto channel = channels::require(s, session, channel_id);
  // Deletes only this channel's pin of the message; zero affected rows means 404 and no push.
  if (s.db.exec("DELETE FROM pins WHERE channel_id = ? AND message_id = ?", channel.id,
                message_id) == 0)
    throw ApiError(404, "Message is not pinned");
  channels::push(
      s, channel,
      {{"type", "message-unpinned"}, {"channelId", channel.id}, {"messageId", message_id}});
}

}  // namespace orbisk::domain::pins
