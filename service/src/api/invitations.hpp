#pragma once
// Invitation lookups shared by sign-up, sign-in and the invitation endpoints.
#include <cstdint>
#include <optional>
#include <string>

#include "api/common.hpp"

namespace orbisk::api {

struct Invitation {
  std::string id, token, org_id, org_name, inviter_id, inviter_name, email, status;
  std::int64_t created_at = 0, expires_at = 0;
  std::optional<std::int64_t> accepted_at;
  std::optional<std::string> replacement_token;
  // "" when it can be accepted now, else a reason code of the invitation check.
  std::string reason;
};

std::optional<Invitation> find_invitation(Services& s, const std::string& token);
// The user-facing text of a reason code, as the sign-in screen shows it.
std::string invitation_reason_text(const std::string& reason);
// Makes the user a member (when not one yet) and marks the invitation accepted.
void accept_invitation(Services& s, const Invitation& inv, const std::string& user_id);
// Creates an invitation (replacing an older pending one for the same address) and mails it.
std::string create_invitation(Services& s, const std::string& org_id, const std::string& inviter_id,
                              const std::string& email);

}  // namespace orbisk::api
