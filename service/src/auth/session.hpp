#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.hpp"
#include "http/types.hpp"

namespace orbisk::auth {

struct Session {
  std::string user_id;
  std::string org_id;  // "" when the token names no workspace
  std::string jti;
  std::int64_t exp = 0;
};

// Why a token was refused (for the log only; clients see one 401 text).
enum class TokenProblem { none, malformed, expired, revoked, unknown_user };

// Full check of a bearer token: signature, expiry, revocation (logout,
// password reset or change; the session that changed the password carries
// over) and that the user still exists. Caller holds the db lock.
std::optional<Session> authenticate(SharedState& s, std::string_view token,
                                    TokenProblem* problem = nullptr);

// From the "Authorization: Bearer ..." header; throws ApiError 401 "Invalid session".
Session require_session(SharedState& s, const http::Request& request);
// A session bound to a workspace the user still belongs to; 403 otherwise.
Session require_workspace(SharedState& s, const http::Request& request);

// Signs a new token for the user (bound to the workspace when org_id is not empty).
std::string issue_token(SharedState& s, const std::string& user_id, const std::string& org_id);
void revoke(SharedState& s, const Session& session);

}  // namespace orbisk::auth
