// Workspace invitations: validation of a link, sending, accepting, the
// signed-in user's pending list, re-sending to an address; a workspace's
// invitations (list, revoke, resend) and access requests (list, approve, deny).
#include "api/handler.hpp"
#include "domain/invitations.hpp"
#include "domain/users.hpp"

namespace orbisk::api {
namespace {

namespace invitations = domain::invitations;

// Public lookup with no session check. When invitations::validate finds no record it answers 404,
// but with a body of valid:false, the reason code and that reason's user-facing text, so a client
// can show why the link fails; a found record is returned unchanged with 200.
Response validate(SharedState& s, const Request& req) {
  auto record = invitations::validate(s, req.param("token"));
  if (!record) {
    return Response::json(404, {{"valid", false},
                                {"reason", "not_found"},
                                {"error", invitations::reason_text("not_found")}});
  }
  return Response::ok(*record);
}

// Needs a signed-in session and a non-empty orgId. A missing "emails" is passed on as JSON null
// rather than rejected here, so its type and content checks are left to invitations::send.
Response send(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  const auto org_id = required_text(body, "orgId", "orgId is required");
  const auto emails = body.contains("emails") ? body["emails"] : json(nullptr);
  const auto done = invitations::send(s, session, org_id, emails);
  // The reply repeats the counts and per-address results that invitations::send gathered.
  return Response::ok({{"sent", done.sent}, {"results", done.results}, {"failed", done.failed}});
}

// The token is used with the session's user id and the email on record for that user, marked as
// Via::accept. The workspace id it returns is then used to issue a fresh token, so the client is
// signed into the workspace it just joined.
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

// No session needed. The reply is the same fixed text whatever resend_to did, so it never tells
// whether the address has any invitations.
Response recover(SharedState& s, const Request& req) {
  invitations::resend_to(s, text_field(req.json(), "email"));
  return Response::ok(
      {{"message",
        "If any active invitations exist for that email, they will be re-sent shortly."}});
}

// The workspace a list belongs to: `orgId` of the query, else the token's.
std::string workspace_of(const Request& req, const auth::Session& session) {
  // A non-empty orgId in the query wins; an empty "orgId=" falls back to the token's workspace. If
  // both are empty the request fails with 400 instead of listing nothing.
  auto it = req.query.find("orgId");
  const auto org_id = it != req.query.end() && !it->second.empty() ? it->second : session.org_id;
  if (org_id.empty()) throw ApiError(400, "orgId is required");
  return org_id;
}

Response workspace_invitations(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok({{"invitations", invitations::list_for_workspace(
                                           s, session.user_id, workspace_of(req, session))}});
}

// Only the caller's id is passed on, so the check that they may revoke this invitation is the
// domain's.
Response revoke(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  invitations::revoke(s, session.user_id, req.param("invitationId"));
  return Response::ok({{"success", true}});
}

Response resend(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  // invitations::resend returns the address it mailed, and the reply quotes it back.
  const auto email = invitations::resend(s, session.user_id, req.param("invitationId"));
  return Response::ok(
      {{"success", true}, {"message", "A new invitation link was sent to " + email + "."}});
}

// Unlike the invitation list, the workspace comes only from the path, with no fallback to the
// token's.
Response access_requests(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok(
      {{"requests", invitations::access_requests(s, session.user_id, req.param("orgId"))}});
}

json review_json(const invitations::Review& r) {
  json out{{"message", r.message}};
  // The "warning" key is present only when the review produced one.
  if (!r.warning.empty()) out["warning"] = r.warning;
  return out;
}

Response approve(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok(review_json(
      invitations::approve_access(s, session.user_id, req.param("orgId"), req.param("requestId"))));
}

Response deny(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok(review_json(
      invitations::deny_access(s, session.user_id, req.param("orgId"), req.param("requestId"))));
}

}  // namespace

// Each handler captures the shared state by reference, so it must outlive the router. The
// "/invitations/validate/{token}/current" route is registered by the onboarding family, not here.
void register_invitations(http::Router& r, SharedState& s) {
  r.get("/invitations/validate/{token}", [&s](Request& q) { return validate(s, q); });
  r.post("/invitations/send", [&s](Request& q) { return send(s, q); });
  r.post("/invitations/accept", [&s](Request& q) { return accept(s, q); });
  r.get("/invitations/pending", [&s](Request& q) { return pending(s, q); });
  r.post("/invitations/recover", [&s](Request& q) { return recover(s, q); });
  r.get("/invitations", [&s](Request& q) { return workspace_invitations(s, q); });
  r.del("/invitations/{invitationId}", [&s](Request& q) { return revoke(s, q); });
  r.post("/invitations/{invitationId}/resend", [&s](Request& q) { return resend(s, q); });
  r.get("/orgs/{orgId}/workspace-access-requests",
        [&s](Request& q) { return access_requests(s, q); });
  r.post("/orgs/{orgId}/workspace-access-requests/{requestId}/approve",
         [&s](Request& q) { return approve(s, q); });
  r.post("/orgs/{orgId}/workspace-access-requests/{requestId}/deny",
         [&s](Request& q) { return deny(s, q); });
}

}  // namespace orbisk::api
