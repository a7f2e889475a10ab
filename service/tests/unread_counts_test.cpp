// Unread counts: every member's count, after each step of a channel's life (posts, replies, reads
// part-way and to the end, deletes, app posts, leaving and joining), equals the plain count of
// what it means: the channel's live top-level messages by others after the member's last read.
// And a data folder from before the running counts answers the same counts once migrated.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

struct Team {
  TestService svc;
  Account a = svc.signup("a@example.test", "Acme");
  Account b = svc.join(a, "b@example.test");
  Account c = svc.join(a, "c@example.test");
  Account d = svc.join(a, "d@example.test");
  std::string channel = create_channel();

  std::string create_channel() {
    auto r = svc.post("/chat/channels", {{"name", "launch"}, {"isPublic", true}}, a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["channel"]["id"].get<std::string>();
  }
  void join(const Account& who) {
    auto r = svc.post("/chat/channels/" + channel + "/join", json::object(), who.token);
    ASSERT_LT(r.status, 300) << r.body;
  }
  void leave(const Account& who) {
    auto r = svc.post("/chat/channels/" + channel + "/leave", json::object(), who.token);
    ASSERT_LT(r.status, 300) << r.body;
  }
  std::int64_t post(const Account& who, const std::string& text) {
    auto r = svc.post("/chat/channels/" + channel + "/messages", {{"text", text}}, who.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["message"]["id"].get<std::int64_t>();
  }
  void reply(const Account& who, std::int64_t parent) {
    auto r = svc.post("/chat/channels/" + channel + "/threads",
                      {{"parentMessageId", parent}, {"text", "<p>on it</p>"}}, who.token);
    ASSERT_EQ(r.status, 201) << r.body;
  }
  void remove(const Account& who, std::int64_t id) {
    auto r = svc.request("DELETE", "/chat/channels/" + channel + "/messages/" + std::to_string(id),
                         std::nullopt, who.token);
    ASSERT_LT(r.status, 300) << r.body;
  }
  void read(const Account& who, std::optional<std::int64_t> seq) {
    domain::messages::mark_read(svc.state(), {who.user_id, who.org_id, "", 0}, channel, seq,
                                std::nullopt);
  }
  void app_post() {
    auto& s = svc.state();
    const auto ch = domain::channels::require(s, {a.user_id, a.org_id, "", 0}, channel);
    domain::messages::post_from_app(s, ch, "app-builds", "<p>build passed</p>", nullptr);
  }

  // Each member's count as the service answers it, and as the definition counts it.
  std::map<std::string, std::int64_t> answered() {
    std::map<std::string, std::int64_t> out;
    for (const auto& user : domain::channels::member_ids(svc.state(), channel))
      out[user] = domain::messages::unread_count(svc.state(), channel, user);
    return out;
  }
  std::map<std::string, std::int64_t> counted() {
    auto& db = svc.state().db;
    auto guard = db.lock();
    std::map<std::string, std::int64_t> out;
    auto row = db.query(
        "SELECT cm.user_id, (SELECT COUNT(*) FROM messages m WHERE m.channel_id = cm.channel_id "
        "AND m.id > cm.last_read_seq AND m.user_id != cm.user_id AND m.deleted = 0 "
        "AND m.parent_id IS NULL) FROM channel_members cm WHERE cm.channel_id = ?",
        channel);
    while (row.next()) out[row.text(0)] = row.integer(1);
    return out;
  }
  std::int64_t of(const Account& who) {
    const auto all = answered();
    const auto it = all.find(who.user_id);
    return it == all.end() ? -1 : it->second;
  }
};

struct Step {
  const char* what;
  std::function<void(Team&, std::vector<std::int64_t>&)> run;
  // Expected counts of a, b, c, d (-1: not a member).
  std::array<std::int64_t, 4> expected;
};

}  // namespace

TEST(UnreadCounts, EveryStepAnswersTheCountOfItsDefinition) {
  Team t;  // every member of the workspace is in the public channel; d leaves it for now
  t.leave(t.d);
  std::vector<std::int64_t> ids;  // the top-level messages posted, in order
  const std::vector<Step> steps = {
      {"a posts twice",
       [](Team& t, auto& ids) {
         ids.push_back(t.post(t.a, "<p>one</p>"));
         ids.push_back(t.post(t.a, "<p>two</p>"));
       },
       {0, 2, 2, -1}},
      {"b posts: b has read everything",
       [](Team& t, auto& ids) { ids.push_back(t.post(t.b, "<p>three</p>")); },
       {1, 0, 3, -1}},
      {"c reads part-way", [](Team& t, auto& ids) { t.read(t.c, ids[0]); }, {1, 0, 2, -1}},
      {"a thread reply is not a channel message",
       [](Team& t, auto& ids) { t.reply(t.a, ids[0]); },
       {1, 0, 2, -1}},
      {"a message after c's read point is deleted",
       [](Team& t, auto& ids) { t.remove(t.a, ids[1]); },
       {1, 0, 1, -1}},
      {"a message before c's read point is deleted",
       [](Team& t, auto& ids) { t.remove(t.a, ids[0]); },
       {1, 0, 1, -1}},
      {"an app post is unread for everyone", [](Team& t, auto&) { t.app_post(); }, {2, 1, 2, -1}},
      {"d joins: nothing unread", [](Team& t, auto&) { t.join(t.d); }, {2, 1, 2, 0}},
      {"c posts",
       [](Team& t, auto& ids) { ids.push_back(t.post(t.c, "<p>four</p>")); },
       {3, 2, 0, 1}},
      {"b reads an older message than read already: no change",
       [](Team& t, auto& ids) { t.read(t.b, ids[0]); },
       {3, 2, 0, 1}},
      {"c leaves, a posts, c comes back",
       [](Team& t, auto& ids) {
         t.leave(t.c);
         ids.push_back(t.post(t.a, "<p>five</p>"));
         t.join(t.c);
       },
       {0, 3, 0, 2}},
      {"a posts after c came back",
       [](Team& t, auto& ids) { ids.push_back(t.post(t.a, "<p>six</p>")); },
       {0, 4, 1, 3}},
      {"b reads all", [](Team& t, auto&) { t.read(t.b, std::nullopt); }, {0, 0, 1, 3}},
      {"c's own message is deleted",
       [](Team& t, auto& ids) { t.remove(t.c, ids[3]); },
       {0, 0, 1, 2}},
  };
  const std::array<const Account*, 4> who = {&t.a, &t.b, &t.c, &t.d};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(t, ids);
    EXPECT_EQ(t.answered(), t.counted());
    for (std::size_t i = 0; i < who.size(); ++i)
      EXPECT_EQ(t.of(*who[i]), step.expected[i]) << "member " << i;
  }
  // The record the channel list shows reads the same count.
  const auto list = t.svc.get("/chat/channels", t.d.token);
  ASSERT_EQ(list.status, 200);
  std::int64_t shown = -1;
  for (const auto& ch : list.json["channels"])
    if (ch["id"] == t.channel) shown = ch["unread_count"].get<std::int64_t>();
  EXPECT_EQ(shown, 2);
}

// A data folder written before the running counts kept a count per member; once migrated, each
// member reads the count they had, and posting goes on from there.
TEST(UnreadCounts, AnOlderDataFolderKeepsItsCounts) {
  Team t;
  const auto first = t.post(t.a, "<p>one</p>");
  t.post(t.b, "<p>two</p>");
  t.post(t.a, "<p>three</p>");
  t.read(t.c, first);
  const auto before = t.answered();
  ASSERT_EQ(before.at(t.c.user_id), 2);
  {
    // The schema as it was: a stored count per member, no running counts.
    auto& db = t.svc.state().db;
    auto guard = db.lock();
    db.exec_script(
        "ALTER TABLE channel_members ADD COLUMN unread_count INTEGER NOT NULL DEFAULT 0;"
        "UPDATE channel_members SET unread_count = (SELECT c.post_count FROM channels c "
        "WHERE c.id = channel_members.channel_id) - read_base;"
        "ALTER TABLE channel_members DROP COLUMN read_base;"
        "ALTER TABLE channels DROP COLUMN post_count;"
        "DELETE FROM schema_migrations WHERE version = 20;");
  }
  t.svc.restart();
  EXPECT_EQ(t.answered(), before);
  EXPECT_EQ(t.answered(), t.counted());
  t.post(t.b, "<p>four</p>");
  EXPECT_EQ(t.of(t.c), 3);
  EXPECT_EQ(t.of(t.a), 1);
  EXPECT_EQ(t.of(t.b), 0);
}

// A delete refused half-way (here: its replies cannot be marked deleted) leaves the message, its
// replies and every count as they were; once nothing refuses, the same delete goes through.
TEST(UnreadCounts, ADeleteThatFailsHalfWayChangesNothing) {
  Team t;
  const auto parent = t.post(t.a, "<p>one</p>");
  t.reply(t.b, parent);
  const auto before = t.answered();
  const auto state_of = [&t](const std::string& where) {
    auto& db = t.svc.state().db;
    auto guard = db.lock();
    auto row = db.query(
        "SELECT group_concat(deleted || ':' || text, ' ') FROM (SELECT deleted, "
        "text FROM messages WHERE " +
        where + " ORDER BY id)");
    return row.next() ? row.text(0) : std::string();
  };
  const auto thread =
      "id = " + std::to_string(parent) + " OR parent_id = " + std::to_string(parent);
  const auto stored = state_of(thread);
  ASSERT_EQ(stored, "0:<p>one</p> 0:<p>on it</p>");
  auto& db = t.svc.state().db;
  {
    auto guard = db.lock();
    db.exec_script(
        "CREATE TEMP TRIGGER refuse_reply_delete BEFORE UPDATE OF deleted ON messages "
        "WHEN NEW.parent_id IS NOT NULL BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  const auto path = "/chat/channels/" + t.channel + "/messages/" + std::to_string(parent);
  EXPECT_GE(t.svc.request("DELETE", path, std::nullopt, t.a.token).status, 500);
  EXPECT_EQ(state_of(thread), stored);
  EXPECT_EQ(t.answered(), before);
  {
    auto guard = db.lock();
    db.exec_script("DROP TRIGGER refuse_reply_delete");
  }
  t.remove(t.a, parent);
  EXPECT_EQ(state_of(thread), "1: 1:");
  EXPECT_EQ(t.answered(), t.counted());
  EXPECT_EQ(t.of(t.b), 0);
}
