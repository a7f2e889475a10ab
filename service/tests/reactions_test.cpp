// Reactions, pins and bookmarks at the HTTP and socket level: who may use
// them, what a reaction may be, and what each change pushes to whom.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;

namespace {

// Ids may come back as JSON strings or integers. Turning both into text lets them be compared and
// put into paths the same way.
std::string id_text(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::to_string(value.get<std::int64_t>());
}

// An owner and a member of one workspace, a channel they share, and an
// outsider with a workspace of their own.
struct Team {
  TestService svc;
  Account owner, mate, outsider;
  std::string general;
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    outsider = svc.signup("outsider@example.test", "Other");
    general = svc.general_channel(owner);
  }
  // post returns the id as text, ready to build paths and reaction bodies.
  std::string post(const std::string& channel, const Account& as,
                   const std::string& text = "<p>hi</p>") {
    auto r = svc.post("/chat/channels/" + channel + "/messages", {{"text", text}}, as.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return id_text(r.json["message"]["id"]);
  }
  // The channel in the path can differ from the message's channel, which the membership tests use
  // on purpose. op defaults to "add".
  Reply react(const Account& as, const std::string& message, const json& emoji,
              const std::string& op = "add", const std::string& channel = "") {
    return svc.post("/chat/channels/" + (channel.empty() ? general : channel) + "/reactions",
                    {{"messageId", message}, {"emoji", emoji}, {"op", op}}, as.token);
  }
  Reply del(const std::string& target, const Account& as) {
    return svc.request("DELETE", target, std::nullopt, as.token);
  }
  // The channel is named "secret" and isPublic is false, so the mate is not a member. Any 2xx
  // status is accepted, for example 200 or 201.
  std::string private_channel(const Account& as) {
    auto r = svc.post("/chat/channels",
                      {{"orgId", as.org_id}, {"name", "secret"}, {"isPublic", false}}, as.token);
    EXPECT_EQ(r.status / 100, 2) << r.body;
    return id_text(r.json["channel"]["id"]);
  }
};

// When stored differs from sent, the service is expected to normalise the emoji before storing it.
struct EmojiCase {
  const char* name;
  std::string sent;
  std::string stored;  // empty: refused with 400
};

class ReactionEmoji : public ::testing::TestWithParam<EmojiCase> {};

TEST_P(ReactionEmoji, OnlyOneEmojiIsAReaction) {
  const auto& c = GetParam();
  Team t;
  const auto message = t.post(t.general, t.owner);
  auto r = t.react(t.owner, message, c.sent);
  // For a refused case the error must mention "single emoji". A following valid add must then
  // leave exactly one reaction, which shows the refused emoji stored nothing.
  if (c.stored.empty()) {
    EXPECT_EQ(r.status, 400) << r.body;
    ASSERT_TRUE(r.json["error"].is_string());
    EXPECT_NE(r.json["error"].get<std::string>().find("single emoji"), std::string::npos)
        << r.json["error"];
    EXPECT_TRUE(t.react(t.owner, message, "👍").json["reactions"].size() == 1U);
  } else {
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(r.json["reactions"].size(), 1U);
    EXPECT_EQ(r.json["reactions"][0]["emoji"], c.stored);
  }
}

// Whole pieces are added until the length reaches bytes, so the result can overshoot when the
// piece does not divide it. "x" gives 1024 letters, and the four-byte UTF-8 thumbs-up gives 256
// emojis.
std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

// Accepted inputs include a skin-tone modifier, a joined family sequence, a flag and a keycap,
// each as one emoji. A bare heart gains its selector when stored. Refused inputs include letters,
// digits, words, shortcodes, two emojis, trailing space or text, a lone combining mark, a modifier
// after a letter, markup and long input.
INSTANTIATE_TEST_SUITE_P(
    Table, ReactionEmoji,
    ::testing::Values(
        EmojiCase{"thumbs_up", "👍", "👍"}, EmojiCase{"skin_tone", "👍🏽", "👍🏽"},
        EmojiCase{"heart_with_selector", "❤️", "❤️"},
        EmojiCase{"heart_without_selector_is_completed", "❤", "❤️"},
        EmojiCase{"family_sequence", "👨‍👩‍👧", "👨‍👩‍👧"},
        EmojiCase{"flag", "🇫🇷", "🇫🇷"}, EmojiCase{"keycap", "1️⃣", "1️⃣"},
        EmojiCase{"plain_letter", "a", ""}, EmojiCase{"plain_digit", "1", ""},
        EmojiCase{"word", "thumbsup", ""}, EmojiCase{"shortcode", ":+1:", ""},
        EmojiCase{"two_emojis", "👍👍", ""}, EmojiCase{"emoji_and_space", "👍 ", ""},
        EmojiCase{"emoji_and_text", "👍ok", ""}, EmojiCase{"lone_combining_mark", "\u0301", ""},
        EmojiCase{"lone_skin_tone_modifier_with_letter", "a🏽", ""},
        EmojiCase{"html", "<b>👍</b>", ""}, EmojiCase{"one_kilobyte_of_text", repeat("x", 1024), ""},
        EmojiCase{"one_kilobyte_of_emoji", repeat("👍", 1024), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reactions, OneReactionPerUserPerEmojiAndEveryMemberHearsOfIt) {
  Team t;
  const auto message = t.post(t.general, t.owner);
  // The outsider also listens, so the test can show that events reach only members of the
  // channel's workspace.
  SocketClient owner(t.svc.port()), mate(t.svc.port()), outsider(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  ASSERT_TRUE(outsider.authenticate(t.outsider.token));

  ASSERT_EQ(t.react(t.owner, message, "👍").status, 200);
  // Repeating the same add still returns 200, but with changed set to false.
  auto again = t.react(t.owner, message, "👍");
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.json["changed"], false);
  ASSERT_EQ(t.react(t.mate, message, "🎉").status, 200);
  auto both = t.react(t.mate, message, "👍");
  ASSERT_EQ(both.status, 200);
  // The whole array is compared as exact JSON, so the order of entries and of userIds is part of
  // the expectation.
  EXPECT_EQ(both.json["reactions"],
            json::parse(R"([{"emoji":"👍","count":2,"userIds":[")" + t.owner.user_id + R"(",")" +
                        t.mate.user_id + R"("]},{"emoji":"🎉","count":1,"userIds":[")" +
                        t.mate.user_id + R"("]}])"));

  // Three changes, three events (the repeated add changed nothing), to both members alike.
  for (auto* socket : {&owner, &mate}) {
    auto frames = socket->collect("reaction-toggled", 1500ms);
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames.back()["channelId"], t.general);
    EXPECT_EQ(id_text(frames.back()["messageId"]), message);
    EXPECT_EQ(frames.back()["reactions"], both.json["reactions"]);
  }
  EXPECT_TRUE(outsider.collect("reaction-toggled", 300ms).empty());

  ASSERT_EQ(t.react(t.owner, message, "👍", "remove").status, 200);
  auto gone = t.react(t.mate, message, "🎉", "remove");
  EXPECT_EQ(gone.json["reactions"],
            json::parse(R"([{"emoji":"👍","count":1,"userIds":[")" + t.mate.user_id + R"("]}])"));
  // Removing a reaction that is not there is not an error. It returns changed false.
  EXPECT_EQ(t.react(t.owner, message, "👍", "remove").json["changed"], false)
      << "removing what is not there changes nothing";
  // Only "add" and "remove" are accepted as op, so "toggle" gets 400.
  EXPECT_EQ(t.react(t.owner, message, "👍", "toggle").status, 400);

  // Every message answer carries the reactions.
  auto boot = t.svc.get("/chat/channels/" + t.general + "/bootstrap", t.owner.token);
  // The bootstrap list exposes the same aggregate under reactions_agg, and back() is this message
  // as the newest one in general.
  EXPECT_EQ(boot.json["messages"].back()["reactions_agg"], gone.json["reactions"]);
}

TEST(Reactions, PinsAndBookmarksNeedMembershipOfTheChannel) {
  Team t;
  const auto secret = t.private_channel(t.owner);
  const auto hidden = t.post(secret, t.owner);
  const auto open = t.post(t.general, t.owner);
  const auto pins = "/chat/channels/" + secret + "/pins";

  // A workspace member outside the private channel, and a stranger outside the workspace.
  for (const auto* who : {&t.mate, &t.outsider}) {
    EXPECT_EQ(t.react(*who, hidden, "👍", "add", secret).status, 404);
    EXPECT_EQ(t.svc.post(pins, {{"messageId", hidden}}, who->token).status, 404);
    EXPECT_EQ(t.svc.get(pins, who->token).status, 404);
    EXPECT_EQ(
        t.svc.post("/chat/bookmarks", {{"channelId", secret}, {"messageId", hidden}}, who->token)
            .status,
        404);
    EXPECT_EQ(t.svc.get("/chat/channels/" + secret + "/bookmarks", who->token).status, 404);
  }
  // A message of another channel named through a channel the user is in.
  EXPECT_EQ(t.react(t.mate, hidden, "👍").status, 404);
  // Naming the secret message through general, which the mate is in, is still 404.
  EXPECT_EQ(
      t.svc.post("/chat/channels/" + t.general + "/pins", {{"messageId", hidden}}, t.mate.token)
          .status,
      404);
  EXPECT_EQ(t.react(t.outsider, open, "👍").status, 404);
  // Nothing is pinned because every pin above was refused, so the mate's pin list across all
  // channels is empty.
  EXPECT_EQ(t.svc.get("/chat/pins", t.mate.token).json["pins"], json::array());
}

// Pinning, bookmarking and reacting each name a message through a channel the
// user is in: a message that was deleted, or that lies in another channel the
// user also belongs to, is "Message not found" for every one of them.
TEST(Reactions, PinBookmarkAndReactionNeedALiveMessageOfTheNamedChannel) {
  Team t;
  const auto secret = t.private_channel(t.owner);
  const auto elsewhere = t.post(secret, t.owner);
  const auto gone = t.post(t.general, t.owner);
  // gone is deleted before live is posted, so live is never affected.
  ASSERT_EQ(t.del("/chat/channels/" + t.general + "/messages/" + gone, t.owner).status, 200);
  const auto live = t.post(t.general, t.owner);

  using Action = std::function<Reply(const std::string& message)>;
  // Each lambda captures t by reference and acts as the owner through general. The owner is also
  // in secret, so a 404 for elsewhere comes from the wrong channel, not from missing membership.
  const std::vector<std::pair<const char*, Action>> actions = {
      {"pin",
       [&](const std::string& m) {
         return t.svc.post("/chat/channels/" + t.general + "/pins", {{"messageId", m}},
                           t.owner.token);
       }},
      {"bookmark",
       [&](const std::string& m) {
         return t.svc.post("/chat/bookmarks", {{"channelId", t.general}, {"messageId", m}},
                           t.owner.token);
       }},
      {"react", [&](const std::string& m) { return t.react(t.owner, m, "👍"); }},
      {"list reactions",
       [&](const std::string& m) {
         return t.svc.get("/chat/channels/" + t.general + "/messages/" + m + "/reactions",
                          t.owner.token);
       }},
  };
  // Each action must refuse both the other-channel message and the deleted one with "Message not
  // found". On the live message it must succeed with any 2xx, since pin returns 201 and the others
  // can differ.
  for (const auto& [name, act] : actions) {
    for (const auto& message : {elsewhere, gone}) {
      const auto reply = act(message);
      EXPECT_EQ(reply.status, 404) << name << " " << message;
      EXPECT_EQ(reply.json["error"], "Message not found") << name << " " << message;
    }
    EXPECT_EQ(act(live).status / 100, 2) << name << " of a live message of the channel";
  }
}

TEST(Pins, PinOnceUnpinByMessageAndEveryMemberHears) {
  Team t;
  const auto first = t.post(t.general, t.owner, "<p>first</p>");
  const auto second = t.post(t.general, t.mate, "<p>second</p>");
  const auto pins = "/chat/channels/" + t.general + "/pins";
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));

  // A second pin of the same message, even by another member, returns 200 instead of a new pin.
  // The second message id is sent as a number through std::stoll and accepted.
  EXPECT_EQ(t.svc.post(pins, {{"messageId", first}}, t.owner.token).status, 201);
  EXPECT_EQ(t.svc.post(pins, {{"messageId", first}}, t.mate.token).status, 200) << "already pinned";
  EXPECT_EQ(t.svc.post(pins, {{"messageId", std::stoll(second)}}, t.mate.token).status, 201);

  // Only two events arrive, so the duplicate pin pushed nothing. pinnedAt is expected to be an
  // integer.
  auto pinned = mate.collect("message-pinned", 1000ms);
  ASSERT_EQ(pinned.size(), 2U);
  EXPECT_EQ(id_text(pinned[0]["pin"]["messageId"]), first);
  EXPECT_EQ(pinned[0]["pin"]["pinnedBy"], t.owner.user_id);
  EXPECT_TRUE(pinned[0]["pin"]["pinnedAt"].is_number_integer());
  EXPECT_TRUE(pinned[0]["pin"].contains("id"));

  // Pins are listed newest first, so the second message is at index 0.
  auto list = t.svc.get(pins, t.mate.token).json["pins"];
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(id_text(list[0]["message_id"]), second) << "newest first";
  EXPECT_EQ(list[0]["message_text"], "<p>second</p>");
  EXPECT_EQ(list[0]["message_user_id"], t.mate.user_id);
  EXPECT_EQ(list[0]["pinned_by"], t.mate.user_id);
  EXPECT_EQ(list[1]["message_deleted"], false);
  // The workspace-wide list adds each pin's channel id and name.
  auto all = t.svc.get("/chat/pins", t.owner.token).json["pins"];
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0]["channel_id"], t.general);
  EXPECT_EQ(all[0]["channel_name"], "general");

  // A deleted message stays pinned, marked deleted, without its text.
  ASSERT_EQ(t.del("/chat/channels/" + t.general + "/messages/" + second, t.mate).status, 200);
  list = t.svc.get(pins, t.owner.token).json["pins"];
  EXPECT_EQ(list[0]["message_deleted"], true);
  EXPECT_EQ(list[0]["message_text"], "");
  EXPECT_EQ(t.svc.post(pins, {{"messageId", second}}, t.owner.token).status, 404);

  // Unpinning is addressed by message id, not pin id. The mate removes a pin the owner made. A
  // second unpin gives 404.
  EXPECT_EQ(t.del(pins + "/" + first, t.mate).status, 200);
  EXPECT_EQ(t.del(pins + "/" + first, t.mate).status, 404);
  auto unpinned = mate.wait_for("message-unpinned");
  ASSERT_TRUE(unpinned);
  EXPECT_EQ(id_text((*unpinned)["messageId"]), first);
  // The remaining pin is the one for the deleted second message.
  EXPECT_EQ(t.svc.get(pins, t.owner.token).json["pins"].size(), 1U);
}

TEST(Bookmarks, PrivateToTheUserAndToTheirChannels) {
  Team t;
  const auto message = t.post(t.general, t.mate, "<p>keep this</p>");
  const auto secret = t.private_channel(t.owner);
  const auto hidden = t.post(secret, t.owner);
  SocketClient owner(t.svc.port()), mate(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  ASSERT_TRUE(mate.authenticate(t.mate.token));

  // The returned bookmark_id is the id the delete route needs later.
  auto added = t.svc.post("/chat/bookmarks", {{"channelId", t.general}, {"messageId", message}},
                          t.owner.token);
  ASSERT_EQ(added.status, 201) << added.body;
  const auto bookmark = id_text(added.json["bookmark"]["bookmark_id"]);
  // A second add of the same message returns 200, not 201, and does not create a new bookmark.
  EXPECT_EQ(t.svc
                .post("/chat/bookmarks", {{"channelId", t.general}, {"messageId", message}},
                      t.owner.token)
                .status,
            200)
      << "a second add keeps the one bookmark";
  ASSERT_EQ(
      t.svc.post("/chat/bookmarks", {{"channelId", secret}, {"messageId", hidden}}, t.owner.token)
          .status,
      201);

  auto event = owner.wait_for("bookmark-added");
  ASSERT_TRUE(event);
  EXPECT_EQ(id_text((*event)["bookmark"]["bookmark_id"]), bookmark);
  // Only the owner's socket receives bookmark events. The mate hears nothing within 300ms.
  EXPECT_TRUE(mate.collect("bookmark-added", 300ms).empty()) << "bookmarks are private";

  // The per-channel route returns only the caller's message ids for that channel, so the secret
  // bookmark is left out.
  auto ids = t.svc.get("/chat/channels/" + t.general + "/bookmarks", t.owner.token);
  ASSERT_EQ(ids.json["messageIds"].size(), 1U);
  EXPECT_EQ(id_text(ids.json["messageIds"][0]), message);
  EXPECT_EQ(
      t.svc.get("/chat/channels/" + t.general + "/bookmarks", t.mate.token).json["messageIds"],
      json::array());
  // Index 1 holds the general bookmark, which was added first, so the full list is expected newest
  // first.
  auto mine = t.svc.get("/chat/bookmarks", t.owner.token).json["bookmarks"];
  ASSERT_EQ(mine.size(), 2U);
  EXPECT_EQ(mine[1]["message_text"], "<p>keep this</p>");
  EXPECT_EQ(mine[1]["channel_name"], "general");
  EXPECT_EQ(t.svc.get("/chat/bookmarks", t.mate.token).json["bookmarks"], json::array());

  // Nobody else removes it, whatever the id looks like.
  for (const auto& target : {bookmark, std::string("0"), std::string("x"), std::string("-1")})
    EXPECT_EQ(t.del("/chat/bookmarks/" + target, t.mate).status, 404) << target;
  // The outsider gets the same 404 as the mate, as do malformed ids such as "x" or "-1".
  EXPECT_EQ(t.del("/chat/bookmarks/" + bookmark, t.outsider).status, 404);

  // The owner's delete succeeds once, and a repeat gives 404.
  EXPECT_EQ(t.del("/chat/bookmarks/" + bookmark, t.owner).status, 200);
  EXPECT_EQ(t.del("/chat/bookmarks/" + bookmark, t.owner).status, 404);
  auto removed = owner.wait_for("bookmark-removed");
  ASSERT_TRUE(removed);
  // The removal event carries the message id, not the bookmark id.
  EXPECT_EQ(id_text((*removed)["messageId"]), message);
  // Only the secret channel's bookmark remains.
  EXPECT_EQ(t.svc.get("/chat/bookmarks", t.owner.token).json["bookmarks"].size(), 1U);
}

}  // namespace
