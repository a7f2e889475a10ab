// Billing verdicts for the workspace access check. With --billing open every workspace is
// allowed; with --billing required a workspace needs an active subscription.
#include "api/common.hpp"

namespace orbisk::api {
namespace {

std::string subscription(Services& s, const std::string& org_id) {
  auto row = s.db.query("SELECT subscription_status FROM orgs WHERE id = ?", org_id);
  return row.next() ? row.text(0) : std::string("none");
}

Response access(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  if (session.org_id.empty()) {
    return Response::ok(
        {{"allowed", false}, {"requiresPlanSelection", false}, {"reason", "no_workspace"}});
  }
  if (!role_of(s, session.org_id, session.user_id))
    throw ApiError(403, "You do not have access to this workspace");
  if (s.config.billing == BillingMode::open) {
    return Response::ok(
        {{"allowed", true}, {"requiresPlanSelection", false}, {"reason", "billing_open"}});
  }
  const auto status = subscription(s, session.org_id);
  const bool active = status == "active" || status == "trialing";
  return Response::ok({{"allowed", active},
                       {"requiresPlanSelection", !active},
                       {"reason", active ? "subscription_active" : "plan_required"}});
}

Response status(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  auto guard = s.db.lock();
  return Response::ok({{"subscriptionStatus", subscription(s, session.org_id)}});
}

}  // namespace

void register_billing(http::Router& r, Services& s) {
  r.get("/billing/access", [&s](Request& q) { return access(s, q); });
  r.get("/billing/status", [&s](Request& q) { return status(s, q); });
}

}  // namespace orbisk::api
