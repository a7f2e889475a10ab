#pragma once
// Workspace invitations: lookup and the reasons one cannot be used, sending,
// accepting, the signed-in user's pending list and re-sending to an address;
// for a workspace's owners and admins: its invitations (list, revoke, resend)
// and the access requests people sent it (approve, deny).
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

// The workspace's invitations for its owners and admins, newest first:
// {id, invitee_email, status, isExpired, remainingDays, ...}.
json list_for_workspace(SharedState& s, const std::string& user_id, const std::string& org_id);
// Revokes a pending invitation of a workspace the user manages. One that was
// accepted meanwhile answers 409 (the person is a member now).
void revoke(SharedState& s, const std::string& user_id, const std::string& invitation_id);
// Mails a fresh link for a pending (or expired) invitation; the old link stops
// working. Answers the address it went to.
std::string resend(SharedState& s, const std::string& user_id, const std::string& invitation_id);

// Access requests of a workspace for its owners and admins:
// {id, requester_email, updated_at (Unix seconds), ...}, pending ones only.
json access_requests(SharedState& s, const std::string& user_id, const std::string& org_id);
struct Review {
  std::string message, warning;
};
// Approving invites the requester; denying closes the request.
Review approve_access(SharedState& s, const std::string& user_id, const std::string& org_id,
                      const std::string& request_id);
Review deny_access(SharedState& s, const std::string& user_id, const std::string& org_id,
                   const std::string& request_id);

}  // namespace orbisk::domain::invitations
