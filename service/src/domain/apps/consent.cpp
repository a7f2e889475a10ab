/*
 * Guards the browser round trip that connects an app provider. start issues a random state,
 * pending checks it when the provider calls back, record_grant attaches the provider's grant and
 * account, and redeem lets the same signed-in user in the same workspace take that account once.
 * Only SHA-256 digests of the state and the grant are stored, so each lookup hashes the value it
 * is given. Each step takes the db lock itself.
 */
#include "domain/apps/consent.hpp"

#include <sodium.h>

#include <boost/url/parse.hpp>

#include "auth/crypto.hpp"
#include "http/cors.hpp"
#include "http/types.hpp"

namespace orbisk::domain::apps::consent {

using http::ApiError;

namespace {

constexpr const char* kUnknown =
    "This connection request is not known. Start the connection again.";
constexpr const char* kForeign =
    "This connection request belongs to another user or workspace. Start the connection again.";
constexpr const char* kUsed =
    "This connection request was already used. Start the connection again.";
constexpr const char* kExpired = "This connection request has expired. Start the connection again.";

std::string digest(const std::string& value) { return auth::sha256_hex(value); }

// sodium_memcmp takes the same time wherever the bytes differ; both sides here are hex digests of
// equal length.
bool same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Record {
  std::string user_id, org_id, provider, return_url;
  std::int64_t expires_at = 0;
  bool used = false;
  std::optional<std::string> grant_hash, account;
};

// An empty state is refused before any query.
std::optional<Record> find(SharedState& s, const std::string& state) {
  if (state.empty()) return std::nullopt;
  auto row = s.db.query(
      "SELECT user_id, org_id, provider, return_url, expires_at, used_at, grant_hash, "
      "grant_account FROM app_consent_states WHERE state_hash = ?",
      digest(state));
  if (!row.next()) return std::nullopt;
  return Record{row.text(0),    row.text(1),     row.text(2),     row.text(3),
                row.integer(4), !row.is_null(5), row.opt_text(6), row.opt_text(7)};
}

}  // namespace

bool allowed_return(const Config& config, const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  const auto& u = *parsed;
  const auto scheme = u.scheme();
  if (scheme != "http" && scheme != "https" && scheme != "orbisk") return false;
  if (!u.has_authority() || u.has_userinfo() || u.encoded_host().empty() || u.has_fragment())
    return false;
  // The desktop window takes exactly one link back from the browser.
  if (scheme == "orbisk")
    return u.encoded_host_and_port() == "apps" && u.encoded_path() == "/return";
  // For http and https only the origin (scheme, host and port) is judged, by the same CORS policy
  // as the UI port; path and query may be anything.
  const std::string origin = std::string(scheme) + "://" + std::string(u.encoded_host_and_port());
  return http::CorsPolicy(config, config.ui_port).allowed(origin);
}

Started start(SharedState& s, const auth::Session& session, const Provider& provider,
              const std::string& return_url) {
  if (!allowed_return(s.config, return_url))
    throw ApiError(400, "The return address must be an address of the Orbisk app.");
  // Only the caller gets the plain state; the table keeps its digest.
  Started out{auth::random_token(32), auth::now_ms() + kLifetimeMs};
  auto guard = s.db.lock();
  // Old states are of no use to anyone; drop them as new ones come.
  s.db.exec("DELETE FROM app_consent_states WHERE expires_at < ?", auth::now_ms() - kLifetimeMs);
  s.db.exec(
      "INSERT INTO app_consent_states (state_hash, user_id, org_id, provider, return_url, "
      "created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      digest(out.state), session.user_id, session.org_id, provider.id, return_url, auth::now_ms(),
      out.expires_at);
  return out;
}

Pending pending(SharedState& s, const Provider& provider, const std::string& state) {
  auto guard = s.db.lock();
  const auto record = find(s, state);
  // A state issued for another provider is reported as unknown, not as foreign.
  if (!record || record->provider != provider.id) throw ApiError(400, kUnknown);
  if (record->used) throw ApiError(409, kUsed);
  if (record->expires_at <= auth::now_ms()) throw ApiError(410, kExpired);
  return {record->user_id, record->org_id, record->return_url};
}

void record_grant(SharedState& s, const std::string& state, const std::string& account_id,
                  const std::string& grant) {
  auto guard = s.db.lock();
  // A new grant replaces any earlier one and resets the wrong-guess count; a state already used is
  // left alone.
  s.db.exec(
      "UPDATE app_consent_states SET grant_hash = ?, grant_account = ?, wrong_grants = 0 "
      "WHERE state_hash = ? AND used_at IS NULL",
      digest(grant), account_id, digest(state));
}

std::string redeem(SharedState& s, const auth::Session& session, const Provider& provider,
                   const std::string& state, const std::string& grant) {
  auto guard = s.db.lock();
  const auto record = find(s, state);
  if (!record) throw ApiError(400, kUnknown);
  if (record->user_id != session.user_id || record->org_id != session.org_id ||
      record->provider != provider.id) {
    throw ApiError(403, kForeign);
  }
  if (record->used) throw ApiError(409, kUsed);
  if (record->expires_at <= auth::now_ms()) throw ApiError(410, kExpired);
  // A missing grant, when record_grant never ran, counts as a wrong guess too.
  if (!record->grant_hash || !record->account || !same(*record->grant_hash, digest(grant))) {
    // Guessing a grant ends the state after a few tries.
    s.db.exec(
        "UPDATE app_consent_states SET wrong_grants = wrong_grants + 1, "
        "expires_at = CASE WHEN wrong_grants + 1 >= ? THEN 0 ELSE expires_at END "
        "WHERE state_hash = ?",
        kMaxWrongGrants, digest(state));
    throw ApiError(
        400, "The " + provider.name + " authorisation is not valid. Start the connection again.");
  }
  // Single use: only the first of two racing redemptions changes the row.
  if (s.db.exec(
          "UPDATE app_consent_states SET used_at = ? WHERE state_hash = ? AND used_at IS NULL",
          auth::now_ms(), digest(state)) != 1) {
    throw ApiError(409, kUsed);
  }
  return *record->account;
}

}  // namespace orbisk::domain::apps::consent
