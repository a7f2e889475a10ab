// Notification frames of new messages (who gets one, what it says) and
// presence that turns offline when a socket's heartbeats stop.
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "domain/notifications.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;
namespace notifications = orbisk::domain::notifications;

namespace {

// Builds the span markup of one mention. The label appears both as data-label and as the visible
// text after "@", so mention("u-7", "Cy") renders "@Cy". That is why the frame bodies in these
// tests read "hey @Mate".
std::string mention(const std::string& id, const std::string& label) {
  return R"(<span data-type="mention" class="mention" data-id=")" + id + R"(" data-label=")" +
         label + R"(" data-mention-suggestion-char="@">@)" + label + "</span>";
}

struct RecipientCase {
  const char* name;
  bool is_dm;
  std::vector<std::string> mentions;
  std::vector<std::string> expected;
};

class Recipients : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(Recipients, FollowTheRules) {
  const auto& c = GetParam();
  // Only "bo" counts as online, which separates broadcast:here from broadcast:channel.
  const std::unordered_set<std::string> online{"bo"};
  // Built from the DM flag, the author "ann", the four members and the mentioned ids.
  const notifications::Audience audience{c.is_dm, "ann", {"ann", "bo", "cy", "di"}, c.mentions};
  EXPECT_EQ(notifications::recipients(audience,
                                      [&](const std::string& id) { return online.count(id) > 0; }),
            c.expected);
}

// The author never gets a notification, and mentions of non-members are dropped. broadcast:here
// reaches only online members. A repeated mention ("di", "di") yields one entry, and here plus a
// mention gives the union {"bo", "di"}.
INSTANTIATE_TEST_SUITE_P(
    Table, Recipients,
    ::testing::Values(
        RecipientCase{"plain_channel_message", false, {}, {}},
        RecipientCase{"direct_message", true, {}, {"bo", "cy", "di"}},
        RecipientCase{"mention", false, {"cy"}, {"cy"}},
        RecipientCase{"mention_of_author_and_outsider", false, {"ann", "zed"}, {}},
        RecipientCase{"broadcast_channel", false, {"broadcast:channel"}, {"bo", "cy", "di"}},
        RecipientCase{"broadcast_here_reaches_online_only", false, {"broadcast:here"}, {"bo"}},
        RecipientCase{"here_and_mention", false, {"broadcast:here", "di", "di"}, {"bo", "di"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationText, MentionIdsComeFromMentionElementsOnly) {
  const auto html = "<p>" + mention("u-7", "Cy") + " and " + mention("broadcast:here", "here") +
                    R"( <span data-id="u-9">not a mention</span> <a data-id="u-8">x</a></p>)";
  // Only spans with data-type="mention" count. The plain span's and the link's data-id are
  // ignored, broadcast ids are returned as written, and ids keep document order.
  EXPECT_EQ(notifications::mention_ids(html), (std::vector<std::string>{"u-7", "broadcast:here"}));
}

TEST(NotificationText, PlainTextDropsMarkupAndCuts) {
  // Tags are stripped, entities decoded, and separate paragraphs joined with one space. A
  // paragraph of blanks yields an empty string.
  EXPECT_EQ(
      notifications::plain_text("<p>Lunch &amp; <strong>coffee</strong>?</p><p>at 12</p>", 80),
      "Lunch & coffee? at 12");
  EXPECT_EQ(notifications::plain_text("<p>   </p>", 80), "");
  // The limit counts characters, not bytes: five characters of "héllo wörld" give "héllo" plus an
  // ellipsis.
  EXPECT_EQ(notifications::plain_text("<p>héllo wörld</p>", 5), "héllo…");
  // Script tags go but their text stays. Escaped entities come out as literal angle brackets.
  EXPECT_EQ(notifications::plain_text("<script>x</script>&lt;b&gt;", 80), "x<b>");
}

// An owner who signs up with a new workspace, a second member who joins it, and the id of its
// general channel.
struct Team {
  TestService svc;
  Account owner, mate;
  std::string general;
  explicit Team(TestService::Options options = {}) : svc(std::move(options)) {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    general = svc.general_channel(owner);
  }
  std::string dm() {
    auto opened = svc.post("/chat/dms", {{"orgId", owner.org_id}, {"otherUserId", mate.user_id}},
                           owner.token);
    // The channel id may come back as a JSON string or an integer; both are returned as a string.
    return opened.json["channel"]["id"].is_string()
               ? opened.json["channel"]["id"].get<std::string>()
               : std::to_string(opened.json["channel"]["id"].get<std::int64_t>());
  }
  void post(const std::string& channel, const std::string& text, const Account& as) {
    // An ASSERT in a void helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(
        svc.post("/chat/channels/" + channel + "/messages", {{"text", text}}, as.token).status,
        201);
  }
};

TEST(NotificationFrames, DirectMessageNotifiesTheOtherMemberOnceAndNeverTheAuthor) {
  Team t;
  const auto dm = t.dm();
  SocketClient owner(t.svc.port()), mate(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  ASSERT_TRUE(mate.authenticate(t.mate.token));

  t.post(dm, "<p>Are you free at <em>3</em>?</p>", t.owner);

  // Waits up to 1500 ms for notification frames; exactly one must arrive for the other DM member.
  auto frames = mate.collect("notification", 1500ms);
  ASSERT_EQ(frames.size(), 1U);
  const auto me = t.svc.get("/auth/me", t.owner.token).json["user"];
  // A DM's title is the author's first and last name.
  EXPECT_EQ(frames[0]["title"],
            me["first_name"].get<std::string>() + " " + me["last_name"].get<std::string>());
  EXPECT_EQ(frames[0]["body"], "Are you free at 3?");
  EXPECT_EQ(frames[0]["channelId"], dm);
  // The author's socket must get nothing within 300 ms.
  EXPECT_TRUE(owner.collect("notification", 300ms).empty());
}

TEST(NotificationFrames, ChannelMessagesNotifyOnlyOnMentionOrBroadcast) {
  Team t;
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));

  t.post(t.general, "<p>no one in particular</p>", t.owner);
  t.post(t.general, "<p>hey " + mention(t.mate.user_id, "Mate") + "</p>", t.owner);
  t.post(t.general, "<p>" + mention("broadcast:channel", "channel") + " standup</p>", t.owner);

  auto frames = mate.collect("notification", 1500ms);
  // The plain message makes no frame; only the mention and the broadcast do, in posting order.
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0]["body"], "hey @Mate");
  // Channel notifications carry the channel name in the title.
  EXPECT_TRUE(frames[0]["title"].get<std::string>().ends_with(" in #general")) << frames[0];
  EXPECT_EQ(frames[1]["body"], "@channel standup");
}

TEST(PresenceExpiry, SilentSocketTurnsOfflineForTheOthers) {
  TestService::Options options;
  // Presence expires after 1.5 s without a heartbeat.
  options.configure = [](Config& c) { c.presence_expiry_ms = 1500; };
  Team t(options);
  SocketClient owner(t.svc.port()), mate(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  const auto beat = [](SocketClient& c) {
    c.send({{"type", "presence-heartbeat"}, {"state", "online"}});
  };
  const auto mate_offline = [&](const json& batch) {
    return batch["users"][0]["userId"] == t.mate.user_id &&
           batch["users"][0]["presence"] == "offline";
  };
  // Both keep beating for longer than the expiry: nobody turns offline.
  for (int i = 0; i < 8; ++i) {
    // Eight rounds of 300 ms make 2.4 s, longer than the 1.5 s expiry, yet each side beats every
    // 300 ms.
    std::this_thread::sleep_for(300ms);
    beat(owner);
    beat(mate);
  }
  for (const auto& batch : owner.collect("presence-batch", 100ms))
    EXPECT_FALSE(mate_offline(batch));
  // Then the mate's client goes silent, as a vanished one does (its socket stays open).
  std::optional<json> offline;
  // Up to 20 rounds of roughly 300 ms each. The owner keeps beating so that only the mate expires,
  // and the loop stops at the first batch reporting the mate offline.
  for (int i = 0; i < 20 && !offline; ++i) {
    beat(owner);
    for (const auto& batch : owner.collect("presence-batch", 300ms)) {
      if (mate_offline(batch)) offline = batch;
    }
  }
  ASSERT_TRUE(offline) << "no offline batch after the heartbeats stopped";
  // The HTTP presence query must agree with the pushed batch.
  auto q = t.svc.post("/chat/presence/query", {{"userIds", {t.mate.user_id}}}, t.owner.token);
  EXPECT_EQ(q.json["users"][0]["presence"], "offline");
}

}  // namespace
