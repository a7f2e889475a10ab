#pragma once
// Accounts and sessions: sign-up (with a new workspace or an invitation),
// sign-in, workspace switch, sign-out, the e-mail preflight of the sign-in
// screen, password recovery by a mailed code and the signed-in password change.
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::accounts {

struct Grant {
  std::string token, user_id, org_id;
};

struct SignUp {
  std::string email, password, first_name, last_name, timezone = "UTC";
  std::string invitation_token, org_name, team_size;
};
struct SignedUp {
  Grant grant;
  std::string org_name;
};
SignedUp sign_up(SharedState& s, const SignUp& input);
// 401 "Invalid credentials" for an unknown account or a wrong password; 429
// once the account or the client address (`client`) failed too often.
Grant sign_in(SharedState& s, const std::string& client, const std::string& email,
              const std::string& password);
Grant sign_in_with_invitation(SharedState& s, const std::string& client, const std::string& email,
                              const std::string& password, const std::string& invitation_token);
// A new token bound to the workspace (403 when not a member).
std::string switch_workspace(SharedState& s, const auth::Session& session,
                             const std::string& org_id);
// Revokes the token and closes its sockets with 4001.
void sign_out(SharedState& s, const auth::Session& session);

struct Preflight {
  std::string next, message;
};
// Which way the sign-in screen goes for this address: account, invitation or
// sign-up. Telling whether an account exists is part of the sign-in design, so
// it is rate-limited per client address rather than hidden.
Preflight email_preflight(SharedState& s, const std::string& client, const std::string& email);

// Mails a fresh reset code when the account exists (the answer never tells).
// Mails per address and requests per client are limited (429); a code whose
// attempts are used up stays in force until it expires (429, no new code).
void request_password_reset(SharedState& s, const std::string& client, const std::string& email);
// Checks a reset code, counting the attempt (five per code, kept when a new
// code is requested); 400 "Invalid or expired code" otherwise.
void check_reset_code(SharedState& s, const std::string& client, const std::string& email,
                      const std::string& code);
// The rules a new password must meet; answers the text of each one it fails.
std::vector<std::string> password_problems(const std::string& password);

// Changes the signed-in user's password: the current one must match (a wrong
// one waits a moment and counts toward the sign-in attempt limits), the new
// one must meet every rule (400 naming each failed rule). Every other session
// of the user ends (sockets closed with 4001); this one stays valid.
void change_password(SharedState& s, const std::string& client, const auth::Session& session,
                     const std::string& current_password, const std::string& new_password);

// Sets the new password, ends every earlier session and uses the code up.
void reset_password(SharedState& s, const std::string& client, const std::string& email,
                    const std::string& code, const std::string& new_password);

}  // namespace orbisk::domain::accounts
