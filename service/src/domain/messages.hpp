#pragma once
// Messages of a channel: pages by sequence number in both directions,
// posting, editing, deleting, read positions and unread counts. Every change
// is pushed to every member of the channel, the author included. Used by the
// HTTP endpoints and by the socket's "mutation" and "mark-read".
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/channels.hpp"

namespace orbisk::domain::messages {

using nlohmann::json;

// The first page of a channel: {channel, messages, hasMore, latestSeq, oldestSeq, next_cursor}.
json bootstrap(SharedState& s, const auth::Session& session, const std::string& channel_id,
               std::optional<std::int64_t> limit);
struct PageQuery {
  std::optional<std::int64_t> after, before, limit;
};
// Newer than `after` (ascending), else older than `before` (or the newest), oldest first.
json page(SharedState& s, const auth::Session& session, const std::string& channel_id,
          const PageQuery& query);

struct NewMessage {
  std::string text;
  std::vector<std::string> attachment_ids;  // files this user uploaded to the channel
  // Runs with the new message's id before it is pushed (a poll stores its options here).
  std::function<void(std::int64_t)> before_push;
  // The sender's own id for this message (empty: none). A repeat of the same id by the same
  // author in the same channel answers the stored message instead of posting a second one.
  std::string client_id;
};
// Stores the message in its own savepoint (its own transaction, or part of the caller's) and
// pushes it to the members with a socket, their unread counts and its notifications included.
json post(SharedState& s, const auth::Session& session, const std::string& channel_id,
          const NewMessage& input);
// The same for a member's own post from a request: the post commits together with the posts
// other requests make meanwhile (one commit for a burst, a savepoint each) and is pushed as soon
// as it is stored. `announced` is the request's announcement, made as it began. The caller must
// not hold the db lock.
json post_grouped(SharedState& s, const auth::Session& session, const std::string& channel_id,
                  const NewMessage& input, store::Database::Announced announced = {});
// Posts a message in the name of an app integration: `author_id` is the app's
// own id (no member), `before_push` records the app before the message is pushed.
json post_from_app(SharedState& s, const channels::Channel& channel, const std::string& author_id,
                   const std::string& text, const std::function<void(std::int64_t)>& before_push);
json edit(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t id, const std::string& text);
void remove(SharedState& s, const auth::Session& session, const std::string& channel_id,
            std::int64_t id);
// The channel as the session may see it (channels::require) when it holds the
// live message or reply `message_id`; 404 "Message not found" when the message
// was deleted or lies in another channel. Caller holds the db lock.
channels::Channel require_live(SharedState& s, const auth::Session& session,
                               const std::string& channel_id, std::int64_t message_id);

struct ReadPosition {
  std::string channel_id, org_id;
  std::int64_t last_read_seq = 0, unread = 0, latest = 0;
};
// Moves the user's read position forward (never back) to `seq` (default: the
// newest), recounts and tells the user's other sockets.
ReadPosition mark_read(SharedState& s, const auth::Session& session, const std::string& channel_id,
                       std::optional<std::int64_t> seq, std::optional<std::int64_t> at_ms);

// Unread counts and the newest sequence number (caller may hold the db lock).
std::int64_t unread_count(SharedState& s, const std::string& channel_id,
                          const std::string& user_id);
// Counts again from the read positions (one member, or all when nothing is given).
void recount_unread(SharedState& s, const std::string& channel_id,
                    const std::optional<std::string>& user_id);
std::int64_t latest_seq(SharedState& s, const std::string& channel_id);

// The statements that read a channel's timeline (newest page and older pages,
// newer pages, the newest sequence). Each must stay a range search on the
// channel's (channel_id, id) index however long the history grows; a test reads
// their query plans.
namespace timeline_sql {
extern const std::string page_before;  // channel, before (exclusive), limit
extern const std::string page_after;   // channel, after (exclusive), limit
extern const std::string latest_seq;   // channel
}  // namespace timeline_sql

}  // namespace orbisk::domain::messages
