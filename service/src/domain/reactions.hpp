#pragma once
// Emoji reactions on messages and thread replies: one reaction per user per
// emoji, only by members of the message's channel. Every change is pushed to
// the channel's members as "reaction-toggled" with the whole new list.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::reactions {

using nlohmann::json;

// The emoji as stored: exactly one emoji (a fully qualified one; a lone
// emoji character without its presentation selector gets it added). Anything
// else, or more than a few bytes, is a 400 with a text that says why.
std::string checked_emoji(const std::string& text);

struct Toggle {
  std::int64_t message_id = 0;
  std::string emoji;  // as the client sent it; checked here
  bool add = true;
};
// Adds or removes the user's reaction and answers {messageId, reactions}.
// 404 when the message is not a live message of a channel the user is in.
json toggle(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const Toggle& input);

// [{emoji, count, userIds}] of one message, emojis in the order they were
// first used, users in the order they reacted.
json of_message(SharedState& s, std::int64_t message_id);
// The same for one channel message the user may read (404 otherwise).
json list(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t message_id);

}  // namespace orbisk::domain::reactions
