// Polls at the HTTP and socket level: which polls are refused, who may vote,
// the one-vote-per-member rule (move, take back) and the live results.
#include <gtest/gtest.h>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// Room is rebuilt by each test. The owner must be signed up first because join adds the mate
// through the owner's account, while the outsider signs up with a workspace of its own. The
// owner's general channel id is kept so that create and poll can fall back to it.
struct Room {
  TestService svc;
  Account owner, mate, outsider;
  std::string general;
  Room() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    outsider = svc.signup("out@example.test", "Elsewhere");
    general = svc.general_channel(owner);
  }
  // create sends the body unchanged and does not check the status, so refusal tests can read the
  // status and error themselves. An empty channel argument means the general channel.
  Reply create(const json& body, const Account& a, const std::string& channel = "") {
    return svc.post("/chat/channels/" + (channel.empty() ? general : channel) + "/polls", body,
                    a.token);
  }
  // poll always creates as the owner with the question "Lunch?", which later tests compare
  // against. EXPECT_EQ does not stop the test on failure, so a refused creation still returns
  // whatever "message" the reply holds.
  json poll(const std::vector<std::string>& options, const std::string& channel = "") {
    auto r = create({{"question", "Lunch?"}, {"options", options}}, owner, channel);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["message"];
  }
  // The option appears twice: in actionId as "poll_vote_" plus the option, and again as value.
  // Option "2" sends actionId "poll_vote_2" with value "2". Rows that need a mismatched pair post
  // directly instead.
  Reply vote(const Account& a, const json& message_id, const std::string& option) {
    return svc.post(
        "/chat/polls/vote",
        {{"messageId", message_id}, {"actionId", "poll_vote_" + option}, {"value", option}},
        a.token);
  }
};

std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The number of votes each option holds, from poll data.
std::vector<std::size_t> counts(const json& poll_data) {
  std::vector<std::size_t> out;
  // Only the length of each votes array is read, so tallies compare as plain numbers in option
  // order.
  for (const auto& o : poll_data["options"]) out.push_back(o["votes"].size());
  return out;
}

// Each row gives a body, the status it should get and, for refusals, the exact error text. The
// last row sits exactly on every upper limit and must be accepted, which shows the limits are
// inclusive.
TEST(Polls, BadPollsAreRefusedWithTheirReason) {
  Room t;
  const auto two = json::array({"Yes", "No"});
  struct Row {
    const char* name;
    json body;
    int status;
    std::string error;
  };
  // The " yes " row expects "Yes" and " yes " to count as the same option, so the duplicate check
  // cannot compare raw strings. Numbers in the list and a single comma-separated string are both
  // expected to fail with the same type error.
  const std::vector<Row> rows = {
      {"one option",
       {{"question", "Q"}, {"options", {"Only"}}},
       400,
       "Please provide at least 2 options"},
      {"eleven options",
       {{"question", "Q"}, {"options", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}}},
       400,
       "Maximum 10 options allowed"},
      {"a blank option",
       {{"question", "Q"}, {"options", {"Yes", "  ", "No"}}},
       400,
       "Options cannot be blank"},
      {"a blank question", {{"question", " \t"}, {"options", two}}, 400, "Please enter a question"},
      {"a question of 201 characters",
       {{"question", std::string(201, 'q')}, {"options", two}},
       400,
       "Questions can be at most 200 characters"},
      {"an option of 101 characters",
       {{"question", "Q"}, {"options", {"Yes", std::string(101, 'o')}}},
       400,
       "Options can be at most 100 characters"},
      {"the same option twice",
       {{"question", "Q"}, {"options", {"Yes", " yes "}}},
       400,
       "Each option must be different"},
      {"options that are not texts",
       {{"question", "Q"}, {"options", {1, 2}}},
       400,
       "options must be a list of texts"},
      {"options that are no list",
       {{"question", "Q"}, {"options", "Yes,No"}},
       400,
       "options must be a list of texts"},
      {"200 two-byte characters and ten options of 100",
       {{"question", repeat("\u00e9", 200)},
        {"options",
         [] {
           // Each option is one digit from std::to_string(i) followed by 99 'x', giving exactly
           // 100 characters. For example, i of 3 gives "3" plus 99 'x'. The leading digit keeps
           // the ten options distinct, so the duplicate rule does not fire.
           json list = json::array();
           for (int i = 0; i < 10; ++i) list.push_back(std::to_string(i) + std::string(99, 'x'));
           return list;
         }()}},
       201,
       ""},
  };
  // All rows share one Room. Only the last row creates a poll, and it cannot affect the refusals
  // before it. EXPECT lets every row run, and the streamed row name identifies the one that
  // failed.
  for (const auto& r : rows) {
    auto res = t.create(r.body, t.owner);
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
    // An empty error marks the accepted row, whose reply has no error to compare.
    if (!r.error.empty()) {
      EXPECT_EQ(res.json["error"], r.error) << r.name;
    }
  }
  // The outsider names the owner's general channel. The test expects 404 rather than 403, so
  // another workspace's channel looks the same as one that does not exist.
  EXPECT_EQ(t.create({{"question", "Q"}, {"options", two}}, t.outsider).status, 404)
      << "another workspace's channel";
}

// Options are addressed by their position "1" to "3", not by text. Tallies are checked after every
// step, so each step depends on the state the one before it left.
TEST(Polls, OneVotePerMemberThatMovesOrIsTakenBack) {
  Room t;
  const auto id = t.poll({"Pizza", "Salad", "Soup"})["id"];
  // voter is a reference to an Account inside t, which lives until the end of the test.
  struct Step {
    const char* name;
    const Account& voter;
    std::string option;
    std::vector<std::size_t> after;
  };
  // Trace: after {2,0,0} the owner votes 2 and the vote moves, giving {1,1,0}. Voting 2 again
  // withdraws it, giving {1,0,0}. So voting twice for the same option toggles the vote instead of
  // adding a second one.
  const std::vector<Step> steps = {
      {"the owner votes Pizza", t.owner, "1", {1, 0, 0}},
      {"the mate votes Pizza", t.mate, "1", {2, 0, 0}},
      {"the owner moves to Salad", t.owner, "2", {1, 1, 0}},
      {"the owner takes the Salad vote back", t.owner, "2", {1, 0, 0}},
      {"the owner votes Soup", t.owner, "3", {1, 0, 1}},
  };
  for (const auto& s : steps) {
    auto res = t.vote(s.voter, id, s.option);
    // ASSERT stops at the first refused vote, so the tally check never runs on an error body.
    ASSERT_EQ(res.status, 200) << s.name << ": " << res.body;
    EXPECT_EQ(counts(res.json["pollData"]), s.after) << s.name;
  }
  // The answer's blocks carry the results in the option texts.
  auto last = t.vote(t.mate, id, "1");  // the mate takes Pizza back: only Soup is left
  // The expected layout is the header with the question at index 0, then option k at blocks[k].
  // Soup, the third option, is therefore blocks[3].
  const auto& blocks = last.json["blocks"];
  ASSERT_TRUE(blocks.is_array());
  EXPECT_EQ(blocks[0]["type"], "header");
  EXPECT_EQ(blocks[0]["text"]["text"], "Lunch?");
  EXPECT_EQ(blocks[1]["block_id"], "poll_option_1");
  // The bar has ten cells. With no votes, Pizza shows ten empty cells and "0% (0 votes)". Soup
  // holds the only vote, so it shows ten filled cells and the singular "(1 vote)".
  EXPECT_EQ(blocks[1]["text"]["text"],
            "Pizza\n\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591 0% (0 votes)");
  EXPECT_EQ(blocks[3]["text"]["text"],
            "Soup\n\u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593 100% (1 vote)");
  // The option's button carries the same action id that vote builds, so pressing it names the same
  // option.
  EXPECT_EQ(blocks[3]["accessory"]["action_id"], "poll_vote_3");
  // pollData options are indexed from 0, so [2] is Soup. Its voters entries are objects carrying
  // userId, while votes is only counted.
  const auto voters = last.json["pollData"]["options"][2]["voters"];
  ASSERT_EQ(voters.size(), 1U);
  EXPECT_EQ(voters[0]["userId"], t.owner.user_id);
}

// The setup builds one target for each refusal row: a plain message, a poll in a private channel
// the mate never joins, a poll whose channel is then deleted, and a poll message that is then
// deleted.
TEST(Polls, OnlyMembersVoteOnLivePollsAndOptionsTheyHave) {
  Room t;
  const auto poll_id = t.poll({"Yes", "No"})["id"];
  auto plain =
      t.svc.post("/chat/channels/" + t.general + "/messages",
                 {{"text", "<p>no poll</p>"}, {"attachmentIds", json::array()}}, t.owner.token);
  const auto plain_id = plain.json["message"]["id"];
  // isPublic is false and the mate is never added, so the mate stays outside "inner".
  auto priv = t.svc.post("/chat/channels", {{"name", "inner"}, {"isPublic", false}}, t.owner.token);
  const std::string inner = priv.json["channel"]["id"];
  const auto inner_poll = t.poll({"A", "B"}, inner)["id"];
  auto doomed = t.svc.post("/chat/channels", {{"name", "doomed"}}, t.owner.token);
  const std::string doomed_id = doomed.json["channel"]["id"];
  const auto doomed_poll = t.poll({"A", "B"}, doomed_id)["id"];
  // Both deletions must succeed for the later rows to test a deleted channel or message rather
  // than a live one.
  ASSERT_EQ(
      t.svc.request("DELETE", "/chat/channels/" + doomed_id, std::nullopt, t.owner.token).status,
      200);
  auto gone = t.poll({"A", "B"})["id"];
  // The delete route takes the message id in the path, so the JSON integer id is turned into text.
  ASSERT_EQ(t.svc
                .request("DELETE",
                         "/chat/channels/" + t.general + "/messages/" +
                             std::to_string(gone.get<std::int64_t>()),
                         std::nullopt, t.owner.token)
                .status,
            200);
  struct Row {
    const char* name;
    const Account& voter;
    json message;
    std::string action, value;
    int status;
  };
  // Rows run in order against one shared poll. The first two change the mate's vote, from 1 to 2,
  // and the later rows are refused and change nothing. A deleted channel expects 410, while a
  // deleted message expects 404. The value must match the option in actionId, and 999999 stands
  // for an id with no message.
  const std::vector<Row> rows = {
      {"a member votes", t.mate, poll_id, "poll_vote_1", "1", 200},
      {"a message id given as text", t.mate, std::to_string(poll_id.get<std::int64_t>()),
       "poll_vote_2", "2", 200},
      {"someone of another workspace", t.outsider, poll_id, "poll_vote_1", "1", 404},
      {"someone outside the private channel", t.mate, inner_poll, "poll_vote_1", "1", 404},
      {"a deleted channel", t.owner, doomed_poll, "poll_vote_1", "1", 410},
      {"a deleted poll", t.owner, gone, "poll_vote_1", "1", 404},
      {"a message without a poll", t.owner, plain_id, "poll_vote_1", "1", 404},
      {"an option the poll does not have", t.owner, poll_id, "poll_vote_3", "3", 400},
      {"a value naming another option", t.owner, poll_id, "poll_vote_1", "2", 400},
      {"an action of something else", t.owner, poll_id, "approve", "1", 400},
      {"no such message", t.owner, 999999, "poll_vote_1", "1", 404},
  };
  for (const auto& r : rows) {
    auto res = t.svc.post("/chat/polls/vote",
                          {{"messageId", r.message}, {"actionId", r.action}, {"value", r.value}},
                          r.voter.token);
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
  }
}

TEST(Polls, EveryMemberSeesThePollAndItsResultsLive) {
  Room t;
  // The mate's socket must authenticate before the poll is created. The owner's later actions are
  // then observed through it.
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  const auto message = t.poll({"Tea", "Coffee"});
  auto arrived = mate.wait_for("message");
  ASSERT_TRUE(arrived);
  EXPECT_EQ((*arrived)["message"]["id"], message["id"]);
  EXPECT_EQ((*arrived)["message"]["blocks"].size(), 4U) << "header, two options, the total";
  // The pushed message uses the key poll_data, while vote replies and update events use pollData.
  EXPECT_EQ(counts((*arrived)["message"]["poll_data"]), (std::vector<std::size_t>{0, 0}));

  ASSERT_EQ(t.vote(t.owner, message["id"], "2").status, 200);
  auto updated = mate.wait_for("message_updated");
  ASSERT_TRUE(updated);
  // The update event carries messageId as text, so the numeric id is converted before comparing.
  EXPECT_EQ((*updated)["messageId"], std::to_string(message["id"].get<std::int64_t>()));
  EXPECT_EQ((*updated)["channelId"], t.general);
  EXPECT_EQ(counts((*updated)["pollData"]), (std::vector<std::size_t>{0, 1}));
  // The owner voted for option 2, so blocks[2] is that option's block in the pushed update.
  EXPECT_EQ((*updated)["blocks"][2]["block_id"], "poll_option_2");

  // A member who opens the channel later reads the same results.
  auto boot = t.svc.get("/chat/channels/" + t.general + "/bootstrap", t.mate.token);
  // The poll is the newest message in general, so back() returns it. Its text is the question in a
  // paragraph, prefixed by an emoji.
  const auto& last = boot.json["messages"].back();
  EXPECT_EQ(counts(last["poll_data"]), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(last["text"], "<p>\U0001F4CA Lunch?</p>");
}

}  // namespace
