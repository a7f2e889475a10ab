// Channel management at the HTTP and socket level: which names are accepted,
// who may rename, describe, delete, invite, remove and leave, and the events
// that keep every member's channel list in step.
#include <gtest/gtest.h>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// A workspace with an owner, an admin and three plain members.
struct Crew {
  // One running service shared by every request in a test; each Crew builds a new one, so tests
  // never see each other's channels.
  TestService svc;
  Account owner, admin, member, member2, member3;
  std::string general;
  Account join(const std::string& email) { return svc.join(owner, email); }
  // The owner must sign up first because each join goes through the owner's account; the general
  // channel is looked up last, after all five accounts exist.
  Crew() {
    owner = svc.signup("owner@example.test", "Acme");
    admin = join("admin@example.test");
    member = join("member@example.test");
    member2 = join("member2@example.test");
    member3 = join("member3@example.test");
    // Only this account is promoted; member, member2 and member3 keep the default role, which the
    // permission table relies on.
    EXPECT_EQ(
        svc.request("PATCH", "/orgs/" + owner.org_id + "/memberships/" + admin.user_id + "/role",
                    json{{"role", "admin"}}, owner.token)
            .status,
        200);
    general = svc.general_channel(owner);
  }
  // A private channel made by `creator` with `others` invited; answers its id.
  std::string private_channel(const Account& creator, const std::string& name,
                              const std::vector<const Account*>& others) {
    // With isPublic false the channel is private, so it holds just the creator until the invites
    // below; an empty `others` leaves the creator alone in it.
    auto r = svc.post("/chat/channels", {{"name", name}, {"isPublic", false}}, creator.token);
    EXPECT_EQ(r.status, 201) << r.body;
    const std::string id = r.json["channel"]["id"];
    // Every invite is sent by the creator and must answer 200, so a row that later fails cannot be
    // blamed on a missing member.
    for (const auto* a : others)
      EXPECT_EQ(
          svc.post("/chat/channels/" + id + "/invite", {{"userId", a->user_id}}, creator.token)
              .status,
          200);
    return id;
  }
  // Reads the account's own channel list and scans it for the id; true means the account is
  // currently a member as far as that list shows.
  bool lists(const Account& a, const std::string& channel_id) {
    // A copy: the reply is a temporary that ends before a loop over its parts would.
    const auto channels = svc.get("/chat/channels", a.token).json["channels"];
    for (const auto& c : channels)
      if (c["id"] == channel_id) return true;
    return false;
  }
};

TEST(Channels, NamesThatAreBlankTooLongOrOnlyPunctuationAreRefused) {
  Crew t;
  // This channel exists first so the 409 rows below have something to collide with; the collisions
  // show that case, spaces, hyphens and underscores are not told apart.
  ASSERT_EQ(t.svc.post("/chat/channels", {{"name", "Team Announcements"}}, t.owner.token).status,
            201);
  struct Row {
    std::string name;
    int status;
    // For 201 rows this holds the stored name to compare; an empty string means the stored name is
    // not checked.
    std::string error;  // empty: the name as stored
  };
  // Rows run in order against one workspace, so every accepted name must differ from earlier ones;
  // 51 'a' is refused while 50 'b' passes, fixing the limit at 50.
  const std::vector<Row> rows = {
      {"", 400, "Channel name is required"},
      {"   \t ", 400, "Channel name is required"},
      {"!!!", 400, "Channel names need at least one letter or number"},
      {"#-_.", 400, "Channel names need at least one letter or number"},
      {"\u2014\u2026", 400, "Channel names need at least one letter or number"},
      {std::string(51, 'a'), 400, "Channel names can be at most 50 characters"},
      {"line\x01break", 400, "Channel names cannot contain control characters"},
      {"team-announcements", 409, "A channel with this name already exists"},
      {"TEAM_announcements", 409, "A channel with this name already exists"},
      {"GENERAL", 409, "A channel with this name already exists"},
      {std::string(50, 'b'), 201, ""},
      // 50 characters of two bytes each are 50 characters, not 100.
      {std::string() +
           [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "\u00e9";
             return s;
           }(),
       201, ""},
      {"  #design   crit  ", 201, "design crit"},
      {"\u65e5\u672c", 201, "\u65e5\u672c"},
  };
  for (const auto& r : rows) {
    auto res = t.svc.post("/chat/channels", {{"name", r.name}}, t.owner.token);
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
    // Refused rows compare the error text; accepted rows compare the stored name only when one is
    // given, e.g. "  #design   crit  " must come back trimmed, without '#', with inner spaces
    // collapsed to "design crit".
    if (r.status != 201) {
      EXPECT_EQ(res.json["error"], r.error) << r.name;
    } else if (!r.error.empty()) {
      EXPECT_EQ(res.json["channel"]["name"], r.error) << r.name;
    }
  }
  // Renaming follows the same rules.
  auto own = t.svc.post("/chat/channels", {{"name", "renamable"}}, t.owner.token);
  const std::string id = own.json["channel"]["id"];
  for (const auto& [name, status] :
       std::vector<std::pair<std::string, int>>{{"  ", 400},
                                                {"???", 400},
                                                {std::string(51, 'x'), 400},
                                                {"team announcements", 409},
                                                {"Renamable", 200}}) {
    EXPECT_EQ(
        t.svc.request("PATCH", "/chat/channels/" + id, json{{"name", name}}, t.owner.token).status,
        status)
        << name;
  }
}

TEST(Channels, WhoMayDoWhatAndWithWhichAnswer) {
  Crew t;
  enum class Act { rename, describe, remove_other, leave, invite, remove_channel };
  struct Row {
    const char* name;
    // References into `t`, which outlives the table, so no account is copied.
    const Account& actor;
    Act act;
    int status;
  };
  // Each row gets a fresh private channel made by `member` with everyone else in it.
  const std::vector<Row> rows = {
      {"the creator renames", t.member, Act::rename, 200},
      {"an admin renames", t.admin, Act::rename, 200},
      {"the owner renames", t.owner, Act::rename, 200},
      {"another member renames", t.member2, Act::rename, 403},
      {"another member describes", t.member2, Act::describe, 200},
      {"the creator removes a member", t.member, Act::remove_other, 200},
      {"an admin removes a member", t.admin, Act::remove_other, 200},
      {"another member removes a member", t.member2, Act::remove_other, 403},
      {"a member leaves", t.member2, Act::leave, 200},
      {"the creator leaves", t.member, Act::leave, 200},
      {"a member invites", t.member2, Act::invite, 200},
      {"the creator deletes", t.member, Act::remove_channel, 200},
      {"an admin deletes", t.admin, Act::remove_channel, 200},
      {"another member deletes", t.member2, Act::remove_channel, 403},
  };
  // Counter that gives each row's channel a unique name (room-1, room-2, …) and each rename a
  // unique target, so no row trips the duplicate-name check.
  int n = 0;
  for (const auto& r : rows) {
    // A new channel per row keeps earlier leaves, removals and deletions from changing what later
    // rows find.
    const auto id = t.private_channel(t.member, "room-" + std::to_string(++n),
                                      {&t.owner, &t.admin, &t.member2, &t.member3});
    const auto base = "/chat/channels/" + id;
    Reply res;
    switch (r.act) {
      case Act::rename:
        res =
            t.svc.request("PATCH", base, json{{"name", "new-" + std::to_string(n)}}, r.actor.token);
        break;
      case Act::describe:
        res = t.svc.request("PATCH", base, json{{"description", "about"}}, r.actor.token);
        break;
      // member3 is always the one removed, so the actor differs from the person removed in every
      // row.
      case Act::remove_other:
        res = t.svc.request("DELETE", base + "/members/" + t.member3.user_id, std::nullopt,
                            r.actor.token);
        break;
      case Act::leave:
        res = t.svc.post(base + "/leave", json::object(), r.actor.token);
        break;
      // member3 is first taken out by the creator (result unchecked) so the invite adds someone
      // who is not already a member.
      case Act::invite:
        t.svc.request("DELETE", base + "/members/" + t.member3.user_id, std::nullopt,
                      t.member.token);
        res = t.svc.post(base + "/invite", {{"userId", t.member3.user_id}}, r.actor.token);
        break;
      case Act::remove_channel:
        res = t.svc.request("DELETE", base, std::nullopt, r.actor.token);
        break;
    }
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
  }
}

TEST(Channels, GeneralDirectMessagesAndPublicChannelsKeepTheirMembers) {
  Crew t;
  auto pub = t.svc.post("/chat/channels", {{"name", "town-hall"}}, t.member.token);
  const std::string town = pub.json["channel"]["id"];
  auto dm = t.svc.post("/chat/dms", {{"otherUserId", t.member2.user_id}}, t.member.token);
  const std::string dm_id = dm.json["channel"]["id"];
  const auto priv = t.private_channel(t.member, "inner", {&t.member2});
  struct Row {
    const char* name;
    std::string method, target;
    const Account& actor;
    int status;
  };
  // Order matters: the row that fails to remove member2 from town-hall runs before member2 leaves
  // it, so member2 is still inside when the removal is tried.
  const std::vector<Row> rows = {
      {"the owner deletes general", "DELETE", "/chat/channels/" + t.general, t.owner, 409},
      {"a member leaves general", "POST", "/chat/channels/" + t.general + "/leave", t.member, 409},
      {"the owner removes a member from general", "DELETE",
       "/chat/channels/" + t.general + "/members/" + t.member.user_id, t.owner, 409},
      {"the creator removes a member from a public channel", "DELETE",
       "/chat/channels/" + town + "/members/" + t.member2.user_id, t.member, 400},
      {"a member leaves a direct message", "POST", "/chat/channels/" + dm_id + "/leave", t.member,
       400},
      {"a direct message is deleted", "DELETE", "/chat/channels/" + dm_id, t.owner, 404},
      {"someone outside removes from a private channel", "DELETE",
       "/chat/channels/" + priv + "/members/" + t.member2.user_id, t.admin, 404},
      {"the creator removes someone who is not in it", "DELETE",
       "/chat/channels/" + priv + "/members/" + t.member3.user_id, t.member, 404},
      {"a member leaves a public channel", "POST", "/chat/channels/" + town + "/leave", t.member2,
       200},
  };
  for (const auto& r : rows) {
    // POST rows send an empty JSON object and DELETE rows send no body.
    const auto res = t.svc.request(
        r.method, r.target, r.method == "POST" ? std::optional<json>(json::object()) : std::nullopt,
        r.actor.token);
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
  }
  // Renaming general keeps it the workspace's general channel.
  ASSERT_EQ(
      t.svc.request("PATCH", "/chat/channels/" + t.general, json{{"name", "lobby"}}, t.owner.token)
          .status,
      200);
  EXPECT_EQ(
      t.svc.request("DELETE", "/chat/channels/" + t.general, std::nullopt, t.owner.token).status,
      409);
  // Confirms the 200 leave row actually took member2 out of town-hall.
  EXPECT_FALSE(t.lists(t.member2, town)) << "left the public channel";
}

TEST(Channels, APublicChannelSomeoneLeftIsListedForThemAndJoinedAgain) {
  Crew t;
  const std::string town =
      t.svc.post("/chat/channels", {{"name", "town-hall"}}, t.member.token).json["channel"]["id"];
  // old-news exists only to be left and then deleted, giving a deleted channel for the 410 row
  // below.
  const std::string gone =
      t.svc.post("/chat/channels", {{"name", "old-news"}}, t.member.token).json["channel"]["id"];
  const auto priv = t.private_channel(t.member, "inner", {});
  const std::string dm =
      t.svc.post("/chat/dms", {{"otherUserId", t.member3.user_id}}, t.member.token)
          .json["channel"]["id"];
  // A second workspace whose general channel must stay out of reach for this crew.
  const auto elsewhere = t.svc.signup("else@example.test", "Elsewhere");
  const auto foreign = t.svc.general_channel(elsewhere);
  for (const auto& id : {town, gone})
    ASSERT_EQ(t.svc.post("/chat/channels/" + id + "/leave", json::object(), t.member2.token).status,
              200);
  ASSERT_EQ(t.svc.request("DELETE", "/chat/channels/" + gone, std::nullopt, t.member.token).status,
            200);
  const auto joinable = [&](const Account& a) {
    std::vector<std::string> ids;
    const auto listed = t.svc.get("/chat/public-channels", a.token).json["channels"];
    for (const auto& c : listed) ids.push_back(c["id"]);
    return ids;
  };
  // Only town-hall is offered to member2: old-news is deleted, and private channels, direct
  // messages and the other workspace's channel are never listed.
  EXPECT_EQ(joinable(t.member2), std::vector<std::string>{town});
  // member3 never left town-hall, so nothing is left for them to join.
  EXPECT_TRUE(joinable(t.member3).empty());

  struct Row {
    const char* name;
    std::string channel;
    int status;
  };
  // Channels the caller cannot see or that do not exist answer 404; only a channel that existed
  // and was deleted answers 410.
  const std::vector<Row> refused = {
      {"a private channel", priv, 404},
      {"someone else's direct message", dm, 404},
      {"another workspace's channel", foreign, 404},
      {"a deleted channel", gone, 410},
      {"no channel", "nope", 404},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(
        t.svc.post("/chat/channels/" + r.channel + "/join", json::object(), t.member2.token).status,
        r.status)
        << r.name;
  }
  // A refused join must not have slipped member2 into the private channel.
  EXPECT_FALSE(t.lists(t.member2, priv));

  // The socket is authenticated before the join so the membership event is not missed.
  SocketClient socket(t.svc.port());
  ASSERT_TRUE(socket.authenticate(t.member2.token));
  auto joined = t.svc.post("/chat/channels/" + town + "/join", json::object(), t.member2.token);
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(joined.json["channel"]["id"], town);
  // Rejoining starts the channel with no unread messages for member2.
  EXPECT_EQ(joined.json["channel"]["unread_count"], 0);
  auto added = socket.wait_for("channel-membership-added");
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["channelId"], town);
  EXPECT_TRUE(t.lists(t.member2, town));
  EXPECT_TRUE(joinable(t.member2).empty());
  // Joining a channel already joined answers 200 again rather than an error.
  EXPECT_EQ(t.svc.post("/chat/channels/" + town + "/join", json::object(), t.member2.token).status,
            200)
      << "joining twice is harmless";
}

TEST(Channels, EveryMemberHearsOfRenamesRemovalsAndDeletion) {
  Crew t;
  const auto id = t.private_channel(t.member, "project-x", {&t.member2, &t.member3});
  // watcher is member2 (stays in), removed is member3 (taken out later), outsider is the owner,
  // who was never invited to this private channel.
  SocketClient watcher(t.svc.port()), removed(t.svc.port()), outsider(t.svc.port());
  ASSERT_TRUE(watcher.authenticate(t.member2.token));
  ASSERT_TRUE(removed.authenticate(t.member3.token));
  ASSERT_TRUE(outsider.authenticate(t.owner.token));

  // One PATCH changes both name and description, and both are expected in a single channel-updated
  // event.
  ASSERT_EQ(t.svc
                .request("PATCH", "/chat/channels/" + id,
                         json{{"name", "project-y"}, {"description", "the sequel"}}, t.member.token)
                .status,
            200);
  auto updated = watcher.wait_for("channel-updated");
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["channelId"], id);
  EXPECT_EQ((*updated)["channel"]["name"], "project-y");
  EXPECT_EQ((*updated)["channel"]["description"], "the sequel");
  // The event goes to several members at once, so it carries no per-user unread_count.
  EXPECT_FALSE((*updated)["channel"].contains("unread_count")) << "no one's own counts";

  ASSERT_EQ(t.svc
                .request("DELETE", "/chat/channels/" + id + "/members/" + t.member3.user_id,
                         std::nullopt, t.member.token)
                .status,
            200);
  // The removed member is told which channel and which workspace, while the remaining members get
  // a separate members-changed event.
  auto gone = removed.wait_for("channel-membership-removed");
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["channelId"], id);
  EXPECT_EQ((*gone)["orgId"], t.owner.org_id);
  auto changed = watcher.wait_for("channel-members-changed");
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)["channelId"], id);
  EXPECT_FALSE(t.lists(t.member3, id));
  EXPECT_EQ(t.svc.get("/chat/channels/" + id + "/bootstrap", t.member3.token).status, 404);
  // After member3 is removed, the members left are the creator and member2, hence 2.
  EXPECT_EQ(t.svc.get("/chat/channels/" + id + "/members", t.member2.token).json["members"].size(),
            2U);

  ASSERT_EQ(t.svc.request("DELETE", "/chat/channels/" + id, std::nullopt, t.member.token).status,
            200);
  auto deleted = watcher.wait_for("channel-deleted");
  ASSERT_TRUE(deleted);
  EXPECT_EQ((*deleted)["channelId"], id);
  // member3 left the channel before it was deleted, so within 300 ms no deletion event reaches
  // them.
  EXPECT_FALSE(removed.wait_for("channel-deleted", std::chrono::milliseconds(300)))
      << "a former member hears nothing more";
  // The owner is outside the channel and got no event from the earlier rename either.
  EXPECT_FALSE(outsider.wait_for("channel-updated", std::chrono::milliseconds(100)))
      << "the private channel's events stay inside it";
}

}  // namespace
