#pragma once
// User records: creation, the profile record the clients read, names and
// their change by the user.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"

namespace orbisk::domain::users {

using nlohmann::json;

// Inserts the user (e-mail stored trimmed and in lower case); caller holds the db lock.
std::string create(SharedState& s, const std::string& email, const std::string& password_hash,
                   const std::string& first, const std::string& last, const std::string& timezone);
// {id, email, first_name, last_name, ...} or null when there is no such user.
json record(SharedState& s, const std::string& user_id);
// "First Last", else the e-mail, else "Unknown User".
std::string display_name(SharedState& s, const std::string& user_id);
std::optional<std::string> id_by_email(SharedState& s, const std::string& email);
std::string email_of(SharedState& s, const std::string& user_id);
void touch_last_seen(SharedState& s, const std::string& user_id);
// The profile of `user_id` as `viewer_id` may see it: themselves or someone
// sharing a workspace with them; 404 otherwise.
json profile_for(SharedState& s, const std::string& viewer_id, const std::string& user_id);
// Sets the user's own first and last name (trimmed; each required, at most
// 100 characters) and answers the new record.
json update_names(SharedState& s, const std::string& user_id, const std::string& first,
                  const std::string& last);

}  // namespace orbisk::domain::users
