#pragma once
// Threads: replies under one message of a channel. A reply is a row of the
// messages table that names its parent, so it shares the message ids (and the
// attachment links) but never appears in the channel's pages, sequence
// numbers or unread counts. Only members of the channel read and write
// replies; every change is pushed to every member, the author included.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::threads {

using nlohmann::json;

struct PageQuery {
  std::optional<std::int64_t> before;  // reply id: only older replies
  std::optional<std::int64_t> limit;
};
// The newest replies of a thread (older than `before`), oldest first:
// {threads, hasMore, total, next_cursor}. 404 for a parent that is not a
// message of the channel, 410 once it was deleted.
json list(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t parent_id, const PageQuery& query);

struct NewReply {
  std::int64_t parent_id = 0;
  std::string text;
  std::vector<std::string> attachment_ids;  // files this user uploaded to the channel
};
// Stores the reply, pushes "thread-added" and answers the reply record.
json add(SharedState& s, const auth::Session& session, const std::string& channel_id,
         const NewReply& input);
// The author's own reply only; pushes "thread-edited".
json edit(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t reply_id, const std::string& text);
// The author, a workspace admin or the owner; pushes "thread-deleted".
void remove(SharedState& s, const auth::Session& session, const std::string& channel_id,
            std::int64_t reply_id);

// Sets `thread_count`, `thread_participant_ids` (first reply first) and
// `thread_last_reply_at` of a message record from its live replies.
void add_summary(SharedState& s, json& message);
// A deleted parent takes its replies with it. Caller holds the db lock.
void remove_with_parent(SharedState& s, std::int64_t parent_id);

}  // namespace orbisk::domain::threads
