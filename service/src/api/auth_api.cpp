// Accounts and sessions: sign-up, sign-in (plain and with an invitation),
// workspace switch, sign-out, the current user, and password recovery.
#include "api/common.hpp"
#include "api/invitations.hpp"
#include "app/log.hpp"

namespace orbisk::api {
namespace {

constexpr std::int64_t kResetCodeTtlMs = 15 * 60 * 1000;
constexpr int kResetCodeAttempts = 5;

json grant(Services& s, const std::string& user_id, const std::string& org_id) {
  return {{"token", auth::issue_token(s, user_id, org_id)}, {"userId", user_id}, {"orgId", org_id}};
}

// The workspace a plain sign-in opens: the only one, else none (the client then
// asks the user to choose).
std::string default_org(Services& s, const std::string& user_id) {
  auto row =
      s.db.query("SELECT org_id FROM memberships WHERE user_id = ? ORDER BY joined_at", user_id);
  std::vector<std::string> orgs;
  while (row.next()) orgs.push_back(row.text(0));
  return orgs.size() == 1 ? orgs.front() : std::string();
}

struct Credentials {
  std::string user_id;
};

// Checks e-mail and password; the hash runs outside the database lock.
std::optional<Credentials> check_credentials(Services& s, const std::string& email,
                                             const std::string& password) {
  std::string hash, user_id;
  {
    auto guard = s.db.lock();
    auto row =
        s.db.query("SELECT id, password_hash FROM users WHERE email = ?", lower(trim(email)));
    if (row.next()) {
      user_id = row.text(0);
      hash = row.text(1);
    }
  }
  if (user_id.empty()) {
    auth::dummy_password_check(password);
    return std::nullopt;
  }
  if (!auth::verify_password(hash, password)) return std::nullopt;
  return Credentials{user_id};
}

void require_password_rules(const std::string& password) {
  if (password.size() < 6) throw ApiError(400, "Password must be at least 6 characters");
  if (password.size() > 1024) throw ApiError(400, "Password is too long");
}

Response signup(Services& s, const Request& req) {
  const auto body = req.json();
  const auto email = lower(trim(text_field(body, "email")));
  const auto password = text_field(body, "password");
  const auto first = trim(text_field(body, "firstName"));
  const auto last = trim(text_field(body, "lastName"));
  const auto timezone = trim(text_field(body, "timezone", "UTC"));
  const auto invitation_token = trim(text_field(body, "invitationToken"));
  const auto org_name = trim(text_field(body, "orgName"));
  const auto team_size = trim(text_field(body, "teamSize"));
  if (email.empty()) throw ApiError(400, "Email is required");
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  require_password_rules(password);
  if (first.size() > 100 || last.size() > 100) throw ApiError(400, "Name is too long");
  if (!org_name.empty() && (org_name.size() < 2 || org_name.size() > 50)) {
    throw ApiError(400, "Organization name must be between 2 and 50 characters");
  }
  {  // cheap checks first, so a refused sign-up costs no hashing
    auto guard = s.db.lock();
    if (s.db.query("SELECT 1 FROM users WHERE email = ?", email).next()) {
      throw ApiError(409, "An account with this email already exists. Sign in to continue.",
                     {{"next", "login"}});
    }
  }
  const auto hash = auth::hash_password(password);
  auto guard = s.db.lock();
  std::optional<Invitation> inv;
  if (!invitation_token.empty()) {
    inv = find_invitation(s, invitation_token);
    if (!inv) throw ApiError(400, "Invalid invitation token");
    if (!inv->reason.empty()) throw ApiError(400, invitation_reason_text(inv->reason));
    if (lower(inv->email) != email) {
      throw ApiError(400,
                     "This invitation is tied to " + inv->email + ". Use that email to continue.");
    }
  } else if (!org_name.empty() && org_name_taken(s, org_name)) {
    throw ApiError(409, "A workspace with this name already exists.",
                   {{"code", "organization_name_taken"}});
  }
  if (s.db.query("SELECT 1 FROM users WHERE email = ?", email).next()) {
    throw ApiError(409, "An account with this email already exists. Sign in to continue.",
                   {{"next", "login"}});
  }
  store::Transaction tx(s.db);
  const auto user_id = create_user(s, email, hash, first, last, timezone);
  std::string org_id, name;
  if (inv) {
    accept_invitation(s, *inv, user_id);
    org_id = inv->org_id;
    name = inv->org_name;
  } else if (!org_name.empty()) {
    org_id = create_org(s, org_name, user_id, team_size, timezone);
    name = org_name;
  }
  tx.commit();
  log::line("auth",
            "signed up user " + user_id + (org_id.empty() ? "" : " in workspace " + org_id));
  auto out = grant(s, user_id, org_id);
  out["needsWorkspaceRepair"] = false;
  out["orgName"] = name;
  return Response::json(201, out);
}

Response login(Services& s, const Request& req) {
  const auto body = req.json();
  const auto email = text_field(body, "email");
  const auto password = text_field(body, "password");
  if (trim(email).empty() || password.empty())
    throw ApiError(400, "Email and password are required");
  auto who = check_credentials(s, email, password);
  if (!who) throw ApiError(401, "Invalid credentials");
  auto guard = s.db.lock();
  s.db.exec("UPDATE users SET last_seen_at = ? WHERE id = ?", auth::now_ms(), who->user_id);
  return Response::ok(grant(s, who->user_id, default_org(s, who->user_id)));
}

Response login_with_invite(Services& s, const Request& req) {
  const auto body = req.json();
  const auto email = text_field(body, "email");
  const auto password = text_field(body, "password");
  const auto token = trim(text_field(body, "invitationToken"));
  if (trim(email).empty() || password.empty())
    throw ApiError(400, "Email and password are required");
  auto who = check_credentials(s, email, password);
  if (!who) throw ApiError(401, "Invalid credentials");
  auto guard = s.db.lock();
  auto inv = find_invitation(s, token);
  if (!inv) throw ApiError(400, "Invalid invitation token");
  if (lower(inv->email) != lower(trim(email))) {
    throw ApiError(
        403, "This invitation is tied to " + inv->email + ". Sign in with this email to continue.");
  }
  const bool member = role_of(s, inv->org_id, who->user_id).has_value();
  if (!inv->reason.empty() && !(member && inv->reason == "already_used")) {
    throw ApiError(400, invitation_reason_text(inv->reason));
  }
  store::Transaction tx(s.db);
  if (inv->reason.empty()) accept_invitation(s, *inv, who->user_id);
  tx.commit();
  return Response::ok(grant(s, who->user_id, inv->org_id));
}

Response switch_org(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto org_id = required_text(req.json(), "orgId", "orgId is required");
  auto guard = s.db.lock();
  if (!role_of(s, org_id, session.user_id))
    throw ApiError(403, "You are not a member of this workspace");
  return Response::ok(
      {{"token", auth::issue_token(s, session.user_id, org_id)}, {"orgId", org_id}});
}

Response logout(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auth::revoke(s, session);
  s.hub.close_token(session.jti, 4001, "Session invalidated");
  return Response::ok({{"success", true}});
}

Response me(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  auto user = user_json(s, session.user_id);
  if (user.is_null()) throw ApiError(401, "Invalid session");
  return Response::ok({{"user", user}});
}

Response email_preflight(Services& s, const Request& req) {
  const auto email = lower(trim(text_field(req.json(), "email")));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  auto guard = s.db.lock();
  if (s.db.query("SELECT 1 FROM users WHERE email = ?", email).next()) {
    return Response::ok(
        {{"next", "account_access"},
         {"message",
          "An Orbisk account already uses this email. Sign in to reach your workspaces."}});
  }
  if (s.db.query(
              "SELECT 1 FROM invitations WHERE email = ? AND status = 'pending' AND expires_at > ?",
              email, auth::now_ms())
          .next()) {
    return Response::ok(
        {{"next", "workspace_invitation"},
         {"message", "This email has a pending workspace invitation. Open the invite to join."}});
  }
  return Response::ok({{"next", "signup"}, {"message", ""}});
}

Response forgot_password(Services& s, const Request& req) {
  const auto email = lower(trim(text_field(req.json(), "email")));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  auto guard = s.db.lock();
  if (s.db.query("SELECT 1 FROM users WHERE email = ?", email).next()) {
    const auto code = auth::random_digits(6);
    s.db.exec(
        "INSERT INTO reset_codes (email, code_hash, expires_at, attempts) VALUES (?, ?, ?, 0) "
        "ON CONFLICT(email) DO UPDATE SET code_hash = excluded.code_hash, expires_at = "
        "excluded.expires_at, "
        "attempts = 0",
        email, auth::sha256_hex(email + ":" + code), auth::now_ms() + kResetCodeTtlMs);
    send_mail(s, "reset-code", email, "Your Orbisk password reset code",
              "Your Orbisk password reset code is " + code + ". It expires in 15 minutes.",
              {{"code", code}});
  }
  // The same answer whether or not the account exists.
  return Response::ok({{"success", true},
                       {"message", "If an account exists for that email, a code has been sent."}});
}

// Checks a reset code, counting the attempt; throws 400 when it does not match.
void check_reset_code(Services& s, const std::string& email, const std::string& code) {
  auto row =
      s.db.query("SELECT code_hash, expires_at, attempts FROM reset_codes WHERE email = ?", email);
  if (!row.next()) throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  const auto hash = row.text(0);
  const auto expires = row.integer(1);
  const auto attempts = row.integer(2);
  if (expires < auth::now_ms() || attempts >= kResetCodeAttempts) {
    throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  }
  if (code.size() != 6 || auth::sha256_hex(email + ":" + code) != hash) {
    s.db.exec("UPDATE reset_codes SET attempts = attempts + 1 WHERE email = ?", email);
    throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  }
}

Response verify_reset_code(Services& s, const Request& req) {
  const auto body = req.json();
  const auto email = lower(trim(text_field(body, "email")));
  const auto code = trim(text_field(body, "code"));
  auto guard = s.db.lock();
  check_reset_code(s, email, code);
  return Response::ok({{"valid", true}});
}

Response reset_password(Services& s, const Request& req) {
  const auto body = req.json();
  const auto email = lower(trim(text_field(body, "email")));
  const auto code = trim(text_field(body, "code"));
  const auto password = text_field(body, "newPassword");
  require_password_rules(password);
  {
    auto guard = s.db.lock();
    check_reset_code(s, email, code);
  }
  const auto hash = auth::hash_password(password);
  auto guard = s.db.lock();
  check_reset_code(s, email, code);  // still valid after hashing (not used meanwhile)
  store::Transaction tx(s.db);
  // Every earlier session of the account ends with the old password.
  s.db.exec(
      "UPDATE users SET password_hash = ?, session_generation = session_generation + 1 WHERE email "
      "= ?",
      hash, email);
  s.db.exec("DELETE FROM reset_codes WHERE email = ?", email);
  tx.commit();
  if (auto row = s.db.query("SELECT id FROM users WHERE email = ?", email); row.next()) {
    s.hub.close_user("", row.text(0), 4001, "Session invalidated");
  }
  log::line("auth", "password reset completed");
  return Response::ok({{"success", true}, {"message", "Password updated. You can now sign in."}});
}

}  // namespace

void register_auth(http::Router& r, Services& s) {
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
}

}  // namespace orbisk::api
