// Billing verdicts for the workspace access check.
#include "api/handler.hpp"
#include "domain/billing.hpp"

namespace orbisk::api {

void register_billing(http::Router& r, SharedState& s) {
  r.get("/billing/access", [&s](Request& q) {
    return Response::ok(domain::billing::access(s, auth::require_session(s, q)));
  });
  r.get("/billing/status", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok(
        {{"subscriptionStatus", domain::billing::subscription_status(s, session.org_id)}});
  });
}

}  // namespace orbisk::api
