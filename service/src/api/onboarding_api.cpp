// Onboarding: the workspace-name preflight of the create form, access requests
// to a workspace's admins, and the invitation check of a signed-in user.
#include <string>

#include "api/handler.hpp"
#include "domain/onboarding.hpp"
#include "domain/text.hpp"

namespace orbisk::api {
namespace {

namespace onboarding = domain::onboarding;

// No session needed; the raw orgName goes to the domain's preflight.
Response name_preflight(SharedState& s, const Request& req) {
  return Response::ok(onboarding::name_preflight(s, text_field(req.json(), "orgName")));
}

Response request_access(SharedState& s, const Request& req) {
  const auto body = req.json();
  const auto email = domain::lower(domain::trim(text_field(body, "email")));
  const auto identifier = domain::trim(text_field(body, "workspaceIdentifier"));
  if (!domain::valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  // The identifier is trimmed first, so one of only spaces is empty and fails; the limit is 1 to
  // 200 characters.
  if (identifier.empty() || identifier.size() > 200)
    throw ApiError(400, "Enter the workspace name, URL, or slug");
  // Called only after both fields pass their checks, so a malformed request is rejected before the
  // limiter sees it. The limit is keyed by the normalized email and the client.
  onboarding::limit_access_request(s, email, req.client);
  return Response::ok({{"message", onboarding::request_access(s, email, identifier)}});
}

// Unlike the public validate route, this one needs a signed-in session, which is passed to
// validate_for along with the token.
Response validate_current(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok(onboarding::validate_for(s, session, req.param("token")));
}

}  // namespace

void register_onboarding(http::Router& r, SharedState& s) {
  r.post("/auth/organization-name-preflight", [&s](Request& q) { return name_preflight(s, q); });
  r.post("/workspace-access/request", [&s](Request& q) { return request_access(s, q); });
  r.get("/invitations/validate/{token}/current",
        [&s](Request& q) { return validate_current(s, q); });
}

}  // namespace orbisk::api
