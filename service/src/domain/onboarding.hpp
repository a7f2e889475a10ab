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

// Counts a sign-up (or an access request) for the e-mail address and for the
// client address; past either hourly limit (settings `--limit signup-email`,
// `signup-address`, `access-request-email`, `access-request-address`) it throws
// 429 with Retry-After and a sentence naming what was limited.
void limit_signup(SharedState& s, const std::string& email, const std::string& client);
void limit_access_request(SharedState& s, const std::string& email, const std::string& client);

}  // namespace orbisk::domain::onboarding
