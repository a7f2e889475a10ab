#include "domain/billing.hpp"

#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::billing {

std::string subscription_status(SharedState& s, const std::string& org_id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT subscription_status FROM orgs WHERE id = ?", org_id);
  return row.next() ? row.text(0) : std::string("none");
}

nlohmann::json access(SharedState& s, const auth::Session& session) {
  if (session.org_id.empty()) {
    return {{"allowed", false}, {"requiresPlanSelection", false}, {"reason", "no_workspace"}};
  }
  if (!workspaces::role_of(s, session.org_id, session.user_id))
    throw http::ApiError(403, "You do not have access to this workspace");
  if (s.config.billing == BillingMode::open) {
    return {{"allowed", true}, {"requiresPlanSelection", false}, {"reason", "billing_open"}};
  }
  const auto status = subscription_status(s, session.org_id);
  const bool active = status == "active" || status == "trialing";
  return {{"allowed", active},
          {"requiresPlanSelection", !active},
          {"reason", active ? "subscription_active" : "plan_required"}};
}

}  // namespace orbisk::domain::billing
