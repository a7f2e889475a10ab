// Onboarding at the HTTP level: invitation tokens (fresh, used, expired, other
// address, tampered), the workspace-name preflight, access requests to a
// workspace's admins, the invitation check of a signed-in user, and the hourly
// limits of sign-ups and access requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// The invitation token of the newest mail to `email`.
std::string invitation_to(TestService& svc, const std::string& email) {
  // Walks the outbox from the end, so the newest matching invitation wins. It returns an empty
  // string when none matches.
  auto mails = svc.outbox();
  for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
    if ((*it)["kind"] == "invitation" && (*it)["to"] == email) return (*it)["data"]["token"];
  }
  return "";
}

int mails_of_kind(TestService& svc, const std::string& kind, const std::string& to) {
  int count = 0;
  for (const auto& m : svc.outbox()) count += (m["kind"] == kind && m["to"] == to) ? 1 : 0;
  return count;
}

// A sign-up body with fixed password and names. The invitation token is the only variable besides
// the address.
json signup_body(const std::string& email, const std::string& token) {
  return {{"email", email},
          {"password", "orbisk-test-pw"},
          {"firstName", "New"},
          {"lastName", "One"},
          {"invitationToken", token}};
}

// One row of the invitation table: how the token is prepared, the expected public check, and the
// expected sign-up outcome.
struct TokenCase {
  const char* name;
  const char* signup_email;  // who signs up with the token
  // Changes the token or its record before the sign-up.
  std::string (*prepare)(TestService& svc, const std::string& token);
  bool validates;
  const char* reason;  // of the public check; "" when valid
  int signup_status;
  const char* signup_error;
};

std::string same(TestService&, const std::string& token) { return token; }
// Consumes the token with a sign-up of the invited address. The case then signs up as guest2 so
// the refusal comes from the used token, not from an existing account.
std::string used(TestService& svc, const std::string& token) {
  EXPECT_EQ(svc.post("/auth/signup", signup_body("guest@example.test", token)).status, 201);
  return token;
}
std::string expired(TestService& svc, const std::string& token) {
  auto guard = svc.state().db.lock();
  // Sets expires_at to 1, far in the past, directly in the database under its lock.
  svc.state().db.exec("UPDATE invitations SET expires_at = ? WHERE token = ?", 1, token);
  return token;
}
std::string tampered(TestService&, const std::string& token) {
  auto changed = token;
  // Flips the last character between 'A' and 'B', so the result always differs from the original
  // token.
  changed.back() = changed.back() == 'A' ? 'B' : 'A';
  return changed;
}

// A different letter case of the invited address still matches. "other address" passes the public
// check because the token itself is fine, but its sign-up is refused with the bound address named.
const TokenCase kTokenCases[] = {
    {"fresh", "guest@example.test", same, true, "", 201, ""},
    {"fresh, address in another case", "Guest@Example.TEST", same, true, "", 201, ""},
    {"used", "guest2@example.test", used, false, "already_used", 400,
     "This invitation was already used. Sign in if you already joined this workspace, or ask for "
     "a new invite if you still need access."},
    {"expired", "guest@example.test", expired, false, "expired", 400,
     "This invitation has expired. Ask a workspace admin to send you a new invite."},
    {"other address", "intruder@example.test", same, true, "", 400,
     "This invitation is tied to guest@example.test. Use that email to continue."},
    {"tampered", "guest@example.test", tampered, false, "not_found", 400,
     "Invalid invitation token"},
};

class InvitationTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(InvitationTokens, CheckAndSignUp) {
  const auto& c = GetParam();
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme");
  ASSERT_EQ(svc.post("/invitations/send",
                     {{"orgId", owner.org_id}, {"emails", {"guest@example.test"}}}, owner.token)
                .status,
            200);
  const auto token = c.prepare(svc, invitation_to(svc, "guest@example.test"));

  // The public check, made without any session token.
  auto check = svc.get("/invitations/validate/" + token);
  EXPECT_EQ(check.json.value("valid", false), c.validates) << c.name;
  EXPECT_EQ(check.json.value("reason", std::string()), c.reason) << c.name;

  const auto members_before =
      svc.get("/orgs/" + owner.org_id + "/members", owner.token).json["members"].size();
  auto signup = svc.post("/auth/signup", signup_body(c.signup_email, token));
  EXPECT_EQ(signup.status, c.signup_status) << c.name << ": " << signup.body;
  if (c.signup_status == 201) {
    EXPECT_EQ(signup.json["orgId"], owner.org_id);
    // Single use: the same link cannot make a second account.
    auto again = svc.post("/auth/signup", signup_body("third@example.test", token));
    EXPECT_EQ(again.status, 400);
  } else {
    EXPECT_EQ(signup.json.value("error", std::string()), c.signup_error) << c.name;
    // A refused token changes nothing: no account, no member.
    EXPECT_NE(svc.post("/auth/email-preflight", {{"email", c.signup_email}}).json["next"],
              "account_access");
    EXPECT_EQ(svc.get("/orgs/" + owner.org_id + "/members", owner.token).json["members"].size(),
              members_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Onboarding, InvitationTokens, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) {
                           std::string name;
                           // Non-alphanumeric characters become '_' so the case name is a valid
                           // test name: "fresh, address in another case" becomes
                           // "fresh__address_in_another_case". The unsigned char cast keeps
                           // isalnum defined for bytes above 127.
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Onboarding, NamePreflight) {
  TestService svc;
  svc.signup("owner@example.test", "Acme Labs");
  struct Row {
    std::string name;
    bool valid, available;
    std::string slug, message;
  };
  // Spaces are trimmed, and case and punctuation are folded into the slug: "  ACME   labs!! "
  // gives "acme-labs", which is taken. An empty name is invalid but still shows the fallback slug
  // "workspace". A 51-character name is refused while its slug keeps all 51 x's.
  const Row rows[] = {
      {"  Zenith Works ", true, true, "zenith-works", "Workspace URL is available"},
      {"acme LABS", true, false, "acme-labs", "A workspace with this name already exists."},
      {"  ACME   labs!! ", true, false, "acme-labs", "A workspace with this name already exists."},
      {"", false, false, "workspace", "Organization name must be at least 2 characters"},
      {"Z", false, false, "z", "Organization name must be at least 2 characters"},
      {std::string(51, 'x'), false, false, std::string(51, 'x'),
       "Organization name must be less than 50 characters"},
      // Without a letter or digit the address falls back to the service's own slug.
      {"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80", true, true, "workspace", "Workspace URL is available"},
  };
  for (const auto& row : rows) {
    auto answer = svc.post("/auth/organization-name-preflight", {{"orgName", row.name}});
    ASSERT_EQ(answer.status, 200) << row.name;
    EXPECT_EQ(answer.json["valid"], row.valid) << row.name;
    EXPECT_EQ(answer.json["available"], row.available) << row.name;
    EXPECT_EQ(answer.json["slug"], row.slug) << row.name;
    EXPECT_EQ(answer.json["message"], row.message) << row.name;
  }
  // A taken name comes with free alternatives.
  auto taken = svc.post("/auth/organization-name-preflight", {{"orgName", "Acme Labs"}});
  ASSERT_FALSE(taken.json["suggestions"].empty());
  // Each suggested name, sent back through the preflight, must report itself available.
  for (const auto& s : taken.json["suggestions"]) {
    auto again = svc.post("/auth/organization-name-preflight", {{"orgName", s["name"]}});
    EXPECT_TRUE(again.json["available"].get<bool>()) << s.dump();
  }
}

TEST(Onboarding, AccessRequestReachesOwnersAndAdminsOnly) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme Labs");
  // The reply is identical for an existing and an unknown workspace.
  const std::string same_answer =
      "If that workspace exists, its admins will receive your request shortly.";
  // Four spellings of the one workspace: its name, its slug, a URL ending in the slug, and a
  // padded upper-case name. The address is padded and mixed-case too.
  for (const char* identifier :
       {"Acme Labs", "acme-labs", "https://orbisk.app/acme-labs/", "  ACME LABS "}) {
    auto answer = svc.post("/workspace-access/request", {{"email", " Newbie@Example.test "},
                                                         {"workspaceIdentifier", identifier}});
    ASSERT_EQ(answer.status, 200) << identifier;
    EXPECT_EQ(answer.json["message"], same_answer);
  }
  // One request while it is pending, however it was named.
  EXPECT_EQ(mails_of_kind(svc, "access-request", "owner@example.test"), 1);
  auto unknown = svc.post("/workspace-access/request", {{"email", "other@example.test"},
                                                        {"workspaceIdentifier", "No Such Place"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json["message"], same_answer);
  // Still one mail in the whole outbox: the unknown workspace produced none.
  EXPECT_EQ(svc.outbox().size(), 1U);
  // A malformed address and a blank identifier are the only inputs answered 400.
  for (const auto& bad : {json{{"email", "nope"}, {"workspaceIdentifier", "acme-labs"}},
                          json{{"email", "a@b.co"}, {"workspaceIdentifier", "  "}}}) {
    EXPECT_EQ(svc.post("/workspace-access/request", bad).status, 400) << bad.dump();
  }
}

TEST(Onboarding, HourlyLimitsAnswer429WithRetryAfter) {
  TestService::Options options;
  options.configure = [](Config& c) {
    // Each pair is a count with a window, here 3600 seconds; the test name calls these hourly
    // limits.
    c.limits.access_requests_per_email = {2, 3600};
    c.limits.access_requests_per_address = {4, 3600};
    c.limits.signups_per_email = {2, 3600};
    c.limits.signups_per_address = {4, 3600};
  };
  TestService svc(options);
  svc.signup("owner@example.test", "Acme Labs");  // the first sign-up of this client address
  const json ask{{"email", "eager@example.test"}, {"workspaceIdentifier", "acme-labs"}};
  EXPECT_EQ(svc.post("/workspace-access/request", ask).status, 200);
  EXPECT_EQ(svc.post("/workspace-access/request", ask).status, 200);
  auto refused = svc.post("/workspace-access/request", ask);
  EXPECT_EQ(refused.status, 429);
  // Retry-After must carry a positive number of seconds.
  EXPECT_GT(std::stoi(refused.header("retry-after")), 0);
  EXPECT_EQ(refused.json["error"],
            "Too many access requests for this email. Wait an hour, then try again.");
  // Another address is not held back, until this client address has used up its own limit.
  const json calm{{"email", "calm@example.test"}, {"workspaceIdentifier", "acme-labs"}};
  EXPECT_EQ(svc.post("/workspace-access/request", calm).status, 200);
  // The three "eager" attempts (one refused) plus "calm" make four from this client address.
  // Refused attempts count too, so this fifth is refused for the network even though its address
  // is new.
  auto network = svc.post("/workspace-access/request",
                          {{"email", "third@example.test"}, {"workspaceIdentifier", "acme-labs"}});
  EXPECT_EQ(network.status, 429);
  EXPECT_EQ(network.json["error"],
            "Too many access requests from this network. Wait an hour, then try again.");

  // Sign-ups: two attempts for one address (the second refused as a duplicate), the third limited.
  json signup{{"email", "busy@example.test"},
              {"password", "orbisk-test-pw"},
              {"firstName", "Bu"},
              {"lastName", "Sy"}};
  EXPECT_EQ(svc.post("/auth/signup", signup).status, 201);
  EXPECT_EQ(svc.post("/auth/signup", signup).status, 409);
  // The 201 and the 409 both counted against this address's limit of two, so the third attempt
  // gets 429 instead of another 409.
  auto limited = svc.post("/auth/signup", signup);
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.header("retry-after").empty());
  EXPECT_EQ(limited.json["error"],
            "Too many sign-up attempts for this email. Wait an hour, then try again.");
  // Four sign-ups from this client address so far (the kit's own included): a fifth is refused.
  signup["email"] = "fresh@example.test";
  auto crowded = svc.post("/auth/signup", signup);
  EXPECT_EQ(crowded.status, 429);
  EXPECT_EQ(crowded.json["error"],
            "Too many sign-up attempts from this network. Wait an hour, then try again.");
}

TEST(Onboarding, InvitationCheckOfTheSignedInUser) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme Labs");
  // Sam already owns a workspace, so sam belongs to exactly one org before accepting.
  auto sam = svc.signup("sam@example.test", "Sam Space");
  ASSERT_EQ(svc.post("/invitations/send",
                     {{"orgId", owner.org_id}, {"emails", {"sam@example.test"}}}, owner.token)
                .status,
            200);
  const auto token = invitation_to(svc, "sam@example.test");

  // This variant of the check needs a session: without one it answers 401.
  EXPECT_EQ(svc.get("/invitations/validate/" + token + "/current").status, 401);
  auto before = svc.get("/invitations/validate/" + token + "/current", sam.token);
  ASSERT_EQ(before.status, 200);
  EXPECT_TRUE(before.json["valid"].get<bool>());
  EXPECT_FALSE(before.json["alreadyMember"].get<bool>());
  EXPECT_EQ(before.json["email"], "sam@example.test");
  // Checking changes nothing: sam is not a member until the invitation is accepted.
  EXPECT_EQ(svc.get("/user/orgs", sam.token).json["orgs"].size(), 1U);

  ASSERT_EQ(svc.post("/invitations/accept", {{"token", token}}, sam.token).status, 200);
  auto after = svc.get("/invitations/validate/" + token + "/current", sam.token);
  EXPECT_TRUE(after.json["valid"].get<bool>());
  EXPECT_TRUE(after.json["alreadyMember"].get<bool>());
  EXPECT_TRUE(after.json["acceptedAt"].is_number());
  // For the owner (a member, not the invited address) a used link stays used.
  auto other = svc.get("/invitations/validate/" + token + "/current", owner.token);
  EXPECT_FALSE(other.json["valid"].get<bool>());
  EXPECT_EQ(other.json["reason"], "already_used");

  // An unknown token is reported through the reason field, not as an error status.
  auto unknown = svc.get("/invitations/validate/not-a-token/current", sam.token);
  EXPECT_EQ(unknown.json["valid"], false);
  EXPECT_EQ(unknown.json["reason"], "not_found");
}

TEST(Onboarding, QuestionnaireAnswersAreKept) {
  TestService svc;
  // teamSize is sent but not read back. Of the three answers stored, the role "Not an option"
  // comes back empty while the other two come back as sent.
  auto answer = svc.post("/auth/signup", {{"email", "quiz@example.test"},
                                          {"password", "orbisk-test-pw"},
                                          {"firstName", "Qu"},
                                          {"lastName", "Iz"},
                                          {"orgName", "Quiz Co"},
                                          {"teamSize", "1-5"},
                                          {"primaryUseCase", "Engineering"},
                                          {"roleInCompany", "Not an option"},
                                          {"referralSource", "Friend/Colleague"}});
  ASSERT_EQ(answer.status, 201) << answer.body;
  // The database lock is held while the query result is read.
  auto guard = svc.state().db.lock();
  auto row = svc.state().db.query(
      "SELECT primary_use_case, role_in_company, referral_source FROM onboarding_answers WHERE "
      "user_id = ?",
      answer.json["userId"].get<std::string>());
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.text(0), "Engineering");
  EXPECT_EQ(row.text(1), "");
  EXPECT_EQ(row.text(2), "Friend/Colleague");
}

}  // namespace
