#pragma once
// Presence: who is online or away, heartbeats and the batches the workspace hears.
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::presence {

using nlohmann::json;

// [{userId, presence}] for those of `user_ids` who belong to the session's workspace (first 250).
json query(SharedState& s, const auth::Session& session, const json& user_ids);
// Tells the workspace of the user's presence ("presence-batch"); nothing without a workspace.
void broadcast(SharedState& s, const std::string& org_id, const std::string& user_id,
               socket::Presence presence);
// Records that the user was seen now.
void seen(SharedState& s, const std::string& user_id);

}  // namespace orbisk::domain::presence
