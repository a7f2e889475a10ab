#pragma once
// Workspaces and their members: creation, the user's list, details, renaming,
// roles, removal, ownership transfer and leaving. Every check of who may do
// what goes through domain/roles. Removal ends the member's access at once, over
// the socket too.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"

namespace orbisk::domain::workspaces {

using nlohmann::json;

std::optional<std::string> role_of(SharedState& s, const std::string& org_id,
                                   const std::string& user_id);
// The user's role; 404 when the workspace does not exist, 403 when not a member.
std::string require_member(SharedState& s, const std::string& org_id, const std::string& user_id);
bool name_taken(SharedState& s, const std::string& name);
// The oldest workspace the user still belongs to ("" for none).
std::string first_of(SharedState& s, const std::string& user_id);
// The workspace a plain sign-in opens: the only one, else "" (the client asks).
std::string only_one_of(SharedState& s, const std::string& user_id);

// Inserts the workspace with its creator as owner and its #general; caller
// holds the db lock inside a transaction.
std::string insert(SharedState& s, const std::string& name, const std::string& creator_id,
                   const std::string& team_size, const std::string& timezone);
// Adds the user to the workspace and to its public channels (caller holds the lock).
void add_member(SharedState& s, const std::string& org_id, const std::string& user_id,
                const std::string& role);

struct Created {
  std::string org_id, name, token;
};
Created create(SharedState& s, const std::string& user_id, const std::string& name,
               const std::string& team_size, const std::string& timezone);
// {orgs: [...], repairNeededOrganizations: []}
json list_for(SharedState& s, const std::string& user_id);
json details(SharedState& s, const std::string& user_id, const std::string& org_id);
json rename(SharedState& s, const std::string& user_id, const std::string& org_id,
            const std::string& name);
json members(SharedState& s, const std::string& user_id, const std::string& org_id);
void remove_member(SharedState& s, const std::string& user_id, const std::string& org_id,
                   const std::string& target_id);
void change_role(SharedState& s, const std::string& user_id, const std::string& org_id,
                 const std::string& target_id, const std::string& new_role);
// The owner hands the workspace to another member and becomes an admin.
void transfer_ownership(SharedState& s, const std::string& user_id, const std::string& org_id,
                        const std::string& target_id);
// Tells every member of the workspace that `user_id`'s membership changed
// (joined, left, removed, new role), each with their own current role, so
// their member lists and workspace lists reload.
void announce_membership(SharedState& s, const std::string& org_id, const std::string& user_id);
struct Left {
  std::string token, next_org_id;
};
Left leave(SharedState& s, const std::string& user_id, const std::string& org_id);

}  // namespace orbisk::domain::workspaces
