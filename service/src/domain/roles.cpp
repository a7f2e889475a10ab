/*
 * Decides whether an actor's role may perform a membership action on a target of a given standing
 * by scanning one constant table of rules. Roles and standings are single-bit values, so each rule
 * holds its actors and targets as masks, and a match is two AND tests. decide returns the verdict
 * of the first matching rule, or a generic 403. require turns a refusal into an ApiError, and its
 * string overload first maps a stored role text through role_or_member.
 */
#include "domain/roles.hpp"

#include <array>

#include "http/types.hpp"

namespace orbisk::domain::roles {

namespace {

// The enumerators are distinct powers of two, so the value itself serves as the mask bit;
// Role::admin gives 2.
constexpr unsigned bit(Role r) { return static_cast<unsigned>(r); }
constexpr unsigned bit(Standing s) { return static_cast<unsigned>(s); }

constexpr unsigned kManagers = bit(Role::owner) | bit(Role::admin);
constexpr unsigned kNonOwners = bit(Role::admin) | bit(Role::member);
constexpr unsigned kEveryone = kManagers | bit(Role::member);
// last_owner has its own bit so that leave can refuse only the sole owner, while owner-target
// rules still cover both kinds of owner.
constexpr unsigned kOwners = bit(Standing::owner) | bit(Standing::last_owner);
constexpr unsigned kRanks = bit(Standing::admin) | bit(Standing::member);
constexpr unsigned kAnyTarget = kOwners | kRanks;

struct Rule {
  Action action;
  unsigned actors;
  unsigned targets;
  Verdict verdict;
};

// A default Verdict has status 200, which allowed() reads as permission.
constexpr Verdict kAllowed{};

// First matching row wins; an action with no matching row is refused.
constexpr std::array kRules = {
    Rule{Action::invite, kEveryone, kAnyTarget, kAllowed},

    Rule{Action::rename_workspace, kManagers, kAnyTarget, kAllowed},
    Rule{Action::rename_workspace,
         bit(Role::member),
         kAnyTarget,
         {403, "Only workspace owners and admins can rename the workspace."}},

    Rule{Action::manage_invitations, kManagers, kAnyTarget, kAllowed},
    Rule{Action::manage_invitations,
         bit(Role::member),
         kAnyTarget,
         {403, "Only workspace owners and admins can manage invitations."}},

    Rule{Action::review_access_requests, kManagers, kAnyTarget, kAllowed},
    Rule{Action::review_access_requests,
         bit(Role::member),
         kAnyTarget,
         {403, "Only workspace owners and admins can review access requests."}},

    Rule{Action::change_role,
         kNonOwners,
         kAnyTarget,
         {403, "Only the workspace owner can change roles."}},
    Rule{Action::change_role,
         bit(Role::owner),
         kOwners,
         {409, "The owner's role changes only by transferring ownership."}},
    Rule{Action::change_role, bit(Role::owner), kRanks, kAllowed},

    Rule{Action::transfer_ownership,
         kNonOwners,
         kAnyTarget,
         {403, "Only the workspace owner can transfer ownership."}},
    Rule{Action::transfer_ownership,
         bit(Role::owner),
         kOwners,
         {409, "This member already owns the workspace."}},
    Rule{Action::transfer_ownership, bit(Role::owner), kRanks, kAllowed},

    Rule{Action::remove_member,
         bit(Role::member),
         kAnyTarget,
         {403, "Only workspace owners and admins can remove members."}},
    Rule{
        Action::remove_member, kManagers, kOwners, {409, "The workspace owner cannot be removed."}},
    Rule{Action::remove_member,
         bit(Role::admin),
         bit(Standing::admin),
         {403, "Only the workspace owner can remove an admin."}},
    Rule{Action::remove_member, kManagers, kRanks, kAllowed},

    Rule{Action::leave,
         kEveryone,
         bit(Standing::last_owner),
         {409,
          "You are the last owner of this workspace. Transfer ownership before you can leave."}},
    Rule{Action::leave, kEveryone, kAnyTarget, kAllowed},
};

}  // namespace

std::optional<Role> parse(std::string_view text) {
  if (text == "owner") return Role::owner;
  if (text == "admin") return Role::admin;
  if (text == "member") return Role::member;
  return std::nullopt;
}

const char* name(Role role) {
  switch (role) {
    case Role::owner:
      return "owner";
    case Role::admin:
      return "admin";
    default:
      return "member";
  }
}

// Unknown or empty role text yields the lowest role, member.
Role role_or_member(const std::string& text) { return parse(text).value_or(Role::member); }

// only_owner separates the sole owner, whom leave refuses with 409, from an owner who has
// co-owners.
Standing standing_of(Role role, bool only_owner) {
  switch (role) {
    case Role::owner:
      return only_owner ? Standing::last_owner : Standing::owner;
    case Role::admin:
      return Standing::admin;
    default:
      return Standing::member;
  }
}

// Rows are tried in table order, so a refusal listed before an allowing row takes precedence. Take
// an admin removing an admin: it skips the member-only row and the owners row (the target is not
// in kOwners) and stops at the admin-on-admin row, giving 403. The owner removing the same admin
// reaches the last remove_member row and is allowed.
Verdict decide(Action action, Role actor, Standing target) {
  for (const auto& rule : kRules) {
    if (rule.action == action && (rule.actors & bit(actor)) != 0 &&
        (rule.targets & bit(target)) != 0) {
      return rule.verdict;
    }
  }
  // Any combination the table does not list ends here with the generic refusal.
  return {403, "You do not have permission to do that in this workspace."};
}

void require(Action action, Role actor, Standing target) {
  const auto verdict = decide(action, actor, target);
  if (!verdict.allowed()) throw http::ApiError(verdict.status, verdict.error);
}

void require(Action action, const std::string& actor, Standing target) {
  require(action, role_or_member(actor), target);
}

}  // namespace orbisk::domain::roles
