/*
 * Brings a person into a first workspace: it checks a proposed workspace name against the orgs
 * table and offers free alternatives, records an access request and mails the workspace's owners
 * and admins, re-checks an invitation for the signed-in user, stores questionnaire answers, and
 * charges the sign-up and access-request rate limits. Functions that query directly take the db
 * lock first. slug_free takes the lock for its own single query, so name_preflight locks once for
 * each slug it probes. request_access gives the same sentence on every path, and save_answers
 * checks answers against fixed option lists by position.
 */
#include "domain/onboarding.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "app/log.hpp"
#include "auth/crypto.hpp"
#include "domain/invitations.hpp"
#include "domain/limits.hpp"
#include "domain/mail.hpp"
#include "domain/text.hpp"
#include "domain/workspaces.hpp"
#include "store/database.hpp"

namespace orbisk::domain::onboarding {
namespace {

// The one reply request_access gives on every path, whether the workspace was found, the person is
// already a member or the request is new, so the reply never shows which workspaces exist.
constexpr const char* kAccessRequested =
    "If that workspace exists, its admins will receive your request shortly.";

// Unicode code points of UTF-8 text (continuation bytes are not counted).
std::size_t code_points(const std::string& text) {
  // Counts every byte whose top two bits are not 10, that is, ASCII and lead bytes; "Café" is 5
  // bytes (é is C3 A9) but 4 code points, since A9 & 0xC0 == 0x80.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// True when no org row has the slug; it locks for this one query, so each probe in suggestions_for
// locks again.
bool slug_free(SharedState& s, const std::string& slug) {
  auto guard = s.db.lock();
  return !s.db.query("SELECT 1 FROM orgs WHERE slug = ?", slug).next();
}

// Tries "<name> Team", "<name> HQ", then "<name> 2" to "<name> 9" in that order, and keeps the
// first three whose text is at most 50 code points and whose slug is non-empty and free; the list
// is shorter, or empty, when the candidates run out.
json suggestions_for(SharedState& s, const std::string& name) {
  json list = json::array();
  std::vector<std::string> candidates = {name + " Team", name + " HQ"};
  for (int n = 2; n <= 9; ++n) candidates.push_back(name + " " + std::to_string(n));
  for (const auto& candidate : candidates) {
    // Stops querying the database as soon as three are found.
    if (list.size() == 3) break;
    const auto slug = slugify(candidate);
    if (code_points(candidate) > 50 || slug.empty() || !slug_free(s, slug)) continue;
    list.push_back({{"name", candidate}, {"slug", slug}});
  }
  return list;
}

// The slug an access request names: a web address's last path part, else the text itself.
std::string identifier_slug(std::string identifier) {
  if (const auto scheme = identifier.find("://"); scheme != std::string::npos)
    identifier = identifier.substr(scheme + 3);
  // Trailing slashes and question marks are dropped first, so rfind finds the last real path part
  // and not an empty one.
  while (!identifier.empty() && (identifier.back() == '/' || identifier.back() == '?'))
    identifier.pop_back();
  if (const auto slash = identifier.rfind('/'); slash != std::string::npos)
    identifier = identifier.substr(slash + 1);
  return slugify(identifier);
}

// Fixed lists indexed by question: 0 primary use case, 1 role in company, 2 referral source;
// save_answers depends on this order.
const std::array<std::vector<std::string>, 3>& answer_options() {
  static const std::array<std::vector<std::string>, 3> options = {{
      {"Engineering", "Product", "Support", "Marketing", "HR", "Other"},
      {"Developer", "Designer", "Manager", "Executive", "Other"},
      {"Google", "Twitter/X", "Friend/Colleague", "Other"},
  }};
  return options;
}

std::string known_or_empty(const std::string& value, const std::vector<std::string>& options) {
  // Exact, case-sensitive match; any other value becomes an empty string, so an unknown answer is
  // stored blank.
  return std::find(options.begin(), options.end(), value) != options.end() ? value : std::string();
}

}  // namespace

// Trims the name and measures it in code points, so lengths 2 through 50 pass. A taken slug gives
// valid but unavailable, with up to three suggestions built from the trimmed name. Only a refusal
// carries the error field.
json name_preflight(SharedState& s, const std::string& name) {
  const auto trimmed = trim(name);
  const auto length = code_points(trimmed);
  const auto slug = slugify(trimmed);
  // A refusal repeats its text under both message and error, and still reports the computed slug.
  auto refuse = [&](const std::string& text) {
    return json{{"valid", false},  {"available", false}, {"slug", slug},
                {"message", text}, {"error", text},      {"suggestions", json::array()}};
  };
  if (length < 2) return refuse("Organization name must be at least 2 characters");
  if (length > 50) return refuse("Organization name must be less than 50 characters");
  if (!slug_free(s, slug)) {
    return {{"valid", true},
            {"available", false},
            {"slug", slug},
            {"message", "A workspace with this name already exists."},
            {"suggestions", suggestions_for(s, trimmed)}};
  }
  return {{"valid", true},
          {"available", true},
          {"slug", slug},
          {"message", "Workspace URL is available"},
          {"suggestions", json::array()}};
}

std::string request_access(SharedState& s, const std::string& email,
                           const std::string& identifier) {
  // The slug comes from the identifier's last path part. The query also compares the whole
  // identifier, trimmed and lowercased, with each org's trimmed, lowercased name, so a typed name
  // matches even when its slug differs.
  const auto slug = identifier_slug(trim(identifier));
  auto guard = s.db.lock();
  std::string org_id, org_name;
  // Only the first row returned is used.
  if (auto row = s.db.query("SELECT id, name FROM orgs WHERE slug = ? OR lower(trim(name)) = ?",
                            slug, lower(trim(identifier)));
      row.next()) {
    org_id = row.text(0);
    org_name = row.text(1);
  }
  if (org_id.empty()) return kAccessRequested;
  // An account that already belongs to the workspace gets no request; an email with no account
  // goes on to the next check.
  if (auto u = s.db.query("SELECT id FROM users WHERE email = ?", email); u.next()) {
    if (workspaces::role_of(s, org_id, u.text(0))) return kAccessRequested;  // already a member
  }
  // Keeps at most one pending request per workspace and email; a repeat returns before it inserts
  // or mails again.
  if (s.db.query("SELECT 1 FROM access_requests WHERE org_id = ? AND email = ? AND status = "
                 "'pending'",
                 org_id, email)
          .next()) {
    return kAccessRequested;  // the admins were told already
  }
  const auto id = auth::random_uuid();
  std::vector<std::string> admins;
  {
    // The insert and the admin lookup share one transaction; mails go out only after the commit,
    // outside it.
    store::Transaction tx(s.db);
    s.db.exec(
        "INSERT INTO access_requests (id, org_id, email, status, created_at) VALUES (?, ?, ?, "
        "'pending', ?)",
        id, org_id, email, auth::now_ms());
    // Owners and admins in order of joining; each one is mailed, and if there are none the request
    // is stored but nobody is mailed.
    auto row = s.db.query(
        "SELECT u.email FROM memberships m JOIN users u ON u.id = m.user_id "
        "WHERE m.org_id = ? AND m.role IN ('owner', 'admin') ORDER BY m.joined_at",
        org_id);
    while (row.next()) admins.push_back(row.text(0));
    tx.commit();
  }
  for (const auto& admin : admins) {
    mail::send(
        s, "access-request", admin, email + " asked to join " + org_name + " on Orbisk",
        email + " asked for access to " + org_name +
            ". Invite them from the workspace's members settings if they should join.",
        {{"requestId", id}, {"orgId", org_id}, {"organizationName", org_name}, {"email", email}});
  }
  log::line("onboarding", "access request " + id + " for workspace " + org_id);
  return kAccessRequested;
}

// Starts from the public invitation check, which runs before the lock is taken; an unknown token
// gives valid false with reason not_found. Membership of the invited workspace is looked up for
// the session's user and reported as alreadyMember.
json validate_for(SharedState& s, const auth::Session& session, const std::string& token) {
  auto out = invitations::validate(s, token);
  if (!out) return {{"valid", false}, {"reason", "not_found"}};
  const auto org_id = out->value("organizationId", std::string());
  auto guard = s.db.lock();
  const bool member = workspaces::role_of(s, org_id, session.user_id).has_value();
  (*out)["alreadyMember"] = member;
  // The user's own accepted invitation: they joined already, which is no fault of the link.
  if (member && out->value("reason", std::string()) == "already_used") {
    std::string email;
    if (auto u = s.db.query("SELECT email FROM users WHERE id = ?", session.user_id); u.next())
      email = u.text(0);
    // The used invitation becomes valid, and its reason is dropped, only when it was addressed to
    // this account's email, compared case-insensitively; a member holding someone else's used link
    // keeps the failure.
    if (lower(email) == lower(out->value("email", std::string()))) {
      (*out)["valid"] = true;
      out->erase("reason");
    }
  }
  return *out;
}

// Keeps each answer only if it matches its question's options exactly, and writes nothing if all
// three are unknown. Otherwise it upserts one row per user: all three answers are replaced, blanks
// included, while created_at keeps its first value.
void save_answers(SharedState& s, const std::string& user_id, const Answers& answers) {
  const auto& options = answer_options();
  const auto use = known_or_empty(answers.primary_use_case, options[0]);
  const auto role = known_or_empty(answers.role_in_company, options[1]);
  const auto referral = known_or_empty(answers.referral_source, options[2]);
  if (use.empty() && role.empty() && referral.empty()) return;
  auto guard = s.db.lock();
  s.db.exec(
      "INSERT INTO onboarding_answers (user_id, primary_use_case, role_in_company, "
      "referral_source, created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET "
      "primary_use_case = excluded.primary_use_case, role_in_company = excluded.role_in_company, "
      "referral_source = excluded.referral_source",
      user_id, use, role, referral, auth::now_ms());
}

// Keeps separate counters per client address and per email. The address counter is taken first,
// and if it throws, the email counter is never reached.
void limit_signup(SharedState& s, const std::string& email, const std::string& client) {
  const auto& limits = s.config.limits;
  s.limits.take("signup:address:" + client, limits.signups_per_address,
                "Too many sign-up attempts from this network. Wait an hour, then try again.");
  s.limits.take("signup:email:" + email, limits.signups_per_email,
                "Too many sign-up attempts for this email. Wait an hour, then try again.");
}

// Same scheme as limit_signup but with different key prefixes, so sign-ups and access requests
// never share a counter.
void limit_access_request(SharedState& s, const std::string& email, const std::string& client) {
  const auto& limits = s.config.limits;
  s.limits.take("access-request:address:" + client, limits.access_requests_per_address,
                "Too many access requests from this network. Wait an hour, then try again.");
  s.limits.take("access-request:email:" + email, limits.access_requests_per_email,
                "Too many access requests for this email. Wait an hour, then try again.");
}

}  // namespace orbisk::domain::onboarding
