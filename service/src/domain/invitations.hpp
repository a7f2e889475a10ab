#pragma once
// Workspace invitations: lookup and the reasons one cannot be used, sending,
// accepting, the signed-in user's pending list and re-sending to an address.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::invitations {

using nlohmann::json;

struct Invitation {
  std::string id, token, org_id, org_name, inviter_id, inviter_name, email, status;
  std::int64_t created_at = 0, expires_at = 0;
  std::optional<std::int64_t> accepted_at;
  std::optional<std::string> replacement_token;
  // "" when it can be accepted now, else a reason code of the invitation check.
  std::string reason;
};

std::optional<Invitation> find(SharedState& s, const std::string& token);
// The user-facing text of a reason code, as the sign-in screen shows it.
std::string reason_text(const std::string& reason);
// Makes the user a member (when not one yet) and marks the invitation accepted
// (caller holds the db lock inside a transaction).
void accept_for(SharedState& s, const Invitation& inv, const std::string& user_id);
// Checks that `user_id` (with `email`) may use the invitation and accepts it
// unless a member already used it; answers the workspace id. The refusals'
// wording follows the way the invitation came: with a sign-in or accepted
// while signed in.
enum class Via { sign_in, accept };
std::string use(SharedState& s, const std::string& token, const std::string& user_id,
                const std::string& email, Via via);

// The check of an invitation link: {valid, organizationName, ...}; nothing when unknown.
std::optional<json> validate(SharedState& s, const std::string& token);
struct SendResult {
  int sent = 0;
  json results = json::array(), failed = json::array();
};
SendResult send(SharedState& s, const auth::Session& session, const std::string& org_id,
                const json& emails);
json pending_for(SharedState& s, const std::string& user_id);
// Re-sends every active invitation of the address (each gets a newer link).
void resend_to(SharedState& s, const std::string& email);

}  // namespace orbisk::domain::invitations
