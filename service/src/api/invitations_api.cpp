// Workspace invitations: validation of a link, sending, accepting, the
// signed-in user's pending list, and re-sending to an address.
#include "api/handler.hpp"
#include "domain/invitations.hpp"
#include "domain/users.hpp"

namespace orbisk::api {
namespace {

namespace invitations = domain::invitations;

Response validate(SharedState& s, const Request& req) {
  auto record = invitations::validate(s, req.param("token"));
  if (!record) {
    return Response::json(404, {{"valid", false},
                                {"reason", "not_found"},
                                {"error", invitations::reason_text("not_found")}});
  }
  return Response::ok(*record);
}

Response send(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  const auto org_id = required_text(body, "orgId", "orgId is required");
  const auto emails = body.contains("emails") ? body["emails"] : json(nullptr);
  const auto done = invitations::send(s, session, org_id, emails);
  return Response::ok({{"sent", done.sent}, {"results", done.results}, {"failed", done.failed}});
}

Response accept(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto token = required_text(req.json(), "token", "token is required");
  const auto org_id =
      invitations::use(s, token, session.user_id, domain::users::email_of(s, session.user_id),
                       invitations::Via::accept);
  return Response::ok(
      {{"token", auth::issue_token(s, session.user_id, org_id)}, {"orgId", org_id}});
}

Response pending(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok({{"invitations", invitations::pending_for(s, session.user_id)}});
}

Response recover(SharedState& s, const Request& req) {
  invitations::resend_to(s, text_field(req.json(), "email"));
  return Response::ok(
      {{"message",
        "If any active invitations exist for that email, they will be re-sent shortly."}});
}

}  // namespace

void register_invitations(http::Router& r, SharedState& s) {
  r.get("/invitations/validate/{token}", [&s](Request& q) { return validate(s, q); });
  r.post("/invitations/send", [&s](Request& q) { return send(s, q); });
  r.post("/invitations/accept", [&s](Request& q) { return accept(s, q); });
  r.get("/invitations/pending", [&s](Request& q) { return pending(s, q); });
  r.post("/invitations/recover", [&s](Request& q) { return recover(s, q); });
}

}  // namespace orbisk::api
