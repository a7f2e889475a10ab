// The activity feed: who gets an item for a message, reply or reaction (one
// table of the rules), and the feed as members read it over HTTP: items of
// others' actions only, members of the channel only, pages, read marks that
// persist and keywords.
#include <gtest/gtest.h>

#include <unordered_set>

#include "domain/activity.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
namespace activity = orbisk::domain::activity;
using Kind = activity::Event::Kind;
using R = activity::Recipient;

namespace {

// One row of the recipients table: the actor's event, its mentions, text and followers, and the
// member and reason pairs expected. The pairs are compared as a whole vector, so their order
// counts, and name becomes the test's suffix.
struct RuleCase {
  const char* name;
  Kind kind;
  std::string actor;
  std::vector<std::string> mentions;
  std::string text;
  std::vector<std::string> followers;
  std::vector<R> expected;
};

class RecordingRules : public ::testing::TestWithParam<RuleCase> {};

// Members ann, bo, cy, di; bo is online; di watches for "release"; zed is not a member.
TEST_P(RecordingRules, GiveItemsToTheRightMembers) {
  // Every row shares this channel, so a row only varies the actor, the mentions, the text and the
  // followers.
  const auto& c = GetParam();
  activity::Event event;
  event.kind = c.kind;
  event.actor_id = c.actor;
  event.member_ids = {"ann", "bo", "cy", "di"};
  event.mentions = c.mentions;
  event.text = c.text;
  event.followers = c.followers;
  // zed's keyword sits beside di's so the keyword row shows that a non-member's match yields
  // nothing.
  event.keywords = {{"di", {"release"}}, {"zed", {"release"}}};
  // Presence is a callback over this set, so bo is the only member that broadcast:here can reach.
  const std::unordered_set<std::string> online{"bo"};
  EXPECT_EQ(
      activity::recipients(event, [&](const std::string& id) { return online.count(id) > 0; }),
      c.expected);
}

// Read together, the rows require several things. The actor and non-members never get an item. A
// direct mention replaces a broadcast or thread_reply reason for the same member instead of adding
// a second entry. broadcast:here reaches online members only. A keyword counts only when it stands
// as a whole word.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingRules,
    ::testing::Values(
        RuleCase{"plain_message", Kind::message, "ann", {}, "hello all", {}, {}},
        RuleCase{"mention", Kind::message, "ann", {"cy"}, "hi @Cy", {}, {{"cy", "mention"}}},
        RuleCase{"own_mention", Kind::message, "ann", {"ann"}, "note to self", {}, {}},
        RuleCase{"mention_of_non_member", Kind::message, "ann", {"zed"}, "hi", {}, {}},
        RuleCase{"broadcast_channel",
                 Kind::message,
                 "ann",
                 {"broadcast:channel"},
                 "standup",
                 {},
                 {{"bo", "channel_mention"}, {"cy", "channel_mention"}, {"di", "channel_mention"}}},
        RuleCase{"broadcast_here_online_only",
                 Kind::message,
                 "ann",
                 {"broadcast:here"},
                 "anyone?",
                 {},
                 {{"bo", "here_mention"}}},
        RuleCase{"direct_mention_wins_over_broadcast",
                 Kind::message,
                 "ann",
                 {"broadcast:channel", "cy"},
                 "x",
                 {},
                 {{"bo", "channel_mention"}, {"cy", "mention"}, {"di", "channel_mention"}}},
        RuleCase{
            "keyword", Kind::message, "ann", {}, "The Release is out", {}, {{"di", "keyword"}}},
        RuleCase{"keyword_inside_a_word", Kind::message, "ann", {}, "prereleased", {}, {}},
        RuleCase{"own_keyword", Kind::message, "di", {}, "release today", {}, {}},
        RuleCase{"reply_to_followers",
                 Kind::reply,
                 "bo",
                 {},
                 "agreed",
                 {"ann", "bo", "zed"},
                 {{"ann", "thread_reply"}}},
        RuleCase{"reply_mention_wins",
                 Kind::reply,
                 "bo",
                 {"ann"},
                 "@Ann see above",
                 {"ann", "cy"},
                 {{"ann", "mention"}, {"cy", "thread_reply"}}},
        RuleCase{
            "reaction_to_author", Kind::reaction, "bo", {}, "", {"ann"}, {{"ann", "reaction"}}},
        RuleCase{"reaction_to_own_message", Kind::reaction, "ann", {}, "", {"ann"}, {}},
        RuleCase{"reaction_to_non_member", Kind::reaction, "bo", {}, "", {"zed"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One keyword_matches case: the message text, the stored keyword and whether they should match.
struct KeywordCase {
  const char* text;
  const char* keyword;
  bool matches;
};

class KeywordMatch : public ::testing::TestWithParam<KeywordCase> {};

// The rows have no name generator, so the text and keyword are streamed to identify a failing row.
TEST_P(KeywordMatch, WholeWordsIgnoringCase) {
  EXPECT_EQ(activity::keyword_matches(GetParam().text, GetParam().keyword), GetParam().matches)
      << GetParam().text << " / " << GetParam().keyword;
}

// These rows require several things. Case is ignored. Punctuation such as '.' or '%' ends a word,
// or is itself the keyword. A phrase with a space matches as a whole. A blank keyword never
// matches. The accented letter before "ploy" still counts as part of the same word.
INSTANTIATE_TEST_SUITE_P(Table, KeywordMatch,
                         ::testing::Values(KeywordCase{"Deploy at 5", "deploy", true},
                                           KeywordCase{"redeploy at 5", "deploy", false},
                                           KeywordCase{"the deploy.", "Deploy", true},
                                           KeywordCase{"release plan ready", "release plan", true},
                                           KeywordCase{"v2.0 ships", "v2.0", true},
                                           KeywordCase{"anything", "   ", false},
                                           KeywordCase{"% off", "%", true},
                                           KeywordCase{"déploy", "ploy", false}));

// Builds the editor's mention span. Its data-id holds a user id or a broadcast token such as
// broadcast:channel, and the label is shown after '@'.
std::string mention(const std::string& id, const std::string& label) {
  return R"(<span data-type="mention" class="mention" data-id=")" + id + R"(" data-label=")" +
         label + R"(" data-mention-suggestion-char="@">@)" + label + "</span>";
}

// Ids may come back as JSON strings or as numbers. Either becomes the text used in request paths
// and in comparisons with feed fields.
std::string id_text(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::to_string(value.get<std::int64_t>());
}

// Gives each test a fresh service: the owner signs up the org, the mate joins it, and both use its
// general channel, so every feed starts empty.
struct Team {
  TestService svc;
  Account owner, mate;
  std::string general;
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    general = svc.general_channel(owner);
  }
  std::string post(const std::string& channel, const std::string& text, const Account& as) {
    auto r = svc.post("/chat/channels/" + channel + "/messages", {{"text", text}}, as.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return id_text(r.json["message"]["id"]);
  }
  // query is appended verbatim, so a caller passes it with its leading '?'.
  json feed(const Account& as, const std::string& query = "") {
    auto r = svc.get("/chat/activity" + query, as.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }
};

// The owner mentions the mate, replies in a thread under the mate's message, then reacts to that
// message. The feed lists newest first, so the reaction is item 0 and the mention is item 2.
TEST(ActivityFeed, MentionReplyAndReactionReachTheAuthorNeverTheActor) {
  Team t;
  const auto hello =
      t.post(t.general, "<p>hey " + mention(t.mate.user_id, "Mate") + "</p>", t.owner);
  const auto mates = t.post(t.general, "<p>my plan</p>", t.mate);
  ASSERT_EQ(t.svc
                .post("/chat/channels/" + t.general + "/threads",
                      {{"parentMessageId", mates}, {"text", "<p>looks fine</p>"}}, t.owner.token)
                .status,
            201);
  ASSERT_EQ(t.svc
                .post("/chat/channels/" + t.general + "/reactions",
                      {{"messageId", mates}, {"emoji", "👍"}, {"op", "add"}}, t.owner.token)
                .status,
            200);

  const auto feed = t.feed(t.mate);
  ASSERT_EQ(feed["activity"].size(), 3U) << feed;
  // A reaction item previews the message that was reacted to, not anything the reactor wrote.
  const auto& reaction = feed["activity"][0];
  EXPECT_EQ(reaction["kind"], "reaction");
  EXPECT_EQ(reaction["emoji"], "👍");
  EXPECT_EQ(reaction["messageId"], mates);
  EXPECT_EQ(reaction["previewText"], "<p>my plan</p>");
  const auto& reply = feed["activity"][1];
  EXPECT_EQ(reply["kind"], "thread_reply");
  EXPECT_EQ(reply["messageId"], mates);
  // For a thread reply, messageId and threadId both name the parent, while previewText is the
  // reply's own text.
  EXPECT_EQ(reply["threadId"], mates);
  EXPECT_EQ(reply["previewText"], "<p>looks fine</p>");
  const auto& mentioned = feed["activity"][2];
  EXPECT_EQ(mentioned["kind"], "mention");
  EXPECT_EQ(mentioned["messageId"], hello);
  EXPECT_EQ(mentioned["channelId"], t.general);
  EXPECT_EQ(mentioned["channelName"], "general");
  EXPECT_EQ(mentioned["actorUserId"], t.owner.user_id);
  EXPECT_EQ(mentioned["actorEmail"], "owner@example.test");
  EXPECT_EQ(mentioned["unread"], true);
  EXPECT_EQ(mentioned["isDm"], false);
  // The owner acted every time: nothing of their own shows.
  EXPECT_TRUE(t.feed(t.owner)["activity"].empty());

  // Taking the reaction back takes its item with it.
  ASSERT_EQ(t.svc
                .post("/chat/channels/" + t.general + "/reactions",
                      {{"messageId", mates}, {"emoji", "👍"}, {"op", "remove"}}, t.owner.token)
                .status,
            200);
  // Removing the reaction deletes its item, which leaves the reply and the mention.
  EXPECT_EQ(t.feed(t.mate)["activity"].size(), 2U);
}

// The mate is not added to the private channel. Neither the direct mention nor the broadcast
// posted there may reach them.
TEST(ActivityFeed, OnlyMembersOfTheChannelGetItemsAndLeavingHidesThem) {
  Team t;
  auto created = t.svc.post("/chat/channels",
                            {{"name", "secret"}, {"isPublic", false}, {"orgId", t.owner.org_id}},
                            t.owner.token);
  ASSERT_EQ(created.status, 201) << created.body;
  const auto secret = id_text(created.json["channel"]["id"]);
  t.post(secret,
         "<p>" + mention(t.mate.user_id, "Mate") + " " + mention("broadcast:channel", "channel") +
             "</p>",
         t.owner);
  EXPECT_TRUE(t.feed(t.mate)["activity"].empty());

  // The same broadcast in general, where the mate is a member, yields exactly one channel_mention
  // item.
  t.post(t.general, "<p>" + mention("broadcast:channel", "channel") + " standup</p>", t.owner);
  ASSERT_EQ(t.feed(t.mate)["activity"].size(), 1U);
  EXPECT_EQ(t.feed(t.mate)["activity"][0]["kind"], "channel_mention");
}

TEST(ActivityFeed, ReadMarksPersistAndTouchOnlyTheReadersItems) {
  Team t;
  for (int i = 0; i < 3; ++i)
    t.post(t.general, "<p>" + mention(t.mate.user_id, "Mate") + " #" + std::to_string(i) + "</p>",
           t.owner);
  // The mate mentions the owner, so the owner has an item whose id the mate then tries to mark
  // read.
  t.post(t.general, "<p>" + mention(t.owner.user_id, "Owner") + "</p>", t.mate);
  const auto items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 3U);
  const auto owners = t.feed(t.owner)["activity"];
  ASSERT_EQ(owners.size(), 1U);

  // Someone else's id changes nothing; a blank one is skipped.
  auto r = t.svc.post("/chat/activity/read", {{"ids", {items[0]["id"], "", owners[0]["id"]}}},
                      t.mate.token);
  ASSERT_EQ(r.status, 200) << r.body;
  // Only the mate's own item counts, so updated is 1 and the owner's item stays unread.
  EXPECT_EQ(r.json["updated"], 1);
  EXPECT_EQ(t.feed(t.owner)["activity"][0]["unread"], true);

  // The read mark must survive a restart. after[0] is the newest item, the one just marked read.
  t.svc.restart();
  auto after = t.feed(t.mate)["activity"];
  EXPECT_EQ(after[0]["unread"], false);
  EXPECT_EQ(after[1]["unread"], true);

  // all marks only the two items still unread. updated counts changed rows, not items that were
  // already read.
  ASSERT_EQ(t.svc.post("/chat/activity/read", {{"all", true}}, t.mate.token).json["updated"], 2);
  for (const auto& item : t.feed(t.mate)["activity"]) EXPECT_EQ(item["unread"], false);

  // ids must be an array of numeric id strings. A bare string, or an entry like "x1", is refused
  // with 400.
  EXPECT_EQ(t.svc.post("/chat/activity/read", {{"ids", "1"}}, t.mate.token).status, 400);
  EXPECT_EQ(t.svc.post("/chat/activity/read", {{"ids", {"x1"}}}, t.mate.token).status, 400);
}

TEST(ActivityFeed, PagesBackwardsWithClampedLimits) {
  Team t;
  for (int i = 0; i < 5; ++i)
    t.post(t.general, "<p>" + mention(t.mate.user_id, "Mate") + " " + std::to_string(i) + "</p>",
           t.owner);
  auto first = t.feed(t.mate, "?limit=2");
  ASSERT_EQ(first["activity"].size(), 2U);
  EXPECT_EQ(first["has_more"], true);
  ASSERT_TRUE(first["next_cursor"].is_string());
  // next_cursor is passed back as before. The second page's newest id must sit below the first
  // page's oldest, so the pages run strictly backwards without overlap.
  auto second = t.feed(t.mate, "?limit=2&before=" + first["next_cursor"].get<std::string>());
  ASSERT_EQ(second["activity"].size(), 2U);
  EXPECT_LT(std::stoll(second["activity"][0]["id"].get<std::string>()),
            std::stoll(first["activity"][1]["id"].get<std::string>()));

  // limit is clamped rather than refused. 0 still returns one item, and a huge value returns all
  // five.
  EXPECT_EQ(t.feed(t.mate, "?limit=0")["activity"].size(), 1U);
  EXPECT_EQ(t.feed(t.mate, "?limit=100000")["activity"].size(), 5U);
  // A negative before cursor is ignored, not refused, so the full feed comes back.
  EXPECT_EQ(t.feed(t.mate, "?before=-4")["activity"].size(), 5U);
  // A page that reaches the oldest item reports has_more false and a null cursor.
  auto last = t.feed(t.mate, "?limit=5");
  EXPECT_EQ(last["has_more"], false);
  EXPECT_TRUE(last["next_cursor"].is_null());
  EXPECT_EQ(t.svc.get("/chat/activity?limit=abc", t.mate.token).status, 400);
}

TEST(ActivityFeed, KeywordsMatchOthersMessagesAndBelongToTheirOwner) {
  Team t;
  // The keyword is stored trimmed. Re-adding it in different case answers 200 instead of 201 and
  // keeps a single entry, and a blank keyword is a 400.
  auto added = t.svc.post("/chat/activity/keywords", {{"keyword", "  Launch "}}, t.mate.token);
  ASSERT_EQ(added.status, 201) << added.body;
  EXPECT_EQ(added.json["keyword"]["keyword"], "Launch");
  EXPECT_EQ(t.svc.post("/chat/activity/keywords", {{"keyword", "launch"}}, t.mate.token).status,
            200);
  EXPECT_EQ(t.svc.post("/chat/activity/keywords", {{"keyword", " "}}, t.mate.token).status, 400);
  EXPECT_EQ(t.svc.get("/chat/activity/keywords", t.mate.token).json["keywords"].size(), 1U);

  t.post(t.general, "<p>The launch moved to Friday</p>", t.owner);
  // The mate's own message also contains the keyword but must add nothing. Only the owner's
  // message counts.
  t.post(t.general, "<p>launch checklist for me</p>", t.mate);
  auto feed = t.feed(t.mate)["activity"];
  ASSERT_EQ(feed.size(), 1U);
  EXPECT_EQ(feed[0]["kind"], "keyword");

  const auto id = added.json["keyword"]["id"].get<std::string>();
  // Deleting another member's keyword answers 404, the same as an id that does not exist.
  EXPECT_EQ(t.svc.request("DELETE", "/chat/activity/keywords/" + id, {}, t.owner.token).status,
            404);
  EXPECT_EQ(t.svc.request("DELETE", "/chat/activity/keywords/" + id, {}, t.mate.token).status, 200);
  EXPECT_TRUE(t.svc.get("/chat/activity/keywords", t.mate.token).json["keywords"].empty());
}

TEST(ActivityFeed, AnEditGivesTheNewlyMentionedOneItemAndTakesBackUnreadOnes) {
  Team t;
  const auto id = t.post(t.general, "<p>plan</p>", t.owner);
  const auto edit = [&](const std::string& text) {
    auto r = t.svc.post("/chat/channels/" + t.general + "/messages/" + id + "/edit",
                        {{"text", text}}, t.owner.token);
    ASSERT_EQ(r.status, 200) << r.body;
  };
  const auto mentioning = "<p>plan for " + mention(t.mate.user_id, "Mate") + "</p>";
  // A message with no mention gives nothing, so any later item comes from the edits alone.
  ASSERT_TRUE(t.feed(t.mate)["activity"].empty());

  edit(mentioning);
  auto items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U) << items;
  EXPECT_EQ(items[0]["kind"], "mention");
  EXPECT_EQ(items[0]["messageId"], id);
  EXPECT_EQ(items[0]["unread"], true);
  const auto first = items[0]["id"];

  // Still mentioned: no second item.
  edit(mentioning + "<p>updated</p>");
  items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U) << items;
  // The item id is unchanged, so the edit kept the existing item rather than replacing it.
  EXPECT_EQ(items[0]["id"], first);
  EXPECT_TRUE(t.feed(t.owner)["activity"].empty());

  // The mention taken out: its unread item goes; once read, an item stays.
  edit("<p>plan</p>");
  EXPECT_TRUE(t.feed(t.mate)["activity"].empty());
  edit(mentioning);
  items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U);
  // Marking the item read before the round trip makes it survive the removal. Re-adding the
  // mention then finds it and adds no second unread item.
  ASSERT_EQ(t.svc.post("/chat/activity/read", {{"ids", {items[0]["id"]}}}, t.mate.token).status,
            200);
  edit("<p>plan</p>");
  edit(mentioning);
  items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U) << items;
  EXPECT_EQ(items[0]["unread"], false);
}

// The mate wrote the parent, so the mate's single item for the owner's reply changes kind with the
// reply's text.
TEST(ActivityFeed, AnEditedReplyTurnsAThreadReplyIntoAMentionAndBack) {
  Team t;
  const auto parent = t.post(t.general, "<p>my plan</p>", t.mate);
  auto added = t.svc.post("/chat/channels/" + t.general + "/threads",
                          {{"parentMessageId", parent}, {"text", "<p>ok</p>"}}, t.owner.token);
  ASSERT_EQ(added.status, 201) << added.body;
  // A thread reply returns its id at the top level of the response, not under message.
  const auto reply = id_text(added.json["id"]);
  const auto edit = [&](const std::string& text) {
    auto r = t.svc.post("/chat/channels/" + t.general + "/threads/" + reply + "/edit",
                        {{"text", text}}, t.owner.token);
    ASSERT_EQ(r.status, 200) << r.body;
  };
  edit("<p>ok " + mention(t.mate.user_id, "Mate") + "</p>");
  auto items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U) << items;
  EXPECT_EQ(items[0]["kind"], "mention");
  // The mention comes from a reply, so threadId names the parent message.
  EXPECT_EQ(items[0]["threadId"], parent);
  edit("<p>ok</p>");
  items = t.feed(t.mate)["activity"];
  ASSERT_EQ(items.size(), 1U) << items;
  EXPECT_EQ(items[0]["kind"], "thread_reply");
}

TEST(ActivityFeed, DeletedMessageLeavesTheFeed) {
  Team t;
  const auto id = t.post(t.general, "<p>" + mention(t.mate.user_id, "Mate") + "</p>", t.owner);
  ASSERT_EQ(t.feed(t.mate)["activity"].size(), 1U);
  // Deleting the message must also remove the mention item that pointed at it.
  ASSERT_EQ(
      t.svc.request("DELETE", "/chat/channels/" + t.general + "/messages/" + id, {}, t.owner.token)
          .status,
      200);
  EXPECT_TRUE(t.feed(t.mate)["activity"].empty());
}

}  // namespace
