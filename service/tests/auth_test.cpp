// Accounts and sessions at the HTTP level: sign-up, sign-in and its
// failures, token expiry, tampering and revocation, switching, recovery,
// invitations.
#include <gtest/gtest.h>

#include "auth/crypto.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

TEST(Auth, SignupCreatesUserWorkspaceAndGeneral) {
  TestService svc;
  auto a = svc.signup("alice@example.test", "Acme");
  ASSERT_FALSE(a.token.empty());
  EXPECT_FALSE(a.org_id.empty());
  auto me = svc.get("/auth/me", a.token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json["user"]["email"], "alice@example.test");
  EXPECT_EQ(me.json["user"]["first_name"], "Test");
  auto orgs = svc.get("/user/orgs", a.token);
  ASSERT_EQ(orgs.json["orgs"].size(), 1U);
  EXPECT_EQ(orgs.json["orgs"][0]["name"], "Acme");
  EXPECT_EQ(orgs.json["orgs"][0]["role"], "owner");
  EXPECT_TRUE(orgs.json["repairNeededOrganizations"].is_array());
  EXPECT_FALSE(svc.general_channel(a).empty());
  auto details = svc.get("/orgs/" + a.org_id, a.token);
  EXPECT_EQ(details.json["org"]["name"], "Acme");
}

TEST(Auth, SignupWithoutWorkspaceGivesTokenWithoutOrg) {
  TestService svc;
  auto a = svc.signup("solo@example.test");
  EXPECT_EQ(a.org_id, "");
  auto access = svc.get("/billing/access", a.token);
  EXPECT_EQ(access.status, 200);
  EXPECT_EQ(access.json["allowed"], false);
  EXPECT_EQ(access.json["requiresPlanSelection"], false);
}

TEST(Auth, SignupFailures) {
  TestService svc;
  svc.signup("taken@example.test", "Taken Inc");
  struct Case {
    json body;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"email", "not-an-email"}, {"password", "secret1"}},
       400,
       "Please enter a valid email address"},
      {{{"email", "ok@example.test"}, {"password", "12345"}},
       400,
       "Password must be at least 6 characters"},
      {{{"email", "TAKEN@example.test"}, {"password", "secret1"}},
       409,
       "An account with this email already exists. Sign in to continue."},
      {{{"email", "new@example.test"}, {"password", "secret1"}, {"orgName", "taken inc"}},
       409,
       "A workspace with this name already exists."},
      {{{"email", 42}, {"password", "secret1"}}, 400, "Field email must be text"},
  };
  for (const auto& c : cases) {
    auto r = svc.post("/auth/signup", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(r.json.value("error", ""), c.error) << c.body.dump();
  }
  auto dup = svc.post("/auth/signup", {{"email", "taken@example.test"}, {"password", "secret1"}});
  EXPECT_EQ(dup.json["next"], "login");
  auto name =
      svc.post("/auth/signup",
               {{"email", "n2@example.test"}, {"password", "secret1"}, {"orgName", "Taken Inc"}});
  EXPECT_EQ(name.json["code"], "organization_name_taken");
}

TEST(Auth, LoginAndItsFailures) {
  TestService svc;
  auto a = svc.signup("bob@example.test", "Bobs");
  auto ok = svc.login("BOB@example.test");
  EXPECT_EQ(ok.user_id, a.user_id);
  EXPECT_EQ(ok.org_id, a.org_id) << "a single workspace opens at once";
  auto wrong = svc.post("/auth/login", {{"email", "bob@example.test"}, {"password", "nope-nope"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json["error"], "Invalid credentials");
  auto unknown =
      svc.post("/auth/login", {{"email", "nobody@example.test"}, {"password", "whatever"}});
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(unknown.json["error"], "Invalid credentials");
  auto empty = svc.post("/auth/login", json::object());
  EXPECT_EQ(empty.status, 400);
}

TEST(Auth, TwoWorkspacesMeanExplicitSelectionAndSwitch) {
  TestService svc;
  auto a = svc.signup("multi@example.test", "First");
  auto created = svc.post("/organizations", {{"orgName", "Second"}}, a.token);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_FALSE(created.json["token"].get<std::string>().empty());
  auto login = svc.login("multi@example.test");
  EXPECT_EQ(login.org_id, "");
  const auto token = svc.switch_org(login, created.json["orgId"]);
  auto payload = json::parse(*auth::base64url_decode(
      token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1)));
  EXPECT_EQ(payload["orgId"], created.json["orgId"]);
  EXPECT_EQ(payload["sub"], a.user_id);
  EXPECT_TRUE(payload["exp"].is_number());

  auto other = svc.signup("other@example.test", "Other Co");
  auto denied = svc.post("/auth/switch-org", {{"orgId", other.org_id}}, a.token);
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(svc.get("/orgs/" + other.org_id, a.token).status, 403);
  EXPECT_EQ(svc.get("/orgs/" + other.org_id + "/members", a.token).status, 403);
}

TEST(Auth, TamperedExpiredAndRevokedTokensAreRefused) {
  TestService svc;
  auto a = svc.signup("tok@example.test", "Tok");
  ASSERT_EQ(svc.get("/auth/me", a.token).status, 200);

  // Tampering: another user id in the payload with the old signature.
  const auto dot1 = a.token.find('.'), dot2 = a.token.rfind('.');
  auto payload = json::parse(*auth::base64url_decode(a.token.substr(dot1 + 1, dot2 - dot1 - 1)));
  payload["sub"] = "someone-else";
  auto forged =
      a.token.substr(0, dot1 + 1) + auth::base64url_encode(payload.dump()) + a.token.substr(dot2);
  EXPECT_EQ(svc.get("/auth/me", forged).status, 401);
  // "alg": "none" and garbage.
  auto none = auth::base64url_encode(R"({"alg":"none","typ":"JWT"})") +
              a.token.substr(dot1, dot2 - dot1) + ".";
  EXPECT_EQ(svc.get("/auth/me", none).status, 401);
  for (const std::string bad : {"", "abc", "a.b.c", "Bearer"})
    EXPECT_EQ(svc.get("/auth/me", bad).status, 401);
  EXPECT_EQ(svc.get("/auth/me").json["error"], "Authentication required");

  // Expired: a correctly signed token whose exp has passed.
  auth::Claims c{a.user_id, a.org_id, auth::now_seconds() - 100, auth::now_seconds() - 1,
                 "expired-jti"};
  EXPECT_EQ(svc.get("/auth/me", auth::sign_token(c, svc.state().secret)).status, 401);
  c.exp = auth::now_seconds() + 100;
  c.jti = "fresh-jti";
  EXPECT_EQ(svc.get("/auth/me", auth::sign_token(c, svc.state().secret)).status, 200);

  // Revocation on logout; another session of the same user still works.
  auto second = svc.login("tok@example.test");
  auto out = svc.post("/auth/logout", json::object(), a.token);
  EXPECT_EQ(out.status, 200);
  auto after = svc.get("/auth/me", a.token);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.json["error"], "Invalid session");
  EXPECT_EQ(svc.get("/chat/channels", a.token).status, 401);
  EXPECT_EQ(svc.get("/auth/me", second.token).status, 200);
}

TEST(Auth, PasswordRecoveryThroughTheOutbox) {
  TestService svc;
  auto a = svc.signup("forgot@example.test", "Forgetful");
  // Unknown addresses get the same answer and no mail.
  auto unknown = svc.post("/auth/forgot-password", {{"email", "ghost@example.test"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_TRUE(svc.outbox().empty());

  ASSERT_EQ(svc.post("/auth/forgot-password", {{"email", "forgot@example.test"}}).status, 200);
  const auto code = svc.newest_reset_code();
  ASSERT_EQ(code.size(), 6U);
  const auto wrong = code == "000000" ? "111111" : "000000";
  auto bad =
      svc.post("/auth/verify-reset-code", {{"email", "forgot@example.test"}, {"code", wrong}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json["error"], "Invalid or expired code");
  EXPECT_EQ(bad.json["valid"], false);
  auto good =
      svc.post("/auth/verify-reset-code", {{"email", "forgot@example.test"}, {"code", code}});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.json["valid"], true);
  auto reset =
      svc.post("/auth/reset-password",
               {{"email", "forgot@example.test"}, {"code", code}, {"newPassword", "brand-new-pw"}});
  ASSERT_EQ(reset.status, 200) << reset.body;
  // The code is used up, the old password and the old session are gone.
  EXPECT_EQ(svc.post("/auth/reset-password",
                     {{"email", "forgot@example.test"}, {"code", code}, {"newPassword", "x123456"}})
                .status,
            400);
  EXPECT_EQ(
      svc.post("/auth/login", {{"email", "forgot@example.test"}, {"password", "orbisk-test-pw"}})
          .status,
      401);
  svc.login("forgot@example.test", "brand-new-pw");
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 401);
  // Nothing secret in the log lines: the outbox is the only place the code appears.
}

TEST(Auth, ResetCodeAttemptsAreLimited) {
  TestService svc;
  svc.signup("limit@example.test", "Limits");
  svc.post("/auth/forgot-password", {{"email", "limit@example.test"}});
  const auto code = svc.newest_reset_code();
  const auto wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i)
    svc.post("/auth/verify-reset-code", {{"email", "limit@example.test"}, {"code", wrong}});
  auto r = svc.post("/auth/verify-reset-code", {{"email", "limit@example.test"}, {"code", code}});
  EXPECT_EQ(r.status, 400) << "the right code no longer works after five wrong attempts";
}

TEST(Auth, InvitationSignupAndLoginWithInvite) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Invite Co");
  auto sent = svc.post(
      "/invitations/send",
      {{"orgId", owner.org_id}, {"emails", {"new@example.test", "bad", "old@example.test"}}},
      owner.token);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.json["sent"], 2);
  EXPECT_EQ(sent.json["failed"].size(), 1U);
  std::map<std::string, std::string> tokens;
  for (const auto& m : svc.outbox()) {
    if (m["kind"] == "invitation") tokens[m["to"]] = m["data"]["token"];
  }
  ASSERT_EQ(tokens.size(), 2U);

  auto check = svc.get("/invitations/validate/" + tokens["new@example.test"]);
  EXPECT_EQ(check.json["valid"], true);
  EXPECT_EQ(check.json["organizationName"], "Invite Co");
  EXPECT_EQ(check.json["userExists"], false);
  EXPECT_EQ(check.json["email"], "new@example.test");

  // Sign-up with the wrong address is refused; with the right one it joins.
  auto wrong = svc.post("/auth/signup", {{"email", "else@example.test"},
                                         {"password", "secret1"},
                                         {"invitationToken", tokens["new@example.test"]}});
  EXPECT_EQ(wrong.status, 400);
  auto joined = svc.signup("new@example.test", "", tokens["new@example.test"]);
  EXPECT_EQ(joined.org_id, owner.org_id);
  auto used = svc.get("/invitations/validate/" + tokens["new@example.test"]);
  EXPECT_EQ(used.json["valid"], false);
  EXPECT_EQ(used.json["reason"], "already_used");
  EXPECT_EQ(used.json["alreadyMember"], true);
  EXPECT_EQ(svc.get("/invitations/validate/nonsense").json["reason"], "not_found");

  // An existing account sees it as pending and accepts it by signing in with it.
  auto old = svc.signup("old@example.test", "Old Place");
  auto pending = svc.get("/invitations/pending", old.token);
  ASSERT_EQ(pending.json["invitations"].size(), 1U);
  EXPECT_EQ(pending.json["invitations"][0]["organizationName"], "Invite Co");
  EXPECT_EQ(pending.json["invitations"][0]["expiresInDays"], 7);
  auto in = svc.post("/auth/login-with-invite", {{"email", "old@example.test"},
                                                 {"password", "orbisk-test-pw"},
                                                 {"invitationToken", tokens["old@example.test"]}});
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.json["orgId"], owner.org_id);
  EXPECT_EQ(svc.get("/invitations/pending", old.token).json["invitations"].size(), 0U);
  EXPECT_EQ(svc.get("/orgs/" + owner.org_id + "/members", owner.token).json["members"].size(), 3U);

  // Re-sending makes a newer invitation that supersedes the old one.
  auto more = svc.post("/invitations/send",
                       {{"orgId", owner.org_id}, {"emails", {"late@example.test"}}}, owner.token);
  ASSERT_EQ(more.status, 200);
  std::string first;
  for (const auto& m : svc.outbox()) {
    if (m["to"] == "late@example.test") first = m["data"]["token"];
  }
  svc.post("/invitations/recover", {{"email", "late@example.test"}});
  auto replaced = svc.get("/invitations/validate/" + first);
  EXPECT_EQ(replaced.json["valid"], false);
  EXPECT_EQ(replaced.json["replacedByNewerInvitation"], true);
  EXPECT_TRUE(replaced.json["replacementToken"].is_string());
}

TEST(Auth, UsersAreVisibleOnlyToTeammates) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Team A");
  auto b = svc.signup("b@example.test", "Team B");
  auto self = svc.get("/users/" + a.user_id, a.token);
  EXPECT_EQ(self.status, 200);
  EXPECT_EQ(self.json["user"]["fullName"], "Test a@e");
  EXPECT_EQ(self.json["user"]["timezone"], "UTC");
  EXPECT_EQ(svc.get("/users/" + b.user_id, a.token).status, 404);
}

TEST(Auth, BillingRequiredHoldsNewWorkspaces) {
  TestService::Options o;
  o.billing = BillingMode::required;
  TestService svc(o);
  auto a = svc.signup("pay@example.test", "Paying");
  auto access = svc.get("/billing/access", a.token);
  // The owner of an unpaid workspace is held at the plans and may choose one.
  EXPECT_EQ(access.json["allowed"], true);
  EXPECT_EQ(access.json["requiresPlanSelection"], true);
  EXPECT_EQ(svc.get("/billing/status", a.token).json["subscriptionStatus"], "none");
  EXPECT_EQ(svc.get("/billing/access", "bad-token").status, 401);
}

TEST(Auth, DevOutboxOnlyInDevelopmentMode) {
  TestService::Options o;
  o.dev = false;
  TestService svc(o);
  EXPECT_EQ(svc.get("/dev/outbox").status, 404);
}

}  // namespace
