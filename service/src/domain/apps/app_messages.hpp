#pragma once
// Messages an app integration posts: which provider posted them and the name
// they show under. The message record then carries `is_bot`, `bot_name` and
// `bot_avatar_url` instead of a member as its author.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"

namespace orbisk::domain::apps::app_messages {

// The author id of a provider's messages: "app-github".
std::string author_id(const std::string& provider_id);
// Records that the message was posted by the provider (caller holds the db lock).
void remember(SharedState& s, std::int64_t message_id, const std::string& provider_id,
              const std::string& bot_name);
// Sets the app fields of a message record when an app posted it (caller may hold the lock).
void add_to(SharedState& s, nlohmann::json& message);

}  // namespace orbisk::domain::apps::app_messages
