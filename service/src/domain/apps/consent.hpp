#pragma once
// Consent states: the record behind the `state` value of a connection in
// progress. A state belongs to one user, one workspace and one provider,
// holds the checked return address, expires after ten minutes and is used
// once. Only its hash is stored: the value itself is a bearer secret.
#include <cstdint>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/apps/providers.hpp"

namespace orbisk::domain::apps::consent {

constexpr std::int64_t kLifetimeMs = 10 * 60 * 1000;
constexpr std::int64_t kMaxWrongGrants = 5;

// True when the address may receive the browser after consent: an absolute
// http(s) address without credentials or fragment whose origin is one the
// service allows (the app's own origins), or the desktop link
// "orbisk://apps/return" (with a query at most).
bool allowed_return(const Config& config, const std::string& url);

struct Started {
  std::string state;
  std::int64_t expires_at = 0;
};
// 400 when the return address is not allowed.
Started start(SharedState& s, const auth::Session& session, const Provider& provider,
              const std::string& return_url);

// What the consent page needs of a pending state (no session: the page runs in
// the user's browser). Throws ApiError for unknown, used or expired states.
struct Pending {
  std::string user_id, org_id, return_url;
};
Pending pending(SharedState& s, const Provider& provider, const std::string& state);
// The consent page issued `grant` (code, installation id or token) for the
// state from the named provider account; an earlier grant is replaced.
void record_grant(SharedState& s, const std::string& state, const std::string& account_id,
                  const std::string& grant);

// Checks the state for this session and provider and the grant against the one
// issued; on success marks the state used and answers the provider account.
// Errors: 400 unknown or wrong grant, 403 foreign, 409 used, 410 expired.
std::string redeem(SharedState& s, const auth::Session& session, const Provider& provider,
                   const std::string& state, const std::string& grant);

}  // namespace orbisk::domain::apps::consent
