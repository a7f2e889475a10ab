#pragma once
// Billing: the plan list, the workspace access verdict, checkout sessions and
// the subscription state. With --billing open every workspace is allowed; with
// --billing required a workspace needs an active subscription, which a free
// plan gives at once and a paid plan once its checkout session is paid on the
// hosted payment page (served by this service, see api/billing_api.cpp).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::billing {

// {"plans": [...]}: prices in cents.
nlohmann::json plans();

// {allowed, requiresPlanSelection, reason}. Without an active subscription the
// plan must be chosen; only owners and admins are allowed to choose it.
nlohmann::json access(SharedState& s, const auth::Session& session);

std::string subscription_status(SharedState& s, const std::string& org_id);

// The subscription state as seen through one checkout session of the caller's
// workspace: "active" once paid, "payment_cancelled", or "pending". Throws 404
// for a session of another workspace or none at all.
std::string checkout_status(SharedState& s, const auth::Session& session,
                            const std::string& session_id);

// Whether `url` is an address of the interface: its origin is the web port,
// the desktop host's private origin, or another allowed origin of the service.
bool is_interface_address(const Config& config, const std::string& url);

struct Checkout {
  bool is_free = false;
  std::string session_id;  // empty for a free plan
};
// Starts checkout of `plan_id` for the session's workspace (owner or admin
// only). A free plan is active at once; a paid one gets an open session.
// Refuses an unknown plan and a return address outside the interface (400).
Checkout start_checkout(SharedState& s, const auth::Session& session, const std::string& plan_id,
                        const std::string& return_url);

struct PageSession {
  std::string id, plan_name, price_text, return_url, status, workspace_name;
};
// The open page's session; nullopt for an unknown id.
std::optional<PageSession> page_session(SharedState& s, const std::string& session_id);

// What the payment provider reports: the session was paid (the subscription
// becomes active) or cancelled. Idempotent per session: a paid session stays
// paid, a cancelled one cannot be paid afterwards. nullopt for an unknown id.
std::optional<PageSession> settle(SharedState& s, const std::string& session_id, bool paid);

}  // namespace orbisk::domain::billing
