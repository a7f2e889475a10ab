/*
 * Links a stored message to the app provider that posted it. remember writes an app_messages row,
 * and add_to reads that row back to mark a message record as a bot post, with the bot name and no
 * avatar.
 */
#include "domain/apps/app_messages.hpp"

namespace orbisk::domain::apps::app_messages {

std::string author_id(const std::string& provider_id) { return "app-" + provider_id; }

void remember(SharedState& s, std::int64_t message_id, const std::string& provider_id,
              const std::string& bot_name) {
  s.db.exec("INSERT INTO app_messages (message_id, provider, bot_name) VALUES (?, ?, ?)",
            message_id, provider_id, bot_name);
}

void add_to(SharedState& s, nlohmann::json& message) {
  // A record without an integer id is left as it is.
  if (!message.contains("id") || !message["id"].is_number_integer()) return;
  auto row = s.db.query("SELECT bot_name FROM app_messages WHERE message_id = ?",
                        message["id"].get<std::int64_t>());
  if (!row.next()) return;
  message["is_bot"] = true;
  message["bot_name"] = row.text(0);
  message["bot_avatar_url"] = nullptr;
}

}  // namespace orbisk::domain::apps::app_messages
