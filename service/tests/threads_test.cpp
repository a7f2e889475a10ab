// Thread replies: stored under their parent and kept out of the channel's
// pages, paged newest first, counted on the parent, pushed to every member,
// edited and deleted by the right people, gone with their parent, and never
// reachable from another workspace or by a non-member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// Members initialize in declaration order: svc starts, owner signs up creating workspace Acme,
// mate joins through invite, and general is looked up last. invite needs svc and owner built
// first, so reordering these fields would use them before construction.
struct Team {
  TestService svc;
  Account owner = svc.signup("owner@example.test", "Acme");
  Account mate = invite("mate@example.test");
  std::string general = svc.general_channel(owner);

  Account invite(const std::string& email) { return svc.join(owner, email); }
  // Posts to general unless a channel id is given, and returns the new message's id from
  // message.id.
  std::int64_t post(const Account& a, const std::string& text, const std::string& channel = "") {
    auto r = svc.post("/chat/channels/" + (channel.empty() ? general : channel) + "/messages",
                      {{"text", text}}, a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["message"]["id"].get<std::int64_t>();
  }
  // Returns the whole Reply rather than an id, so tests can check the status of refused replies.
  Reply reply(const Account& a, std::int64_t parent, const std::string& text,
              const std::string& channel = "") {
    return svc.post("/chat/channels/" + (channel.empty() ? general : channel) + "/threads",
                    {{"parentMessageId", parent}, {"text", text}}, a.token);
  }
  // query is appended as given, so a non-empty one must start with "?".
  Reply replies(const Account& a, std::int64_t parent, const std::string& query = "",
                const std::string& channel = "") {
    return svc.get("/chat/channels/" + (channel.empty() ? general : channel) + "/messages/" +
                       std::to_string(parent) + "/threads" + query,
                   a.token);
  }
  json bootstrap(const Account& a) {
    auto r = svc.get("/chat/channels/" + general + "/bootstrap", a.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }
  // Looks up the parent among the channel's bootstrap messages to read its thread summary fields;
  // returns null when it is not listed.
  json parent_record(const Account& a, std::int64_t parent) {
    const auto boot = bootstrap(a);
    for (const auto& m : boot["messages"])
      if (m["id"] == parent) {
        return m;
      }
    return nullptr;
  }
};

// Keeps page order, so comparisons check ordering as well as content.
std::vector<std::string> texts(const json& threads) {
  std::vector<std::string> out;
  for (const auto& t : threads) out.push_back(t["text"]);
  return out;
}

TEST(Threads, ReplyIsStoredUnderItsParentAndPushedToEveryMember) {
  Team t;
  const auto parent = t.post(t.owner, "<p>question</p>");
  // Captured before any reply, so the later equality shows replies leave latestSeq unchanged.
  const auto latest_before = t.bootstrap(t.owner)["latestSeq"];
  // The watcher is authenticated as owner but the reply is written by mate, so the push must reach
  // a member who is not the author.
  SocketClient watcher(t.svc.port());
  ASSERT_TRUE(watcher.authenticate(t.owner.token));

  auto r = t.reply(t.mate, parent, "<p>answer</p>");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json["parent_message_id"], parent);
  EXPECT_EQ(r.json["user_id"], t.mate.user_id);
  EXPECT_EQ(r.json["text"], "<p>answer</p>");
  EXPECT_TRUE(r.json["timestamp"].is_number_integer());

  auto event = watcher.wait_for("thread-added");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["channelId"], t.general);
  EXPECT_EQ((*event)["thread"]["id"], r.json["id"]);
  EXPECT_EQ((*event)["thread"]["parent_message_id"], parent);

  // The channel's timeline, sequence and unread counts do not see replies.
  const auto boot = t.bootstrap(t.owner);
  // Only the parent is listed, so replies stay out of the channel timeline.
  ASSERT_EQ(boot["messages"].size(), 1U);
  EXPECT_EQ(boot["latestSeq"], latest_before);
  const auto owner_channel = t.svc.get("/chat/channels", t.owner.token).json["channels"];
  for (const auto& c : owner_channel) {
    if (c["id"] == t.general) {
      EXPECT_EQ(c["unread_count"], 0) << "a reply counted as unread";
    }
  }

  t.reply(t.owner, parent, "<p>thanks</p>");
  t.reply(t.mate, parent, "<p>welcome</p>");
  const auto summary = t.parent_record(t.mate, parent);
  // The first reply plus the two just added make 3. The expected participants put mate, the first
  // to reply, before owner.
  EXPECT_EQ(summary["thread_count"], 3);
  EXPECT_EQ(summary["thread_participant_ids"], json({t.mate.user_id, t.owner.user_id}));
  EXPECT_TRUE(summary["thread_last_reply_at"].is_number_integer());

  // Reactions on a reply come back with it.
  auto react =
      t.svc.post("/chat/channels/" + t.general + "/reactions",
                 {{"messageId", r.json["id"]}, {"emoji", "👍"}, {"op", "add"}}, t.owner.token);
  ASSERT_EQ(react.status, 200) << react.body;

  // The reaction was added through the channel's reaction endpoint using the reply's id. It
  // appears on threads[0], mate's answer, since a page lists replies oldest first.
  auto list = t.replies(t.owner, parent);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json["threads"][0]["reactions"],
            json::parse(R"([{"emoji":"👍","count":1,"userIds":[")" + t.owner.user_id + R"("]}])"));
  EXPECT_EQ(texts(list.json["threads"]),
            (std::vector<std::string>{"<p>answer</p>", "<p>thanks</p>", "<p>welcome</p>"}));
  EXPECT_EQ(list.json["total"], 3);
  EXPECT_EQ(list.json["hasMore"], false);
}

TEST(Threads, PagesGoBackFromTheNewestReply) {
  Team t;
  const auto parent = t.post(t.owner, "<p>count with me</p>");
  // Replies 1 to 5 are added in order, so the newest two are 4 and 5.
  for (int i = 1; i <= 5; ++i) t.reply(t.owner, parent, "<p>" + std::to_string(i) + "</p>");

  auto newest = t.replies(t.owner, parent, "?limit=2");
  ASSERT_EQ(newest.status, 200);
  // A page holds the newest replies but lists them oldest first, so limit 2 gives 4 then 5.
  EXPECT_EQ(texts(newest.json["threads"]), (std::vector<std::string>{"<p>4</p>", "<p>5</p>"}));
  EXPECT_EQ(newest.json["hasMore"], true);
  EXPECT_EQ(newest.json["total"], 5);
  // The cursor is the id of the oldest reply on the page, so before=cursor continues below it
  // without overlap.
  ASSERT_EQ(newest.json["next_cursor"], newest.json["threads"][0]["id"]);

  const auto cursor = std::to_string(newest.json["next_cursor"].get<std::int64_t>());
  auto older = t.replies(t.owner, parent, "?limit=2&before=" + cursor);
  EXPECT_EQ(texts(older.json["threads"]), (std::vector<std::string>{"<p>2</p>", "<p>3</p>"}));
  EXPECT_EQ(older.json["hasMore"], true);

  const auto last_cursor = std::to_string(older.json["next_cursor"].get<std::int64_t>());
  auto oldest = t.replies(t.owner, parent, "?limit=2&before=" + last_cursor);
  // Five replies at two per page leave one for the third page, where hasMore is false and
  // next_cursor is null.
  EXPECT_EQ(texts(oldest.json["threads"]), (std::vector<std::string>{"<p>1</p>"}));
  EXPECT_EQ(oldest.json["hasMore"], false);
  EXPECT_TRUE(oldest.json["next_cursor"].is_null());

  // A zero limit, a non-numeric limit and a negative cursor each give 400.
  for (const auto* bad : {"?limit=0", "?limit=x", "?before=-3"})
    EXPECT_EQ(t.replies(t.owner, parent, bad).status, 400) << bad;
}

TEST(Threads, OnlyMembersOfTheChannelReachAThread) {
  Team t;
  const auto parent = t.post(t.owner, "<p>acme only</p>");
  ASSERT_EQ(t.reply(t.owner, parent, "<p>acme reply</p>").status, 201);
  const auto reply_id = t.replies(t.owner, parent).json["threads"][0]["id"].get<std::int64_t>();

  // Another workspace, and a member of this workspace outside a private channel.
  auto stranger = t.svc.signup("stranger@example.test", "Beta");
  auto created =
      t.svc.post("/chat/channels", {{"name", "inner-circle"}, {"isPublic", false}}, t.owner.token);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string secret = created.json["channel"]["id"];
  const auto secret_parent = t.post(t.owner, "<p>inner</p>", secret);
  ASSERT_EQ(t.reply(t.owner, secret_parent, "<p>inner reply</p>", secret).status, 201);

  struct Case {
    const char* name;
    const Account* who;
    std::string channel;
    std::int64_t parent;
  };
  const std::vector<Case> cases = {
      {"another workspace", &stranger, t.general, parent},
      {"not in the private channel", &t.mate, secret, secret_parent},
  };
  // Both outsiders get 404 for listing and replying, and the body must not contain "reply", so
  // neither the thread's existence nor its text shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = t.replies(*c.who, c.parent, "", c.channel);
    EXPECT_EQ(list.status, 404);
    EXPECT_EQ(list.body.find("reply"), std::string::npos) << list.body;
    EXPECT_EQ(t.reply(*c.who, c.parent, "<p>intrusion</p>", c.channel).status, 404);
  }
  const auto reply_path = "/chat/channels/" + t.general + "/threads/" + std::to_string(reply_id);
  EXPECT_EQ(t.svc.post(reply_path + "/edit", {{"text", "<p>x</p>"}}, stranger.token).status, 404);
  EXPECT_EQ(t.svc.request("DELETE", reply_path, std::nullopt, stranger.token).status, 404);
  // The total is still 1, so none of the refused calls stored a reply.
  EXPECT_EQ(t.replies(t.owner, parent).json["total"], 1);

  // A parent must be a message of the named channel, and not a reply itself.
  EXPECT_EQ(t.reply(t.owner, secret_parent, "<p>wrong channel</p>").status, 404);
  EXPECT_EQ(t.reply(t.owner, reply_id, "<p>nested</p>").status, 404);
  EXPECT_EQ(t.reply(t.owner, 999999, "<p>nowhere</p>").status, 404);
  EXPECT_EQ(t.replies(t.owner, reply_id).status, 404);
}

TEST(Threads, BadRepliesAreRefused) {
  Team t;
  const auto parent = t.post(t.owner, "<p>p</p>");
  const auto path = "/chat/channels/" + t.general + "/threads";
  struct Case {
    const char* name;
    json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"no parent", {{"text", "<p>x</p>"}}, 400},
      {"blank text", {{"parentMessageId", parent}, {"text", "   "}}, 400},
      {"text of the wrong type", {{"parentMessageId", parent}, {"text", 5}}, 400},
      {"too long", {{"parentMessageId", parent}, {"text", std::string(40'001, 'a')}}, 400},
      {"foreign attachment",
       {{"parentMessageId", parent}, {"text", "x"}, {"attachmentIds", {"nope"}}},
       400},
      {"parent id as text",
       {{"parentMessageId", std::to_string(parent)}, {"text", "<p>ok</p>"}},
       201},
  };
  // A 40,001-character text is refused, while a parent id sent as a string is accepted. The total
  // of 1 afterwards shows only that case stored a reply.
  for (const auto& c : cases) {
    auto r = t.svc.post(path, c.body, t.owner.token);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
  }
  EXPECT_EQ(t.replies(t.owner, parent).json["total"], 1);
}

TEST(Threads, EditAndDeleteFollowTheAuthorAndTheAdmins) {
  Team t;
  const auto parent = t.post(t.owner, "<p>p</p>");
  const auto mine = t.reply(t.mate, parent, "<p>tpyo</p>").json["id"].get<std::int64_t>();
  const auto path = "/chat/channels/" + t.general + "/threads/" + std::to_string(mine);
  SocketClient watcher(t.svc.port());
  ASSERT_TRUE(watcher.authenticate(t.owner.token));

  // The owner may delete a member's reply (see below) but gets 403 on editing it; the edit
  // succeeds for the author.
  EXPECT_EQ(t.svc.post(path + "/edit", {{"text", "<p>mine now</p>"}}, t.owner.token).status, 403);
  auto edit = t.svc.post(path + "/edit", {{"text", "<p>typo</p>"}}, t.mate.token);
  ASSERT_EQ(edit.status, 200) << edit.body;
  auto edited = watcher.wait_for("thread-edited");
  ASSERT_TRUE(edited);
  EXPECT_EQ((*edited)["thread"]["text"], "<p>typo</p>");
  EXPECT_EQ((*edited)["thread"]["edited"], true);

  // The message endpoints do not reach replies.
  const auto as_message = "/chat/channels/" + t.general + "/messages/" + std::to_string(mine);
  // The reply's id under the messages path gives 404, even for its author.
  EXPECT_EQ(t.svc.post(as_message + "/edit", {{"text", "<p>x</p>"}}, t.mate.token).status, 404);
  EXPECT_EQ(t.svc.request("DELETE", as_message, std::nullopt, t.mate.token).status, 404);

  // A member deletes only their own reply; the owner may delete anyone's.
  const auto owners = t.reply(t.owner, parent, "<p>owner's</p>").json["id"].get<std::int64_t>();
  const auto owners_path = "/chat/channels/" + t.general + "/threads/" + std::to_string(owners);
  // mate gets 403 deleting the owner's reply, while the owner's delete of mate's reply succeeds.
  EXPECT_EQ(t.svc.request("DELETE", owners_path, std::nullopt, t.mate.token).status, 403);
  ASSERT_EQ(t.svc.request("DELETE", path, std::nullopt, t.owner.token).status, 200);
  auto deleted = watcher.wait_for("thread-deleted");
  ASSERT_TRUE(deleted);
  EXPECT_EQ((*deleted)["threadId"], mine);
  EXPECT_EQ((*deleted)["parentMessageId"], parent);
  // Once deleted, the reply answers 404 to a second delete and to an edit.
  EXPECT_EQ(t.svc.request("DELETE", path, std::nullopt, t.owner.token).status, 404);
  EXPECT_EQ(t.svc.post(path + "/edit", {{"text", "<p>again</p>"}}, t.mate.token).status, 404);

  EXPECT_EQ(texts(t.replies(t.mate, parent).json["threads"]),
            (std::vector<std::string>{"<p>owner's</p>"}));
  // Of the two replies, only the owner's remains, and the parent's count drops to 1.
  EXPECT_EQ(t.parent_record(t.mate, parent)["thread_count"], 1);
}

TEST(Threads, DeletingTheParentTakesItsRepliesWithIt) {
  Team t;
  const auto parent = t.post(t.mate, "<p>soon gone</p>");
  const auto other = t.post(t.mate, "<p>stays</p>");
  t.reply(t.owner, parent, "<p>r1</p>");
  t.reply(t.mate, parent, "<p>r2</p>");
  ASSERT_EQ(t.reply(t.owner, other, "<p>kept</p>").status, 201);

  // mate, the parent's author, deletes it. Its replies then answer 410, while an unknown parent
  // gets 404 in the access test.
  ASSERT_EQ(
      t.svc
          .request("DELETE", "/chat/channels/" + t.general + "/messages/" + std::to_string(parent),
                   std::nullopt, t.mate.token)
          .status,
      200);
  EXPECT_EQ(t.replies(t.owner, parent).status, 410);
  EXPECT_EQ(t.reply(t.owner, parent, "<p>too late</p>").status, 410);
  // The reply under the other parent survives: it still lists 1 reply and keeps thread_count 1 in
  // the timeline.
  EXPECT_EQ(t.replies(t.owner, other).json["total"], 1);
  const auto boot = t.bootstrap(t.owner);
  ASSERT_EQ(boot["messages"].size(), 1U);
  EXPECT_EQ(boot["messages"][0]["id"], other);
  EXPECT_EQ(boot["messages"][0]["thread_count"], 1);
}

}  // namespace
