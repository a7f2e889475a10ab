#pragma once
// Provider events into channels: every route of the connection that listens to
// the event on the resource posts one app message into its channel, pushed to
// the channel's members like any message.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/apps/providers.hpp"

namespace orbisk::domain::apps::deliveries {

using nlohmann::json;

struct ProviderEvent {
  std::string installation_id, resource_id, event;
  std::string title;                   // a line of detail (commit message, card title...)
  std::optional<std::string> list_id;  // Trello: the card's list
  std::string target = "production";   // Vercel: the deployment's target
};

// The app message's HTML (every outside text escaped).
std::string message_text(const Provider& provider, const std::string& event_label,
                         const std::string& resource_name, const std::string& title);

// Delivers the event of a connection of the session's workspace; answers
// {delivered: [{channelId, messageId}]}, one per channel reached.
json deliver(SharedState& s, const auth::Session& session, const Provider& provider,
             const ProviderEvent& event);

}  // namespace orbisk::domain::apps::deliveries
