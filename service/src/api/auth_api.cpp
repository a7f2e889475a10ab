// Accounts and sessions: sign-up, sign-in (plain and with an invitation),
// workspace switch, sign-out, the current user, password recovery and change.
#include "api/handler.hpp"
#include "domain/accounts.hpp"
#include "domain/onboarding.hpp"
#include "domain/text.hpp"
#include "domain/users.hpp"

namespace orbisk::api {
namespace {

namespace accounts = domain::accounts;

// Shapes the token, user id and org id that sign-up, sign-in and invitation sign-in all return.
json grant_json(const accounts::Grant& g) {
  return {{"token", g.token}, {"userId", g.user_id}, {"orgId", g.org_id}};
}

// Creates an account from the JSON body, where missing fields become empty strings and timezone
// defaults to "UTC", and answers 201 with the new grant and org name.
Response signup(SharedState& s, const Request& req) {
  const auto body = req.json();
  accounts::SignUp in;
  in.email = text_field(body, "email");
  in.password = text_field(body, "password");
  in.first_name = text_field(body, "firstName");
  in.last_name = text_field(body, "lastName");
  in.timezone = text_field(body, "timezone", "UTC");
  in.invitation_token = text_field(body, "invitationToken");
  in.org_name = text_field(body, "orgName");
  in.team_size = text_field(body, "teamSize");
  domain::onboarding::limit_signup(s, domain::lower(domain::trim(in.email)), req.client);
  const auto done = accounts::sign_up(s, in);
  // Runs after sign_up because it needs the new user's id.
  domain::onboarding::save_answers(
      s, done.grant.user_id,
      {text_field(body, "primaryUseCase"), text_field(body, "roleInCompany"),
       text_field(body, "referralSource")});
  auto out = grant_json(done.grant);
  // A fresh sign-up reports no workspace repair.
  out["needsWorkspaceRepair"] = false;
  out["orgName"] = done.org_name;
  return Response::json(201, out);
}

Response login(SharedState& s, const Request& req) {
  const auto body = req.json();
  return Response::ok(grant_json(
      accounts::sign_in(s, req.client, text_field(body, "email"), text_field(body, "password"))));
}

// Like login, but also passes the invitation token to sign_in_with_invitation.
Response login_with_invite(SharedState& s, const Request& req) {
  const auto body = req.json();
  return Response::ok(grant_json(accounts::sign_in_with_invitation(
      s, req.client, text_field(body, "email"), text_field(body, "password"),
      text_field(body, "invitationToken"))));
}

// Needs only a session, not a workspace, and answers with the new token from switch_workspace plus
// the org id it was given.
Response switch_org(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto org_id = required_text(req.json(), "orgId", "orgId is required");
  return Response::ok(
      {{"token", accounts::switch_workspace(s, session, org_id)}, {"orgId", org_id}});
}

Response logout(SharedState& s, const Request& req) {
  accounts::sign_out(s, auth::require_session(s, req));
  return Response::ok({{"success", true}});
}

Response me(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto user = domain::users::record(s, session.user_id);
  // A valid session whose user record is gone is answered as an invalid session (401).
  if (user.is_null()) throw ApiError(401, "Invalid session");
  return Response::ok({{"user", user}});
}

Response email_preflight(SharedState& s, const Request& req) {
  // Passes the client along with the email, and relays the domain's next step and message
  // unchanged.
  const auto answer = accounts::email_preflight(s, req.client, text_field(req.json(), "email"));
  return Response::ok({{"next", answer.next}, {"message", answer.message}});
}

Response forgot_password(SharedState& s, const Request& req) {
  // The client goes to request_password_reset, and its result is not used for the answer.
  accounts::request_password_reset(s, req.client, text_field(req.json(), "email"));
  // The same answer whether or not the account exists.
  return Response::ok({{"success", true},
                       {"message", "If an account exists for that email, a code has been sent."}});
}

// The answer is only ever valid: true, so a rejected code must surface as an exception from
// check_reset_code.
Response verify_reset_code(SharedState& s, const Request& req) {
  const auto body = req.json();
  accounts::check_reset_code(s, req.client, text_field(body, "email"), text_field(body, "code"));
  return Response::ok({{"valid", true}});
}

Response reset_password(SharedState& s, const Request& req) {
  const auto body = req.json();
  accounts::reset_password(s, req.client, text_field(body, "email"), text_field(body, "code"),
                           text_field(body, "newPassword"));
  return Response::ok({{"success", true}, {"message", "Password updated. You can now sign in."}});
}

// Requires a signed-in session, and the current password is passed along with the new one.
Response change_password(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  accounts::change_password(s, req.client, session, text_field(body, "currentPassword"),
                            text_field(body, "newPassword"));
  return Response::ok({{"success", true}, {"message", "Password updated."}});
}

}  // namespace

// Each route wraps a handler above, and only /auth/me is a GET.
void register_auth(http::Router& r, SharedState& s) {
  r.post("/auth/signup", [&s](Request& q) { return signup(s, q); });
  r.post("/auth/login", [&s](Request& q) { return login(s, q); });
  r.post("/auth/login-with-invite", [&s](Request& q) { return login_with_invite(s, q); });
  r.post("/auth/switch-org", [&s](Request& q) { return switch_org(s, q); });
  r.post("/auth/logout", [&s](Request& q) { return logout(s, q); });
  r.get("/auth/me", [&s](Request& q) { return me(s, q); });
  r.post("/auth/email-preflight", [&s](Request& q) { return email_preflight(s, q); });
  r.post("/auth/forgot-password", [&s](Request& q) { return forgot_password(s, q); });
  r.post("/auth/verify-reset-code", [&s](Request& q) { return verify_reset_code(s, q); });
  r.post("/auth/reset-password", [&s](Request& q) { return reset_password(s, q); });
  r.post("/auth/change-password", [&s](Request& q) { return change_password(s, q); });
}

}  // namespace orbisk::api
