// Chat API at the HTTP level: channels, messages, paging by sequence number,
// direct messages and the membership check on every channel access.
#include <gtest/gtest.h>

#include <set>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// Posts `text` with an empty attachment list as account `a` and returns the `message` object of
// the answer. The 201 check uses EXPECT rather than ASSERT because gtest's fatal assertions only
// compile in functions returning void, so a failed post is reported and the caller gets a null
// `message`.
json post_message(TestService& svc, const Account& a, const std::string& channel,
                  const std::string& text) {
  auto r = svc.post("/chat/channels/" + channel + "/messages",
                    {{"text", text}, {"attachmentIds", json::array()}}, a.token);
  EXPECT_EQ(r.status, 201) << r.body;
  return r.json["message"];
}

TEST(Chat, ChannelListCarriesTheFieldsTheClientReads) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  post_message(svc, a, general, "<p>hello</p>");
  auto list = svc.get("/chat/channels", a.token);
  ASSERT_EQ(list.status, 200);
  const auto& c = list.json["channels"][0];
  // Each of these keys must be present on the first listed channel. Only a few of their values are
  // checked below.
  for (const char* key : {"id", "name", "is_dm", "is_public", "org_id", "created_at",
                          "unread_count", "last_read_seq", "last_message_id", "last_message_text",
                          "last_message_user_id", "last_message_timestamp", "last_message_seq"}) {
    EXPECT_TRUE(c.contains(key)) << key;
  }
  EXPECT_EQ(c["is_dm"], false);
  EXPECT_EQ(c["is_public"], true);
  EXPECT_EQ(c["org_id"], a.org_id);
  EXPECT_EQ(c["last_message_text"], "<p>hello</p>");
  // The only message in the channel was posted by `a`, so it counts as already read for `a` and
  // the unread count stays 0.
  EXPECT_EQ(c["unread_count"], 0) << "own messages are read";
}

TEST(Chat, MessagesHaveNumericIdsAndGrowingSequence) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  // Starting at 0 means the first id must also be positive for EXPECT_GT to pass.
  std::int64_t last = 0;
  for (int i = 0; i < 5; ++i) {
    auto m = post_message(svc, a, general, "<p>m" + std::to_string(i) + "</p>");
    ASSERT_TRUE(m["id"].is_number_integer());
    EXPECT_GT(m["id"].get<std::int64_t>(), last);
    // In this API a message's sequence number equals its id, so either one can serve as a paging
    // cursor.
    EXPECT_EQ(m["message_seq"], m["id"]);
    EXPECT_EQ(m["user_id"], a.user_id);
    EXPECT_TRUE(m["timestamp"].is_number_integer());
    last = m["id"];
  }
  // Text made only of spaces is refused with 400 and the exact error string below. This body also
  // leaves out `attachmentIds`, which shows that the field is optional.
  auto empty = svc.post("/chat/channels/" + general + "/messages", {{"text", "   "}}, a.token);
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.json["error"], "Message text is required");
}

TEST(Chat, PagingBySequenceForwardsAndBackwards) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  std::vector<std::int64_t> ids;
  // Posts 120 messages, so `ids[0]` is the oldest and `ids[119]` the newest.
  for (int i = 0; i < 120; ++i)
    ids.push_back(post_message(svc, a, general, "<p>" + std::to_string(i) + "</p>")["id"]);

  auto boot = svc.get("/chat/channels/" + general + "/bootstrap", a.token);
  ASSERT_EQ(boot.status, 200);
  // Bootstrap returns the newest 50 messages, oldest first: 120 − 50 = 70, so the page runs from
  // `ids[70]` to `ids[119]`, and `hasMore` is true because 70 older ones remain.
  EXPECT_EQ(boot.json["messages"].size(), 50U);
  EXPECT_EQ(boot.json["hasMore"], true);
  EXPECT_EQ(boot.json["latestSeq"], ids.back());
  EXPECT_EQ(boot.json["oldestSeq"], ids[70]);
  EXPECT_EQ(boot.json["messages"].back()["id"], ids.back()) << "oldest first";

  // Paging back from the bootstrap's `oldestSeq` with limit 50 covers `ids[20]` to `ids[69]`.
  // `next_cursor` is the oldest id on the page, ready to be the next `beforeSeq`.
  auto older = svc.get("/chat/channels/" + general +
                           "/messages/paginated?beforeSeq=" + std::to_string(ids[70]) + "&limit=50",
                       a.token);
  ASSERT_EQ(older.status, 200);
  EXPECT_EQ(older.json["messages"].size(), 50U);
  EXPECT_EQ(older.json["messages"][0]["id"], ids[20]);
  EXPECT_EQ(older.json["messages"].back()["id"], ids[69]);
  EXPECT_EQ(older.json["hasMore"], true);
  EXPECT_EQ(older.json["next_cursor"], ids[20]);

  // `beforeId` with no limit: only `ids[0]` to `ids[19]` remain, so the page holds 20 messages,
  // `hasMore` is false and the cursor is null.
  auto oldest = svc.get(
      "/chat/channels/" + general + "/messages/paginated?beforeId=" + std::to_string(ids[20]),
      a.token);
  EXPECT_EQ(oldest.json["messages"].size(), 20U);
  EXPECT_EQ(oldest.json["hasMore"], false);
  EXPECT_TRUE(oldest.json["next_cursor"].is_null());

  // Forward paging is exclusive of the given sequence and ascending: after `ids[100]` come
  // `ids[101]` to `ids[119]`, which is 19 messages, all within the limit of 100.
  auto after = svc.get("/chat/channels/" + general + "/messages/paginated?afterSeq=" +
                           std::to_string(ids[100]) + "&limit=100",
                       a.token);
  ASSERT_EQ(after.json["messages"].size(), 19U);
  EXPECT_EQ(after.json["messages"][0]["id"], ids[101]) << "ascending after the given sequence";
  EXPECT_EQ(after.json["hasMore"], false);
  // From sequence 0 a limit of 10 returns the first 10 of 120, so `hasMore` stays true.
  auto capped =
      svc.get("/chat/channels/" + general + "/messages/paginated?afterSeq=0&limit=10", a.token);
  EXPECT_EQ(capped.json["messages"].size(), 10U);
  EXPECT_EQ(capped.json["hasMore"], true);

  // A cursor that is not a number and a limit of 0 are both refused with 400 rather than ignored.
  EXPECT_EQ(
      svc.get("/chat/channels/" + general + "/messages/paginated?beforeSeq=abc", a.token).status,
      400);
  EXPECT_EQ(svc.get("/chat/channels/" + general + "/messages/paginated?limit=0", a.token).status,
            400);
}

TEST(Chat, AnotherWorkspacesChannelNeverAnswersItsMessages) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  auto b = svc.signup("b@example.test", "Beta");
  const auto secret_channel = svc.general_channel(b);
  post_message(svc, b, secret_channel, "<p>beta secret</p>");
  // The empty path probes the channel resource itself. Every probe must refuse with 403 or 404,
  // and the body must not leak the other workspace's message text.
  for (const auto& path : {"/bootstrap", "/messages/paginated?afterSeq=0", "/members", ""}) {
    auto r = svc.get("/chat/channels/" + secret_channel + path, a.token);
    EXPECT_TRUE(r.status == 403 || r.status == 404) << path << " " << r.status;
    EXPECT_EQ(r.body.find("beta secret"), std::string::npos);
  }
  auto post =
      svc.post("/chat/channels/" + secret_channel + "/messages", {{"text", "intrusion"}}, a.token);
  // Posting into a foreign channel answers 404, so the channel's existence is not revealed.
  EXPECT_EQ(post.status, 404);
  auto list = svc.get("/chat/channels", a.token);
  for (const auto& c : list.json["channels"]) EXPECT_NE(c["id"], secret_channel);
  // A token without a workspace cannot list channels at all.
  auto solo = svc.signup("solo@example.test");
  EXPECT_EQ(svc.get("/chat/channels", solo.token).status, 403);
  EXPECT_EQ(svc.get("/chat/channels").status, 401);
}

TEST(Chat, PrivateChannelsAndMembers) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme");
  auto mate = svc.join(owner, "mate@example.test");
  auto created = svc.post("/chat/channels",
                          {{"name", "secret-plans"},
                           {"description", "shh"},
                           {"isPublic", false},
                           {"orgId", owner.org_id}},
                          owner.token);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json["channel"]["id"];
  EXPECT_EQ(created.json["channel"]["is_public"], false);
  // A workspace member who was not invited gets 404 for a private channel, not 403.
  EXPECT_EQ(svc.get("/chat/channels/" + id + "/bootstrap", mate.token).status, 404);
  // A name that differs only in letter case from an existing channel conflicts with 409.
  EXPECT_EQ(svc.post("/chat/channels", {{"name", "Secret-Plans"}}, owner.token).status, 409);

  // After the invite the mate can open the channel, and the member list holds exactly two people:
  // owner and mate.
  ASSERT_EQ(
      svc.post("/chat/channels/" + id + "/invite", {{"userId", mate.user_id}}, owner.token).status,
      200);
  EXPECT_EQ(svc.get("/chat/channels/" + id + "/bootstrap", mate.token).status, 200);
  auto members = svc.get("/chat/channels/" + id + "/members", mate.token);
  EXPECT_EQ(members.json["members"].size(), 2U);
  EXPECT_TRUE(members.json["members"][0].contains("first_name"));

  // A public channel includes every member of the workspace.
  auto pub = svc.post("/chat/channels", {{"name", "town-hall"}, {"isPublic", true}}, owner.token);
  // The mate was never invited to the public channel, yet can open it.
  EXPECT_EQ(svc.get("/chat/channels/" + pub.json["channel"]["id"].get<std::string>() + "/bootstrap",
                    mate.token)
                .status,
            200);

  // Deleted channels answer 410 to their former members.
  ASSERT_EQ(svc.request("DELETE", "/chat/channels/" + id, std::nullopt, owner.token).status, 200);
  // After deletion, a former member gets 410 instead of 404.
  EXPECT_EQ(svc.get("/chat/channels/" + id + "/bootstrap", mate.token).status, 410);
}

TEST(Chat, EditAndDeleteAreForTheAuthor) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme");
  auto mate = svc.join(owner, "mate@example.test");
  const auto general = svc.general_channel(mate);
  auto m = post_message(svc, mate, general, "<p>tpyo</p>");
  const auto base =
      "/chat/channels/" + general + "/messages/" + std::to_string(m["id"].get<std::int64_t>());
  auto edit = svc.post(base + "/edit", {{"text", "<p>typo</p>"}}, mate.token);
  ASSERT_EQ(edit.status, 200);
  EXPECT_EQ(edit.json["message"]["edited"], true);
  EXPECT_EQ(svc.post(base + "/edit", {{"text", "<p>mine now</p>"}}, owner.token).status, 403);
  auto boot = svc.get("/chat/channels/" + general + "/bootstrap", owner.token);
  EXPECT_EQ(boot.json["messages"].back()["text"], "<p>typo</p>");
  EXPECT_EQ(svc.request("DELETE", base, std::nullopt, mate.token).status, 200);
  // Deleting again finds nothing, so the second delete answers 404.
  EXPECT_EQ(svc.request("DELETE", base, std::nullopt, mate.token).status, 404);
  EXPECT_EQ(
      svc.post("/chat/channels/" + general + "/messages/abc/edit", {{"text", "x"}}, mate.token)
          .status,
      404);
  boot = svc.get("/chat/channels/" + general + "/bootstrap", owner.token);
  // The only message was deleted, so bootstrap returns an empty list.
  EXPECT_TRUE(boot.json["messages"].empty());
}

TEST(Chat, DirectMessagesAreFoundAgain) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme");
  auto mate = svc.join(owner, "mate@example.test");
  auto dm =
      svc.post("/chat/dms", {{"orgId", owner.org_id}, {"otherUserId", mate.user_id}}, owner.token);
  ASSERT_EQ(dm.status, 201) << dm.body;
  EXPECT_EQ(dm.json["channel"]["is_dm"], true);
  EXPECT_EQ(dm.json["channel"]["dm_other_user_email"], "mate@example.test");
  // `rfind(prefix, 0) == 0` checks that the DM name starts with "DM-".
  EXPECT_EQ(dm.json["channel"]["name"].get<std::string>().rfind("DM-", 0), 0U);
  // The mate asks for the same pair from the other side and gets the existing DM with 200 instead
  // of a new one with 201. The pair is matched regardless of order.
  auto again =
      svc.post("/chat/dms", {{"orgId", owner.org_id}, {"otherUserId", owner.user_id}}, mate.token);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json["channel"]["id"], dm.json["channel"]["id"]);
  // Opening a DM with a user from another workspace answers 404.
  auto outsider = svc.signup("out@example.test", "Elsewhere");
  EXPECT_EQ(svc.post("/chat/dms", {{"orgId", owner.org_id}, {"otherUserId", outsider.user_id}},
                     owner.token)
                .status,
            404);
}

TEST(Chat, PresenceQueryAnswersMembersOnly) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  auto b = svc.signup("b@example.test", "Beta");
  // `b` belongs to another workspace and is dropped from the answer. `a` is reported offline
  // because no socket is connected.
  auto r = svc.post("/chat/presence/query", {{"userIds", {a.user_id, b.user_id}}}, a.token);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.json["users"].size(), 1U);
  EXPECT_EQ(r.json["users"][0]["userId"], a.user_id);
  EXPECT_EQ(r.json["users"][0]["presence"], "offline");
}

}  // namespace

TEST(Chat, ARepeatedClientMessageIdIsStoredOnce) {
  TestService svc;
  auto owner = svc.signup("owner@example.test", "Acme");
  auto mate = svc.join(owner, "mate@example.test");
  const auto general = svc.general_channel(owner);
  const auto path = "/chat/channels/" + general + "/messages";

  struct Send {
    const Account* author;
    json client_id;
    std::string text;
    // `same_as` refers to an earlier entry in `sends`.
    int same_as;  // index of the earlier send whose answer this one repeats, or -1: a new message
  };
  // The mate's "temp-1" and the owner's "temp-1" are separate messages, so client ids do not
  // collide across authors. Entry 3 reuses the owner's id with new text and still gets entry 1's
  // stored answer unchanged. A null id never deduplicates. In total there are five new messages:
  // entries 0, 1, 4, 5 and 6.
  const std::vector<Send> sends = {
      {&mate, "temp-1", "<p>the mate's</p>", -1},
      {&owner, "temp-1", "<p>one</p>", -1},
      {&owner, "temp-1", "<p>one</p>", 1},
      {&owner, "temp-1", "<p>edited before the retry</p>", 1},
      {&owner, "temp-2", "<p>two</p>", -1},
      {&owner, nullptr, "<p>no id</p>", -1},
      {&owner, nullptr, "<p>no id</p>", -1},
  };
  std::vector<json> answers;
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < sends.size(); ++i) {
    const auto& send = sends[i];
    auto r = svc.post(path, {{"text", send.text}, {"clientMessageId", send.client_id}},
                      send.author->token);
    ASSERT_EQ(r.status, 201) << i << r.body;
    answers.push_back(r.json["message"]);
    // A repeat must return exactly the earlier JSON, id included. A new message must carry an id
    // not seen before.
    if (send.same_as >= 0) {
      EXPECT_EQ(answers[i], answers[static_cast<std::size_t>(send.same_as)]) << i;
    } else {
      EXPECT_TRUE(ids.insert(answers[i]["id"].get<std::int64_t>()).second) << i;
    }
  }
  EXPECT_EQ(answers[0]["client_message_id"], "temp-1");
  // Entry 5 was sent with a null client id, and its stored message reports null.
  EXPECT_TRUE(answers[5]["client_message_id"].is_null());

  auto boot = svc.get("/chat/channels/" + general + "/bootstrap", owner.token);
  ASSERT_EQ(boot.status, 200);
  // The channel holds exactly the 5 distinct messages, with none for the repeats.
  EXPECT_EQ(boot.json["messages"].size(), ids.size());
  // The repeats changed nothing: the mate has the owner's four messages to read, not six.
  auto list = svc.get("/chat/channels", mate.token);
  ASSERT_EQ(list.status, 200);
  // Of the 5 distinct messages the owner wrote 4 (entries 1, 4, 5 and 6). The mate's own message
  // counts as read.
  EXPECT_EQ(list.json["channels"][0]["unread_count"], 4);
}

TEST(Chat, ClientMessageIdsMustBeShortPrintableText) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto path = "/chat/channels/" + svc.general_channel(a) + "/messages";
  // Each case pairs a bad client id with its exact error: a number, text containing a space, and
  // 129 characters.
  const std::vector<std::pair<json, std::string>> cases = {
      {42, "clientMessageId must be text"},
      {"has space", "clientMessageId must be printable ASCII without spaces"},
      {std::string(129, 'x'), "clientMessageId must be at most 128 characters"},
  };
  for (const auto& [id, error] : cases) {
    auto r = svc.post(path, {{"text", "<p>x</p>"}, {"clientMessageId", id}}, a.token);
    EXPECT_EQ(r.status, 400) << id;
    EXPECT_EQ(r.json["error"], error) << id;
  }
  // Exactly 128 characters is the largest length accepted, so the post succeeds with 201.
  EXPECT_EQ(
      svc.post(path, {{"text", "<p>x</p>"}, {"clientMessageId", std::string(128, 'x')}}, a.token)
          .status,
      201);
}
