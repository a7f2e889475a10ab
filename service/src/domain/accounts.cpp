/*
 * Implements the account flows: sign-up, sign-in with or without an invitation, switching
 * workspace, sign-out, the e-mail preflight, password reset by mailed code, and password change.
 * Failures are thrown as ApiError with the HTTP status and optional extra fields. Argon2id hashing
 * runs outside the database lock. Whatever could change during that slow step is checked again
 * under the lock afterwards: the e-mail's availability, the reset code, and the stored hash
 * through a conditional update. Attempt limits are taken before the slow work and released on
 * success, so only failures keep counting.
 */
#include "domain/accounts.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "app/log.hpp"
#include "domain/invitations.hpp"
#include "domain/limits.hpp"
#include "domain/mail.hpp"
#include "domain/text.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::accounts {

using http::ApiError;

namespace {

// 15 minutes are 900000 ms.
constexpr std::int64_t kResetCodeTtlMs = 15 * 60 * 1000;
// After five wrong guesses a code is dead until it expires.
constexpr int kResetCodeAttempts = 5;

Grant grant(SharedState& s, const std::string& user_id, const std::string& org_id) {
  return Grant{auth::issue_token(s, user_id, org_id), user_id, org_id};
}

// Checks e-mail and password; the hash runs outside the database lock.
std::optional<std::string> check_credentials(SharedState& s, const std::string& email,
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
    // Unknown e-mails still pay for one verification, so timing does not reveal whether an account
    // exists.
    auth::dummy_password_check(password);
    return std::nullopt;
  }
  if (!auth::verify_password(hash, password)) return std::nullopt;
  return user_id;
}

// A password attempt counted against the account (its e-mail in lower case)
// and the client address, before the (slow) check so parallel guesses count
// too. When either limit refuses it, nothing stays counted; passed() takes the
// count back after a success.
struct PasswordAttempt {
  std::string account_key, address_key;
};

PasswordAttempt count_password_attempt(SharedState& s, const std::string& client,
                                       const std::string& account_email) {
  // Separate key prefixes keep sign-in counts apart from the other limits; the account key uses
  // the lower-cased e-mail.
  PasswordAttempt attempt{"sign-in:account:" + account_email, "sign-in:address:" + client};
  s.limits.take(attempt.address_key, s.config.limits.sign_in_per_address);
  try {
    s.limits.take(attempt.account_key, s.config.limits.sign_in_per_account);
  } catch (...) {
    s.limits.forgive(attempt.address_key);
    throw;
  }
  return attempt;
}

void passed(SharedState& s, const PasswordAttempt& attempt) {
  s.limits.clear(attempt.account_key);
  s.limits.forgive(attempt.address_key);
}

// Failed sign-ins count against the account and the client address.
std::string require_credentials(SharedState& s, const std::string& client, const std::string& email,
                                const std::string& password) {
  // Checked before counting, so empty input uses up no attempt.
  if (trim(email).empty() || password.empty())
    throw ApiError(400, "Email and password are required");
  const auto attempt = count_password_attempt(s, client, lower(trim(email)));
  auto who = check_credentials(s, email, password);
  // One text for an unknown e-mail and for a wrong password; the attempt stays counted.
  if (!who) throw ApiError(401, "Invalid credentials");
  passed(s, attempt);
  return *who;
}

constexpr std::size_t kPasswordMin = 6;
constexpr std::size_t kPasswordMax = 1024;
// How long a wrong current password waits before its answer.
constexpr auto kWrongPasswordDelay = std::chrono::milliseconds(600);

void require_password_rules(const std::string& password) {
  // Sizes are in bytes, so multibyte characters count more than once.
  if (password.size() < kPasswordMin) throw ApiError(400, "Password must be at least 6 characters");
  if (password.size() > kPasswordMax) throw ApiError(400, "Password is too long");
}

bool account_exists(SharedState& s, const std::string& email) {
  return users::id_by_email(s, email).has_value();
}

void refuse_existing(SharedState& s, const std::string& email) {
  if (account_exists(s, email)) {
    throw ApiError(409, "An account with this email already exists. Sign in to continue.",
                   {{"next", "login"}});
  }
}

}  // namespace

SignedUp sign_up(SharedState& s, const SignUp& in) {
  const auto email = lower(trim(in.email));
  const auto first = trim(in.first_name), last = trim(in.last_name);
  const auto org_name = trim(in.org_name);
  const auto invitation_token = trim(in.invitation_token);
  if (email.empty()) throw ApiError(400, "Email is required");
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  require_password_rules(in.password);
  if (first.size() > 100 || last.size() > 100) throw ApiError(400, "Name is too long");
  // An empty name means no workspace is created; otherwise 2 to 50 bytes after trimming.
  if (!org_name.empty() && (org_name.size() < 2 || org_name.size() > 50)) {
    throw ApiError(400, "Organization name must be between 2 and 50 characters");
  }
  refuse_existing(s, email);  // cheap checks first, so a refused sign-up costs no hashing
  const auto hash = auth::hash_password(in.password);
  // Hashing happened before this lock, so the checks below repeat under it against sign-ups that
  // finished meanwhile.
  auto guard = s.db.lock();
  std::optional<invitations::Invitation> inv;
  if (!invitation_token.empty()) {
    inv = invitations::find(s, invitation_token);
    if (!inv) throw ApiError(400, "Invalid invitation token");
    if (!inv->reason.empty()) throw ApiError(400, invitations::reason_text(inv->reason));
    // Compared in lower case, since the invitation's stored e-mail may differ in case.
    if (lower(inv->email) != email) {
      throw ApiError(400,
                     "This invitation is tied to " + inv->email + ". Use that email to continue.");
    }
  } else if (!org_name.empty() && workspaces::name_taken(s, org_name)) {
    throw ApiError(409, "A workspace with this name already exists.",
                   {{"code", "organization_name_taken"}});
  }
  // Repeated under the lock, which closes the window in which a parallel sign-up of the same
  // e-mail could pass the first check.
  refuse_existing(s, email);
  // The user, the invitation acceptance and any new workspace are written in one transaction.
  store::Transaction tx(s.db);
  const auto user_id = users::create(s, email, hash, first, last, trim(in.timezone));
  std::string org_id, name;
  if (inv) {
    invitations::accept_for(s, *inv, user_id);
    org_id = inv->org_id;
    name = inv->org_name;
  } else if (!org_name.empty()) {
    org_id = workspaces::insert(s, org_name, user_id, trim(in.team_size), trim(in.timezone));
    name = org_name;
  }
  tx.commit();
  // Announced only after the commit, so listeners hear of stored data.
  if (inv) workspaces::announce_membership(s, org_id, user_id);
  log::line("auth",
            "signed up user " + user_id + (org_id.empty() ? "" : " in workspace " + org_id));
  // With neither an invitation nor an organisation name, org_id is empty and the token names no
  // workspace.
  return SignedUp{grant(s, user_id, org_id), name};
}

Grant sign_in(SharedState& s, const std::string& client, const std::string& email,
              const std::string& password) {
  const auto user_id = require_credentials(s, client, email, password);
  users::touch_last_seen(s, user_id);
  // The token is bound to what only_one_of returns; an empty id gives a token without a workspace.
  return grant(s, user_id, workspaces::only_one_of(s, user_id));
}

Grant sign_in_with_invitation(SharedState& s, const std::string& client, const std::string& email,
                              const std::string& password, const std::string& invitation_token) {
  const auto user_id = require_credentials(s, client, email, password);
  // Credentials are checked and counted before the invitation is used.
  const auto org_id =
      invitations::use(s, trim(invitation_token), user_id, email, invitations::Via::sign_in);
  return grant(s, user_id, org_id);
}

std::string switch_workspace(SharedState& s, const auth::Session& session,
                             const std::string& org_id) {
  if (!workspaces::role_of(s, org_id, session.user_id))
    throw ApiError(403, "You are not a member of this workspace");
  // A new token is issued; the old token is not revoked here and stays valid until it expires.
  return auth::issue_token(s, session.user_id, org_id);
}

void sign_out(SharedState& s, const auth::Session& session) {
  // Revoked first, then every socket opened with this jti is closed with code 4001.
  auth::revoke(s, session);
  s.hub.close_token(session.jti, 4001, "Session invalidated");
}

Preflight email_preflight(SharedState& s, const std::string& client, const std::string& raw_email) {
  const auto email = lower(trim(raw_email));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  // Counted only after the e-mail passes validation.
  s.limits.take("preflight:address:" + client, s.config.limits.preflight_per_address);
  auto guard = s.db.lock();
  // Precedence: an existing account first, then a pending, unexpired invitation, otherwise
  // sign-up.
  if (account_exists(s, email)) {
    return {"account_access",
            "An Orbisk account already uses this email. Sign in to reach your workspaces."};
  }
  if (s.db.query(
              "SELECT 1 FROM invitations WHERE email = ? AND status = 'pending' AND expires_at > ?",
              email, auth::now_ms())
          .next()) {
    return {"workspace_invitation",
            "This email has a pending workspace invitation. Open the invite to join."};
  }
  return {"signup", ""};
}

void request_password_reset(SharedState& s, const std::string& client,
                            const std::string& raw_email) {
  const auto email = lower(trim(raw_email));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  // Counted for every address, known or not, so the limit tells nothing.
  s.limits.take("reset-mail:address:" + client, s.config.limits.reset_mails_per_address);
  // The per-e-mail limit also caps mails to one inbox requested from many addresses.
  s.limits.take("reset-mail:email:" + email, s.config.limits.reset_mails_per_email);
  auto guard = s.db.lock();
  // Unknown e-mails return exactly like a sent mail, after the same limits were counted.
  if (!account_exists(s, email)) return;
  const auto now = auth::now_ms();
  // Refused only while the stored code is unexpired and all five guesses are spent.
  if (auto row = s.db.query("SELECT expires_at, attempts FROM reset_codes WHERE email = ?", email);
      row.next() && row.integer(0) > now && row.integer(1) >= kResetCodeAttempts) {
    // A new code would reset the guesses: the spent one holds until it expires.
    const auto wait = (row.integer(0) - now + 999) / 1000;
    ApiError refused(429, too_many_attempts_text(wait), {{"retryAfter", wait}});
    refused.headers.emplace_back("Retry-After", std::to_string(wait));
    throw refused;
  }
  // Only a SHA-256 of "email:code" is stored, never the code; six digits give one million possible
  // codes.
  const auto code = auth::random_digits(6);
  // Wrong guesses stay counted across new codes until the last code expired.
  s.db.exec(
      "INSERT INTO reset_codes (email, code_hash, expires_at, attempts) VALUES (?, ?, ?, 0) "
      "ON CONFLICT(email) DO UPDATE SET code_hash = excluded.code_hash, expires_at = "
      "excluded.expires_at, attempts = CASE WHEN reset_codes.expires_at < ? THEN 0 ELSE "
      "reset_codes.attempts END",
      email, auth::sha256_hex(email + ":" + code), now + kResetCodeTtlMs, now);
  mail::send(s, "reset-code", email, "Your Orbisk password reset code",
             "Your Orbisk password reset code is " + code + ". It expires in 15 minutes.",
             {{"code", code}});
}

namespace {
// Checks the code against the stored hash; counts a wrong one.
void check_code(SharedState& s, const std::string& email, const std::string& code) {
  // The lock covers both the read and the attempt update, so parallel guesses each get counted.
  auto guard = s.db.lock();
  auto row =
      s.db.query("SELECT code_hash, expires_at, attempts FROM reset_codes WHERE email = ?", email);
  if (!row.next()) throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  const auto hash = row.text(0);
  const auto expires = row.integer(1);
  const auto attempts = row.integer(2);
  // Expired or spent codes are refused without counting another attempt.
  if (expires < auth::now_ms() || attempts >= kResetCodeAttempts) {
    throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  }
  // Wrong length or wrong digits both count. The fifth wrong guess brings attempts to 5, after
  // which even the right code is refused.
  if (code.size() != 6 || auth::sha256_hex(email + ":" + code) != hash) {
    s.db.exec("UPDATE reset_codes SET attempts = attempts + 1 WHERE email = ?", email);
    throw ApiError(400, "Invalid or expired code", {{"valid", false}});
  }
}
}  // namespace

void check_reset_code(SharedState& s, const std::string& client, const std::string& raw_email,
                      const std::string& raw_code) {
  const auto key = "reset-check:address:" + client;
  // Taken before the check; a wrong code throws past forgive, so only failures stay counted.
  s.limits.take(key, s.config.limits.reset_checks_per_address);
  check_code(s, lower(trim(raw_email)), trim(raw_code));
  s.limits.forgive(key);  // only wrong codes count
}

void reset_password(SharedState& s, const std::string& client, const std::string& raw_email,
                    const std::string& code, const std::string& new_password) {
  const auto email = lower(trim(raw_email));
  require_password_rules(new_password);
  // The code is checked and counted before the slow hash, so a wrong code costs no hashing.
  check_reset_code(s, client, email, code);
  const auto hash = auth::hash_password(new_password);
  auto guard = s.db.lock();
  check_code(s, email, trim(code));  // still valid after hashing (not used meanwhile)
  store::Transaction tx(s.db);
  // Every earlier session of the account ends with the old password.
  s.db.exec(
      "UPDATE users SET password_hash = ?, session_generation = session_generation + 1 WHERE email "
      "= ?",
      hash, email);
  // Removing the code makes it single-use.
  s.db.exec("DELETE FROM reset_codes WHERE email = ?", email);
  tx.commit();
  if (auto user_id = users::id_by_email(s, email)) {
    // Open sockets of the user are closed, since every token just lost its generation.
    s.hub.close_user("", *user_id, 4001, "Session invalidated");
  }
  log::line("auth", "password reset completed");
}

std::vector<std::string> password_problems(const std::string& password) {
  std::vector<std::string> out;
  if (password.size() < kPasswordMin) out.emplace_back("Password must be at least 6 characters");
  if (password.size() > kPasswordMax) out.emplace_back("Password must be at most 1024 characters");
  // Example: six spaces meet the length rule but are refused here.
  if (!password.empty() && trim(password).empty())
    out.emplace_back("Password cannot be only spaces");
  return out;
}

void change_password(SharedState& s, const std::string& client, const auth::Session& session,
                     const std::string& current_password, const std::string& new_password) {
  if (current_password.empty()) throw ApiError(400, "Current password is required");
  auto problems = password_problems(new_password);
  if (new_password == current_password)
    problems.emplace_back("New password must be different from your current password");
  if (!problems.empty()) {
    std::string text;
    // Problems are joined into one sentence string, each ending in a period, and also returned as
    // a list under "errors".
    for (const auto& p : problems) text += (text.empty() ? "" : " ") + p + ".";
    throw ApiError(400, text, {{"errors", problems}});
  }
  const auto email = users::email_of(s, session.user_id);
  // An empty e-mail means the user is gone, which is treated as an invalid session.
  if (email.empty()) throw ApiError(401, "Invalid session");
  // Guesses of the current password count like failed sign-ins of the account.
  const auto attempt = count_password_attempt(s, client, email);
  std::string hash;
  {
    auto guard = s.db.lock();
    auto row = s.db.query("SELECT password_hash FROM users WHERE id = ?", session.user_id);
    if (row.next()) hash = row.text(0);
  }
  // The delay applies only to a wrong answer, which slows repeated guessing on one connection.
  if (hash.empty() || !auth::verify_password(hash, current_password)) {
    std::this_thread::sleep_for(kWrongPasswordDelay);
    throw ApiError(400, "Current password is incorrect");
  }
  // The attempt is released only after the current password has verified.
  passed(s, attempt);
  // Hashed outside the lock, like every Argon2id step here.
  const auto new_hash = auth::hash_password(new_password);
  {
    auto guard = s.db.lock();
    store::Transaction tx(s.db);
    // A concurrent change may have won meanwhile: only the hash we checked is replaced.
    if (s.db.exec("UPDATE users SET password_hash = ?, session_generation = session_generation + "
                  "1 WHERE id = ? AND password_hash = ?",
                  new_hash, session.user_id, hash) != 1) {
      throw ApiError(409, "Your password was changed elsewhere meanwhile. Try again.");
    }
    // The new generation is read back so this request's own jti can be recorded as carried into
    // it. authenticate then keeps accepting this token while every other token of the user fails
    // the generation check.
    auto gen = s.db.query("SELECT session_generation FROM users WHERE id = ?", session.user_id);
    gen.next();
    // Drops the user's carried entries from earlier changes and expired entries of any user, so
    // only the new entry remains for this account.
    s.db.exec("DELETE FROM carried_sessions WHERE user_id = ? OR expires_at < ?", session.user_id,
              auth::now_seconds());
    s.db.exec(
        "INSERT INTO carried_sessions (jti, user_id, generation, expires_at) VALUES (?, ?, ?, ?)",
        session.jti, session.user_id, gen.integer(0), session.exp);
    tx.commit();
  }
  // Every socket of this user except those of the current jti is closed.
  s.hub.close_user_except(session.user_id, session.jti, 4001, "Session invalidated");
  // Sent only after the commit, so the mail reports a stored change.
  mail::send(s, "password-changed", email, "Your Orbisk password was changed",
             "The password of your Orbisk account was just changed, and every other signed-in "
             "session was signed out. If this was not you, reset your password now.",
             nlohmann::json::object());
  log::line("auth", "password changed for user " + session.user_id);
}

}  // namespace orbisk::domain::accounts
