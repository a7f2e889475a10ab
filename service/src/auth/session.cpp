/*
 * Turns bearer tokens into sessions by adding database checks on top of verify_token: expiry, the
 * revocation list, that the user exists, and the session generation. issue_token stamps the user's
 * current session_generation into each new token, so raising that column ends all older tokens.
 * The only exception is a jti recorded in carried_sessions for the new generation. require_session
 * reads the Authorization header and require_workspace also requires a workspace membership.
 * revoke records a jti until its expiry.
 */
#include "auth/session.hpp"

namespace orbisk::auth {

std::optional<Session> authenticate(SharedState& s, std::string_view token, TokenProblem* problem) {
  // The reason goes to the optional out-parameter; a null pointer means the caller does not need
  // it.
  auto fail = [&](TokenProblem p) -> std::optional<Session> {
    if (problem) *problem = p;
    return std::nullopt;
  };
  const auto claims = verify_token(token, s.secret);
  if (!claims) return fail(TokenProblem::malformed);
  // A token whose exp equals the current second is already refused.
  if (claims->exp <= now_seconds()) return fail(TokenProblem::expired);
  auto guard = s.db.lock();
  if (s.db.query("SELECT 1 FROM revoked_tokens WHERE jti = ?", claims->jti).next()) {
    return fail(TokenProblem::revoked);
  }
  auto user = s.db.query("SELECT session_generation FROM users WHERE id = ?", claims->sub);
  if (!user.next()) return fail(TokenProblem::unknown_user);
  // A different generation means the password was reset or changed after signing. Example: token
  // gen 3, user gen 4 passes only if carried_sessions holds this jti, this user and generation 4.
  if (claims->gen != user.integer(0) &&
      !s.db.query("SELECT 1 FROM carried_sessions WHERE jti = ? AND user_id = ? AND generation = ?",
                  claims->jti, claims->sub, user.integer(0))
           .next()) {
    return fail(TokenProblem::revoked);
  }
  // Set on success too, so a caller reusing the variable never sees a stale reason.
  if (problem) *problem = TokenProblem::none;
  return Session{claims->sub, claims->org_id, claims->jti, claims->exp};
}

Session require_session(SharedState& s, const http::Request& request) {
  const auto header = request.header("authorization");
  constexpr std::string_view prefix = "Bearer ";
  // Something must follow "Bearer ", and the prefix is matched case-sensitively.
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
    throw http::ApiError(401, "Authentication required");
  }
  auto session = authenticate(s, std::string_view(header).substr(prefix.size()));
  // Every refusal reason yields the same client text.
  if (!session) throw http::ApiError(401, "Invalid session");
  return *session;
}

Session require_workspace(SharedState& s, const http::Request& request) {
  // The session's checks and the membership's read from one snapshot.
  auto guard = s.db.lock();
  // The snapshot makes the token checks and the membership read see one database state, so a
  // membership removed in between cannot be missed.
  store::ReadSnapshot snapshot(s.db);
  auto session = require_session(s, request);
  // A valid token without a workspace is a 403, not a 401.
  if (session.org_id.empty()) throw http::ApiError(403, "No workspace selected");
  if (!s.db.query("SELECT 1 FROM memberships WHERE org_id = ? AND user_id = ?", session.org_id,
                  session.user_id)
           .next()) {
    throw http::ApiError(403, "You no longer have access to this workspace");
  }
  return session;
}

std::string issue_token(SharedState& s, const std::string& user_id, const std::string& org_id) {
  Claims c;
  c.sub = user_id;
  c.org_id = org_id;
  c.iat = now_seconds();
  // Example: a TTL of 3600 and iat 1000 give exp 4600.
  c.exp = c.iat + s.config.token_ttl_seconds;
  c.jti = random_token(16);
  auto guard = s.db.lock();
  // An unknown user leaves gen at 0; authenticate then refuses such a token as unknown_user
  // anyway.
  if (auto row = s.db.query("SELECT session_generation FROM users WHERE id = ?", user_id);
      row.next()) {
    c.gen = row.integer(0);
  }
  return sign_token(c, s.secret);
}

void revoke(SharedState& s, const Session& session) {
  auto guard = s.db.lock();
  // INSERT OR IGNORE makes revoking the same token twice harmless.
  s.db.exec("INSERT OR IGNORE INTO revoked_tokens (jti, expires_at) VALUES (?, ?)", session.jti,
            session.exp);
  // Expired entries are no longer needed: the expiry check refuses those tokens anyway.
  s.db.exec("DELETE FROM revoked_tokens WHERE expires_at < ?", now_seconds() - 60);
}

}  // namespace orbisk::auth
