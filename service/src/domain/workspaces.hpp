#pragma once
// Workspaces and their members: creation, the user's list, details, renaming,
// roles, removal and leaving. Removal ends the member's access at once, over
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
struct Left {
  std::string token, next_org_id;
};
Left leave(SharedState& s, const std::string& user_id, const std::string& org_id);

}  // namespace orbisk::domain::workspaces
