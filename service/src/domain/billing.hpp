#pragma once
// Billing verdicts for the workspace access check. With --billing open every
// workspace is allowed; with --billing required a workspace needs an active
// subscription.
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::billing {

// {allowed, requiresPlanSelection, reason}
nlohmann::json access(SharedState& s, const auth::Session& session);
std::string subscription_status(SharedState& s, const std::string& org_id);

}  // namespace orbisk::domain::billing
