#pragma once
// Who may do what in a workspace: one table of (action, actor's role, target's
// standing) → verdict. Every membership operation asks it before touching the
// database, so the rules live in one place:
//   - any member invites; owners and admins rename, manage invitations and
//     review access requests;
//   - only the owner changes roles and transfers ownership;
//   - admins remove members, but neither admins nor the owner;
//   - nobody removes the owner, and the last owner cannot leave.
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::domain::roles {

enum class Role : unsigned { member = 1, admin = 2, owner = 4 };

enum class Action {
  invite,
  rename_workspace,
  manage_invitations,
  review_access_requests,
  change_role,
  transfer_ownership,
  remove_member,
  leave,
};

// The target of an action as the rules see it: a role, or the owner who is
// the only one left. Actions without a target pass the actor's own standing.
enum class Standing : unsigned { member = 1, admin = 2, owner = 4, last_owner = 8 };

std::optional<Role> parse(std::string_view text);
const char* name(Role role);
Standing standing_of(Role role, bool only_owner);

struct Verdict {
  int status = 200;  // 200 allowed, else the HTTP status of the refusal
  const char* error = "";
  bool allowed() const { return status == 200; }
};

Verdict decide(Action action, Role actor, Standing target);
// Throws ApiError with the verdict's status and text when refused.
void require(Action action, Role actor, Standing target);
// For a role read from the database (an unknown text counts as "member").
void require(Action action, const std::string& actor, Standing target);
Role role_or_member(const std::string& text);

}  // namespace orbisk::domain::roles
