#pragma once
// Bookmarks: a user's private marks on messages of channels they belong to,
// within the session's workspace. Changes are pushed to the user's own
// sockets only ("bookmark-added", "bookmark-removed"), so their other windows
// keep step.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::bookmarks {

using nlohmann::json;

// Ids of the user's bookmarked messages of one channel (404 for a channel
// the user is not in).
json message_ids(SharedState& s, const auth::Session& session, const std::string& channel_id);
// The user's bookmarks in the session's workspace, newest first, only of
// channels they still belong to: [{bookmark_id, channel_id, channel_name,
// message_id, message_text, message_deleted, created_at}].
json of_user(SharedState& s, const auth::Session& session);

struct Added {
  json bookmark;
  bool created = false;  // false: it existed already
};
Added add(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t message_id);
// Only the user's own bookmark in the session's workspace; 404 otherwise.
void remove(SharedState& s, const auth::Session& session, std::int64_t bookmark_id);

}  // namespace orbisk::domain::bookmarks
