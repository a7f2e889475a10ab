#pragma once
// Pinned messages of a channel, the same for every member: any member pins
// or unpins a live message of the channel, once. Changes are pushed to the
// channel's members as "message-pinned" and "message-unpinned".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::pins {

using nlohmann::json;

// The channel's pins, newest first: [{id, message_id, pinned_by, pinned_at,
// message_text, message_deleted, message_user_id}].
json of_channel(SharedState& s, const auth::Session& session, const std::string& channel_id);
// Pins of every channel of the session's workspace the user belongs to,
// newest first: [{pin_id, channel_id, channel_name, message_id, message_text,
// message_deleted, pinned_at}].
json of_workspace(SharedState& s, const auth::Session& session);

struct Pinned {
  json pin;
  bool created = false;  // false: it was pinned already (nothing pushed)
};
Pinned pin(SharedState& s, const auth::Session& session, const std::string& channel_id,
           std::int64_t message_id);
// 404 when the message is not pinned in this channel.
void unpin(SharedState& s, const auth::Session& session, const std::string& channel_id,
           std::int64_t message_id);

}  // namespace orbisk::domain::pins
