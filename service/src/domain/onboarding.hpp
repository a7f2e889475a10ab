#pragma once
// Getting a person into a first workspace: the workspace-name preflight of the
// create form, access requests to a workspace's admins, the invitation check
// against the signed-in account, the sign-up questionnaire's answers, and the
// hourly limits on sign-ups and access requests.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::onboarding {

using nlohmann::json;

// {valid, available, slug, message, error?, suggestions: [{name, slug}]} for a name as typed.
json name_preflight(SharedState& s, const std::string& name);

// Records the request and mails every owner and admin of the workspace named by
// `identifier` (its name, slug or web address). The answer is the same whether
// or not the workspace exists, so it never tells which workspaces there are.
std::string request_access(SharedState& s, const std::string& email, const std::string& identifier);

// The invitation check of a link opened while signed in: like the public check,
// with `alreadyMember` about the signed-in user; nothing when unknown.
json validate_for(SharedState& s, const auth::Session& session, const std::string& token);

struct Answers {
  std::string primary_use_case, role_in_company, referral_source;
};
// Keeps the questionnaire's answers of a new account (unknown options are dropped).
void save_answers(SharedState& s, const std::string& user_id, const Answers& answers);

// Counts an attempt of `kind` ("signup" or "access-request") for the address;
// past the hourly limit the attempt is not counted and the answer is the
// number of seconds until the oldest counted one leaves the hour.
std::optional<int> over_limit(SharedState& s, const std::string& kind, const std::string& email);

// Hourly limits, from ORBISK_SIGNUP_LIMIT_PER_HOUR and ORBISK_ACCESS_REQUEST_LIMIT_PER_HOUR.
int hourly_limit(const std::string& kind);

}  // namespace orbisk::domain::onboarding
