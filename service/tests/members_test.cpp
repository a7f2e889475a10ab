// Workspace members and the account's own settings at the HTTP level: who may
// change roles, remove, transfer ownership, leave, rename and manage
// invitations (one table); the live events other members get; the profile;
// the password change (rules, wrong current password, other sessions end,
// this one stays); invitations listed, revoked and re-sent; access requests
// approved and denied.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// One workspace: its owner, two admins and two members.
struct Team {
  // Built fresh for each test. The owner signs up and creates "Acme", four more accounts join
  // through the owner, and the first two are promoted.
  TestService svc;
  Account owner, admin, admin2, member, member2;
  explicit Team(TestService::Options options = {}) : svc(std::move(options)) {
    owner = svc.signup("owner@example.test", "Acme");
    admin = join("admin@example.test");
    admin2 = join("admin2@example.test");
    member = join("member@example.test");
    member2 = join("member2@example.test");
    // A promotion that fails is reported here rather than aborting, so a later check in the test
    // fails with the role mismatch.
    for (const auto* a : {&admin, &admin2}) EXPECT_EQ(set_role(owner, *a, "admin").status, 200);
  }
  Account join(const std::string& email) { return svc.join(owner, email); }
  // Every path targets the owner's workspace, which all five accounts share.
  std::string org(const std::string& tail = "") const { return "/orgs/" + owner.org_id + tail; }
  Reply set_role(const Account& actor, const Account& target, const std::string& role) {
    return svc.request("PATCH", org("/memberships/" + target.user_id + "/role"),
                       json{{"role", role}}, actor.token);
  }
  Reply remove(const Account& actor, const Account& target) {
    return svc.request("DELETE", org("/memberships/" + target.user_id), std::nullopt, actor.token);
  }
  Reply transfer(const Account& actor, const Account& target) {
    return svc.post(org("/transfer-ownership"), {{"memberId", target.user_id}}, actor.token);
  }
  // Asks the owner's view first, then the account's own, so the role is still found after the
  // owner has left or lost access; it gives "(none)" when neither list names the user.
  std::string role_of(const Account& a) {
    for (const Account* viewer : {static_cast<const Account*>(&owner), &a}) {
      const auto list = svc.get(org("/memberships"), viewer->token);
      for (const auto& m : list.json["members"])
        if (m["id"] == a.user_id) return m["role"];
    }
    return "(none)";
  }
};

// ---- the role table ----

enum class Who { owner, admin, admin2, member, member2 };

// One row of the permission table: who acts, what they do, on whom, and the HTTP status expected.
struct RoleCase {
  const char* name;
  Who actor;
  // Targets are ignored by leave, rename, invitations and requests; the rows set them to the
  // actor.
  const char* action;  // role-admin, role-member, remove, transfer, leave, rename, invitations,
                       // requests
  Who target;
  int status;
};

// Any value past member maps to member2.
const Account& pick(const Team& t, Who w) {
  switch (w) {
    case Who::owner:
      return t.owner;
    case Who::admin:
      return t.admin;
    case Who::admin2:
      return t.admin2;
    case Who::member:
      return t.member;
    default:
      return t.member2;
  }
}

// Parameterised over the rows below; each row's name becomes the test name.
class RoleTable : public testing::TestWithParam<RoleCase> {};

// Each case builds its own Team, so no case sees roles or removals left by another. An action that
// matches no branch leaves r.status at 0, which the check below reports as an unknown action. Any
// refusal must also carry a non-empty error. The table separates 403, for an actor without the
// right, from 409, for an allowed actor hitting a workspace rule. An admin removing the owner is a
// conflict, while a member doing the same is forbidden.
TEST_P(RoleTable, AnswersTheRuleOfTheTable) {
  const auto& c = GetParam();
  Team t;
  const auto& actor = pick(t, c.actor);
  const auto& target = pick(t, c.target);
  const std::string action = c.action;
  Reply r;
  if (action == "role-admin") r = t.set_role(actor, target, "admin");
  if (action == "role-member") r = t.set_role(actor, target, "member");
  if (action == "remove") r = t.remove(actor, target);
  if (action == "transfer") r = t.transfer(actor, target);
  if (action == "leave") r = t.svc.post(t.org("/leave"), json::object(), actor.token);
  if (action == "rename")
    r = t.svc.request("PATCH", t.org(), json{{"name", "Acme Two"}}, actor.token);
  if (action == "invitations") r = t.svc.get("/invitations?orgId=" + t.owner.org_id, actor.token);
  if (action == "requests") r = t.svc.get(t.org("/workspace-access-requests"), actor.token);
  ASSERT_NE(r.status, 0) << "unknown action " << action;
  EXPECT_EQ(r.status, c.status) << r.body;
  if (c.status != 200) {
    ASSERT_TRUE(r.json.contains("error")) << r.body;
    EXPECT_FALSE(r.json["error"].get<std::string>().empty());
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Members, RoleTable, testing::Values(
    RoleCase{"owner_promotes_member",         Who::owner,  "role-admin",  Who::member,  200},
    RoleCase{"owner_demotes_admin",           Who::owner,  "role-member", Who::admin,   200},
    RoleCase{"owner_demotes_self",            Who::owner,  "role-member", Who::owner,   409},
    RoleCase{"admin_promotes_member",         Who::admin,  "role-admin",  Who::member,  403},
    RoleCase{"admin_demotes_admin",           Who::admin,  "role-member", Who::admin2,  403},
    RoleCase{"admin_demotes_owner",           Who::admin,  "role-member", Who::owner,   403},
    RoleCase{"member_promotes_self",          Who::member, "role-admin",  Who::member,  403},
    RoleCase{"owner_removes_admin",           Who::owner,  "remove",      Who::admin,   200},
    RoleCase{"owner_removes_member",          Who::owner,  "remove",      Who::member,  200},
    RoleCase{"owner_removes_self",            Who::owner,  "remove",      Who::owner,   409},
    RoleCase{"admin_removes_member",          Who::admin,  "remove",      Who::member,  200},
    RoleCase{"admin_removes_admin",           Who::admin,  "remove",      Who::admin2,  403},
    RoleCase{"admin_removes_owner",           Who::admin,  "remove",      Who::owner,   409},
    RoleCase{"member_removes_member",         Who::member, "remove",      Who::member2, 403},
    RoleCase{"member_removes_owner",          Who::member, "remove",      Who::owner,   403},
    RoleCase{"owner_transfers_to_admin",      Who::owner,  "transfer",    Who::admin,   200},
    RoleCase{"owner_transfers_to_member",     Who::owner,  "transfer",    Who::member,  200},
    RoleCase{"owner_transfers_to_self",       Who::owner,  "transfer",    Who::owner,   409},
    RoleCase{"admin_transfers_to_self",       Who::admin,  "transfer",    Who::admin,   403},
    RoleCase{"member_transfers_to_admin",     Who::member, "transfer",    Who::admin,   403},
    RoleCase{"last_owner_leaves",             Who::owner,  "leave",       Who::owner,   409},
    RoleCase{"admin_leaves",                  Who::admin,  "leave",       Who::admin,   200},
    RoleCase{"member_leaves",                 Who::member, "leave",       Who::member,  200},
    RoleCase{"admin_renames",                 Who::admin,  "rename",      Who::admin,   200},
    RoleCase{"member_renames",                Who::member, "rename",      Who::member,  403},
    RoleCase{"admin_lists_invitations",       Who::admin,  "invitations", Who::admin,   200},
    RoleCase{"member_lists_invitations",      Who::member, "invitations", Who::member,  403},
    RoleCase{"admin_lists_access_requests",   Who::admin,  "requests",    Who::admin,   200},
    RoleCase{"member_lists_access_requests",  Who::member, "requests",    Who::member,  403}),
    [](const testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(Members, TransferMakesTheOwnerAnAdminAndTheNewOwnerMayNotLeaveAlone) {
  // After a transfer the old owner is an admin and the target is the owner. The new owner gets 409
  // on leave, as it would leave no owner, while the old owner may leave.
  Team t;
  ASSERT_EQ(t.transfer(t.owner, t.member).status, 200);
  EXPECT_EQ(t.role_of(t.member), "owner");
  EXPECT_EQ(t.role_of(t.owner), "admin");
  // The former owner is an admin now: owner-only rules refuse them.
  EXPECT_EQ(t.set_role(t.owner, t.member2, "admin").status, 403);
  EXPECT_EQ(t.svc.post(t.org("/leave"), json::object(), t.member.token).status, 409);
  EXPECT_EQ(t.svc.post(t.org("/leave"), json::object(), t.owner.token).status, 200);
}

// member2 watches from the side while member watches their own changes. Both sockets must
// authenticate before the first change, or the events would go to nobody.
TEST(Members, OtherMembersHearJoinsRoleChangesAndRemovalsLive) {
  Team t;
  SocketClient watcher(t.svc.port());
  ASSERT_TRUE(watcher.authenticate(t.member2.token));
  SocketClient promoted(t.svc.port());
  ASSERT_TRUE(promoted.authenticate(t.member.token));

  ASSERT_EQ(t.set_role(t.owner, t.member, "admin").status, 200);
  auto seen = watcher.wait_for("workspace-membership-changed");
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["orgId"], t.owner.org_id);
  EXPECT_EQ((*seen)["userId"], t.member.user_id);
  // The watcher's event carries the watcher's own role, member, not the promoted user's new role.
  EXPECT_EQ((*seen)["role"], "member") << "each member hears their own role";
  auto own = promoted.wait_for("workspace-membership-changed");
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["role"], "admin");

  ASSERT_EQ(t.remove(t.owner, t.member).status, 200);
  auto gone = watcher.wait_for("workspace-membership-changed");
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["userId"], t.member.user_id);
  // A removed member's open socket is closed with code 4003.
  auto closed = promoted.closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 4003);

  // A new join reaches the watcher too; its userId must differ from the removed member's, so it is
  // not a leftover event.
  t.join("late@example.test");
  auto joined = watcher.wait_for("workspace-membership-changed");
  ASSERT_TRUE(joined);
  EXPECT_NE((*joined)["userId"], t.member.user_id);
}

// ---- profile and workspace name ----

TEST(Members, ProfileNamesAreTrimmedRequiredAndReplaceTheRecord) {
  // The rows run in order against one account, so the first row's trimmed "Ada Lovelace" is the
  // record that every refused row must leave untouched.
  TestService svc;
  auto a = svc.signup("named@example.test", "Named");
  struct Row {
    json first, last;
    int status;
    const char* error;
  };
  // A whitespace-only first name counts as empty; 101 characters is one over the limit of 100.
  const std::vector<Row> rows = {
      {"  Ada ", " Lovelace", 200, ""},
      {"", "Lovelace", 400, "First name is required"},
      {"   ", "Lovelace", 400, "First name is required"},
      {"Ada", "", 400, "Last name is required"},
      {std::string(101, 'a'), "L", 400, "Names must be 100 characters or fewer"},
  };
  for (const auto& r : rows) {
    auto put =
        svc.request("PUT", "/profile", json{{"firstName", r.first}, {"lastName", r.last}}, a.token);
    EXPECT_EQ(put.status, r.status) << put.body;
    if (r.status == 200) {
      EXPECT_EQ(put.json["user"]["first_name"], "Ada");
      EXPECT_EQ(put.json["user"]["last_name"], "Lovelace");
    } else {
      EXPECT_EQ(put.json["error"], r.error);
    }
  }
  auto me = svc.get("/auth/me", a.token);
  EXPECT_EQ(me.json["user"]["first_name"], "Ada") << "refused changes left the saved names";
  // Without a token the profile cannot be changed at all.
  EXPECT_EQ(svc.request("PUT", "/profile", json{{"firstName", "X"}, {"lastName", "Y"}}).status,
            401);
}

// Runs of spaces and tabs collapse to one space and the ends are trimmed. The 80 limit counts
// characters, not bytes, as the last row shows. An empty answer skips the check of the reply body.
TEST(Members, WorkspaceNamesFollowTheSettingsRules) {
  TestService svc;
  auto a = svc.signup("rename@example.test", "Renamed");
  const auto path = "/orgs/" + a.org_id;
  struct Row {
    std::string name;
    int status;
    std::string answer;  // the stored name, or the error
  };
  const std::vector<Row> rows = {
      {"  Blue   Team \t Two ", 200, "Blue Team Two"},
      {std::string(80, 'x'), 200, std::string(80, 'x')},
      {std::string(81, 'x'), 400, "Workspace name must be 80 characters or fewer"},
      {"   ", 400, "Workspace name is required"},
      // 80 characters of two bytes each are still 80 characters.
      {[] {
         // 80 copies of a two-byte sequence: 160 bytes, 80 characters, accepted.
         std::string s;
         for (int i = 0; i < 80; ++i) s += "\xc3\xa9";
         return s;
       }(),
       200, ""},
  };
  for (const auto& r : rows) {
    auto patch = svc.request("PATCH", path, json{{"name", r.name}}, a.token);
    EXPECT_EQ(patch.status, r.status) << r.name << " " << patch.body;
    if (r.answer.empty()) continue;
    // The stored name is compared on success and the error text on refusal.
    EXPECT_EQ(r.status == 200 ? patch.json["org"]["name"] : patch.json["error"], r.answer);
  }
}

// ---- password change ----

json change(const std::string& current, const std::string& next) {
  // The request body for /auth/change-password.
  return {{"currentPassword", current}, {"newPassword", next}};
}

// The current password in every request is the one signup used, as the final login relies on.
// "errors" lists each rule a password breaks, and "error" must contain each of them. For example,
// five spaces are both too short and only spaces, while eight spaces are long enough but still
// only spaces.
TEST(Members, NewPasswordsGetEachRuleTheyFail) {
  TestService svc;
  auto a = svc.signup("rules@example.test", "Rules");
  struct Row {
    std::string next;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows = {
      {"abc", {"Password must be at least 6 characters"}},
      {"     ", {"Password must be at least 6 characters", "Password cannot be only spaces"}},
      {"        ", {"Password cannot be only spaces"}},
      {std::string(1025, 'p'), {"Password must be at most 1024 characters"}},
      {"orbisk-test-pw", {"New password must be different from your current password"}},
  };
  for (const auto& r : rows) {
    // Every row is refused with 400, so the account keeps its first password throughout.
    auto reply = svc.post("/auth/change-password", change("orbisk-test-pw", r.next), a.token);
    EXPECT_EQ(reply.status, 400) << r.next;
    EXPECT_EQ(reply.json["errors"], json(r.errors)) << reply.body;
    for (const auto& e : r.errors)
      EXPECT_NE(reply.json["error"].get<std::string>().find(e), std::string::npos) << e;
  }
  // Nothing changed: the old password still signs in.
  EXPECT_EQ(svc.login("rules@example.test").token.empty(), false);
}

// a and other are two sessions of one account, each with an authenticated socket. The change must
// end only the other session: its socket closes and its token stops working.
TEST(Members, PasswordChangeEndsOtherSessionsAndKeepsThisOne) {
  TestService svc;
  auto a = svc.signup("change@example.test", "Change");
  auto other = svc.login("change@example.test");
  SocketClient here(svc.port());
  ASSERT_TRUE(here.authenticate(a.token));
  SocketClient there(svc.port());
  ASSERT_TRUE(there.authenticate(other.token));

  auto done = svc.post("/auth/change-password", change("orbisk-test-pw", "brand-new-pw"), a.token);
  ASSERT_EQ(done.status, 200) << done.body;

  auto closed = there.closed();
  ASSERT_TRUE(closed);
  // 4001 is the close code for a session ended by a password change, unlike 4003 for removal from
  // a workspace.
  EXPECT_EQ(closed->code, 4001);
  EXPECT_EQ(svc.get("/auth/me", other.token).status, 401);
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 200);
  // Waits 300 ms to be sure this session's socket is not closed after a delay.
  EXPECT_FALSE(here.closed(std::chrono::milliseconds(300))) << "this window's socket stays open";
  here.send({{"type", "presence-heartbeat"}, {"state", "online"}});

  EXPECT_EQ(svc.post("/auth/login", {{"email", a.email}, {"password", "orbisk-test-pw"}}).status,
            401);
  EXPECT_FALSE(svc.login("change@example.test", "brand-new-pw").token.empty());
  // Exactly one password-changed mail goes to the account.
  int confirmations = 0;
  for (const auto& m : svc.outbox())
    confirmations += m["kind"] == "password-changed" && m["to"] == a.email ? 1 : 0;
  EXPECT_EQ(confirmations, 1);

  // A second change carries this session again; the carried one from before does not linger.
  ASSERT_EQ(svc.post("/auth/change-password", change("brand-new-pw", "third-pw"), a.token).status,
            200);
  // The changing session survives a second change as well.
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 200);
}

// Allows two sign-in failures per account in the configured window, so two wrong current passwords
// use up the allowance.
TEST(Members, WrongCurrentPasswordWaitsAndCountsTowardTheSignInLimit) {
  TestService svc({.configure = [](Config& c) { c.limits.sign_in_per_account = {2, 600}; }});
  auto a = svc.signup("guess@example.test", "Guess");
  const auto start = std::chrono::steady_clock::now();
  auto wrong = svc.post("/auth/change-password", change("not-it", "brand-new-pw"), a.token);
  // A wrong current password answers no sooner than 500 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json["error"], "Current password is incorrect");
  EXPECT_EQ(svc.post("/auth/change-password", change("still-not", "brand-new-pw"), a.token).status,
            400);
  auto limited =
      svc.post("/auth/change-password", change("orbisk-test-pw", "brand-new-pw"), a.token);
  // Once the limit is reached even the correct current password gets 429 with a Retry-After
  // header, and ordinary sign-in is refused too.
  EXPECT_EQ(limited.status, 429) << "even the right password waits once the guesses are used up";
  EXPECT_FALSE(limited.header("retry-after").empty());
  EXPECT_EQ(svc.post("/auth/login", {{"email", a.email}, {"password", "orbisk-test-pw"}}).status,
            429)
      << "the guesses count against sign-in too";
}

// ---- invitations and access requests ----

TEST(Members, InvitationsAreListedRevokedAndResent) {
  // An admin sends the invite, so admins, not just the owner, manage invitations. A fresh
  // invitation is pending, not expired, with 7 days left.
  Team t;
  t.svc.post("/invitations/send", {{"orgId", t.owner.org_id}, {"emails", {"new@example.test"}}},
             t.admin.token);
  const auto first = t.svc.newest_invitation_to("new@example.test");
  auto list = t.svc.get("/invitations?orgId=" + t.owner.org_id, t.admin.token);
  ASSERT_EQ(list.status, 200);
  std::string id;
  for (const auto& i : list.json["invitations"]) {
    if (i["invitee_email"] == "new@example.test" && i["status"] == "pending") {
      id = i["id"];
      EXPECT_EQ(i["isExpired"], false);
      EXPECT_EQ(i["remainingDays"], 7);
    }
  }
  ASSERT_FALSE(id.empty()) << list.body;

  // Re-sending mails a new link; the old one stops working.
  auto resent = t.svc.post("/invitations/" + id + "/resend", json::object(), t.admin.token);
  ASSERT_EQ(resent.status, 200) << resent.body;
  const auto second = t.svc.newest_invitation_to("new@example.test");
  ASSERT_NE(second, first);
  EXPECT_EQ(t.svc.get("/invitations/validate/" + first).json["valid"], false);
  EXPECT_EQ(t.svc.get("/invitations/validate/" + second).json["valid"], true);

  std::string second_id;
  // Listing without orgId works for the owner too.
  const auto after = t.svc.get("/invitations", t.owner.token);
  for (const auto& i : after.json["invitations"])
    if (i["invitee_email"] == "new@example.test" && i["status"] == "pending") second_id = i["id"];
  ASSERT_FALSE(second_id.empty());
  // Members may not revoke; after an admin revokes, the token fails validation and signup with it
  // is refused.
  EXPECT_EQ(
      t.svc.request("DELETE", "/invitations/" + second_id, std::nullopt, t.member.token).status,
      403);
  auto revoked = t.svc.request("DELETE", "/invitations/" + second_id, std::nullopt, t.admin.token);
  ASSERT_EQ(revoked.status, 200) << revoked.body;
  EXPECT_EQ(t.svc.get("/invitations/validate/" + second).json["valid"], false);
  auto refused = t.svc.post("/auth/signup", {{"email", "new@example.test"},
                                             {"password", "orbisk-test-pw"},
                                             {"firstName", "N"},
                                             {"lastName", "E"},
                                             {"invitationToken", second}});
  EXPECT_EQ(refused.status, 400) << "a revoked link cannot be used";
}

TEST(Members, RevokingAnAcceptedInvitationIsAConflictThatSaysWhy) {
  Team t;
  std::string id;
  const auto list = t.svc.get("/invitations", t.owner.token);
  for (const auto& i : list.json["invitations"])
    if (i["invitee_email"] == "member@example.test") id = i["id"];
  ASSERT_FALSE(id.empty());
  auto r = t.svc.request("DELETE", "/invitations/" + id, std::nullopt, t.owner.token);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.json["error"],
            "member@example.test already accepted this invitation and is a member now. Remove "
            "them from the workspace instead.");
  // Another workspace's owner cannot even see it.
  auto stranger = t.svc.signup("stranger@example.test", "Elsewhere");
  // Someone outside the workspace gets 404, not 403, so the invitation's existence is not
  // revealed.
  EXPECT_EQ(t.svc.request("DELETE", "/invitations/" + id, std::nullopt, stranger.token).status,
            404);
}

TEST(Members, AccessRequestsAreApprovedWithAnInvitationOrDenied) {
  Team t;
  // Requests need no token and name the workspace by its name, "Acme".
  for (const auto* email : {"asker@example.test", "denied@example.test"}) {
    ASSERT_EQ(
        t.svc.post("/workspace-access/request", {{"email", email}, {"workspaceIdentifier", "Acme"}})
            .status,
        200);
  }
  auto list = t.svc.get(t.org("/workspace-access-requests"), t.admin.token);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.json["requests"].size(), 2u) << list.body;
  std::string asker, denied;
  for (const auto& r : list.json["requests"]) {
    // updated_at must be in seconds: after a time in 2020 in seconds, and below the size a
    // millisecond value would have.
    EXPECT_GT(r["updated_at"].get<std::int64_t>(), 1'600'000'000);
    EXPECT_LT(r["updated_at"].get<std::int64_t>(), 100'000'000'000) << "seconds, not ms";
    (r["requester_email"] == "asker@example.test" ? asker : denied) = r["id"];
  }
  // An admin approves; approval sends an invitation to the requester.
  auto ok = t.svc.post(t.org("/workspace-access-requests/" + asker + "/approve"), json::object(),
                       t.admin.token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json["message"], "Access approved. An invitation was sent to asker@example.test.");
  EXPECT_FALSE(t.svc.newest_invitation_to("asker@example.test").empty());

  // Denial sends no invitation, and reviewed requests drop out of the list, so reviewing one again
  // gives 404.
  auto no = t.svc.post(t.org("/workspace-access-requests/" + denied + "/deny"), json::object(),
                       t.owner.token);
  ASSERT_EQ(no.status, 200);
  EXPECT_EQ(t.svc.newest_invitation_to("denied@example.test"), "");
  EXPECT_EQ(t.svc.get(t.org("/workspace-access-requests"), t.owner.token).json["requests"].size(),
            0u);
  EXPECT_EQ(t.svc
                .post(t.org("/workspace-access-requests/" + denied + "/approve"), json::object(),
                      t.owner.token)
                .status,
            404)
      << "a reviewed request cannot be reviewed again";
}

// The address already has a pending invitation when its access request is approved; approval
// replaces that link with a new one and the reply warns that the earlier link no longer works.
TEST(Members, ApprovingAnAddressWithAPendingInvitationWarns) {
  Team t;
  t.svc.post("/invitations/send", {{"orgId", t.owner.org_id}, {"emails", {"twice@example.test"}}},
             t.owner.token);
  t.svc.post("/workspace-access/request",
             {{"email", "twice@example.test"}, {"workspaceIdentifier", "Acme"}});
  const std::string id =
      t.svc.get(t.org("/workspace-access-requests"), t.owner.token).json["requests"][0]["id"];
  auto ok = t.svc.post(t.org("/workspace-access-requests/" + id + "/approve"), json::object(),
                       t.owner.token);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.json["warning"],
            "Their earlier invitation link no longer works; the new one replaces it.");
}

}  // namespace
