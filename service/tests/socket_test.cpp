// The chat socket: authentication, joins, pushes to every
// member (author included, never to outsiders), read receipts, presence and
// the two closes that end a session.
#include <gtest/gtest.h>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;

namespace {

// Fixture: the owner's signup creates a workspace, the mate joins it, and the outsider signs up
// into a separate one; general is the owner's general channel, which the mate shares and the
// outsider does not.
struct Team {
  TestService svc;
  Account owner, mate, outsider;
  std::string general;
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    outsider = svc.signup("outsider@example.test", "Elsewhere");
    general = svc.general_channel(owner);
  }
};

// Three cases: a valid token is answered with its user id; an invalid one closes the socket with
// 4001; a join before any auth gets an error frame.
TEST(Socket, AuthAnswersAuthenticatedOrCloses4001) {
  Team t;
  SocketClient ok(t.svc.port());
  ok.send({{"type", "auth"}, {"token", t.owner.token}, {"timezone", "UTC"}});
  auto frame = ok.wait_for("authenticated");
  ASSERT_TRUE(frame);
  EXPECT_EQ((*frame)["userId"], t.owner.user_id);

  SocketClient bad(t.svc.port());
  bad.send({{"type", "auth"}, {"token", "not-a-token"}});
  auto closed = bad.closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 4001);
  EXPECT_EQ(closed->reason, "Session invalidated");

  SocketClient early(t.svc.port());
  early.send({{"type", "join"}, {"channelId", t.general}});
  auto err = early.wait_for("error");
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["error"], "Not authenticated");
}

// An HTTP logout must close every socket authenticated with that token, and the token can no
// longer authenticate a new socket.
TEST(Socket, LogoutClosesTheSocketsOfThatToken) {
  Team t;
  SocketClient s(t.svc.port());
  ASSERT_TRUE(s.authenticate(t.owner.token));
  ASSERT_EQ(t.svc.post("/auth/logout", json::object(), t.owner.token).status, 200);
  auto closed = s.closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 4001);
  SocketClient again(t.svc.port());
  again.send({{"type", "auth"}, {"token", t.owner.token}});
  ASSERT_TRUE(again.closed());
}

TEST(Socket, MessageReachesEveryMemberAndNoOutsider) {
  Team t;
  // All three sockets authenticate, but only the mate sends a join; the owner never joins here,
  // yet still receives the echo of its own message.
  SocketClient owner(t.svc.port()), mate(t.svc.port()), outsider(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  ASSERT_TRUE(outsider.authenticate(t.outsider.token));
  mate.send({{"type", "join"}, {"channelId", t.general}});
  ASSERT_TRUE(mate.wait_for("joined"));

  auto posted = t.svc.post("/chat/channels/" + t.general + "/messages",
                           {{"text", "<p>hi team</p>"}}, t.owner.token);
  ASSERT_EQ(posted.status, 201);
  const auto id = posted.json["message"]["id"];

  auto at_mate = mate.wait_for("message");
  ASSERT_TRUE(at_mate);
  EXPECT_EQ((*at_mate)["channelId"], t.general);
  EXPECT_EQ((*at_mate)["message"]["id"], id);
  EXPECT_EQ((*at_mate)["message"]["text"], "<p>hi team</p>");
  // The mate has read nothing, so the push reports 1 unread, and lastMessageSeq equals the new
  // message id.
  auto unread = mate.wait_for("unread-count-update");
  ASSERT_TRUE(unread);
  EXPECT_EQ((*unread)["unreadCount"], 1);
  EXPECT_EQ((*unread)["lastMessageSeq"], id);
  auto at_author = owner.wait_for("message");
  ASSERT_TRUE(at_author) << "the author gets the echo too";
  // A missing push can only be shown by waiting; 500 ms bounds that wait.
  EXPECT_FALSE(outsider.wait_for("message", 500ms));

  // Edits and deletions are pushed the same way.
  const auto base =
      "/chat/channels/" + t.general + "/messages/" + std::to_string(id.get<std::int64_t>());
  t.svc.post(base + "/edit", {{"text", "<p>hi all</p>"}}, t.owner.token);
  auto edited = mate.wait_for("message-edited");
  ASSERT_TRUE(edited);
  EXPECT_EQ((*edited)["message"]["text"], "<p>hi all</p>");
  t.svc.request("DELETE", base, std::nullopt, t.owner.token);
  auto deleted = mate.wait_for("message-deleted");
  ASSERT_TRUE(deleted);
  EXPECT_EQ((*deleted)["messageId"], id);
}

// A non-member gets "Channel not found" for both join and mark-read, each error naming the channel
// id that was sent.
TEST(Socket, JoinIsForMembersOnly) {
  Team t;
  SocketClient outsider(t.svc.port());
  ASSERT_TRUE(outsider.authenticate(t.outsider.token));
  outsider.send({{"type", "join"}, {"channelId", t.general}});
  auto err = outsider.wait_for("error");
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["channelId"], t.general);
  EXPECT_EQ((*err)["error"], "Channel not found");
  outsider.send({{"type", "mark-read"}, {"channelId", t.general}, {"timestamp", 1}});
  auto refused = outsider.wait_for("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["channelId"], t.general);
  EXPECT_EQ((*refused)["error"], "Channel not found");
}

TEST(Socket, MarkReadStoresThePositionAndAcknowledges) {
  Team t;
  std::vector<std::int64_t> ids;
  // Three messages, so when the mate reads up to ids[1] exactly one (ids[2]) stays unread.
  for (int i = 0; i < 3; ++i) {
    ids.push_back(t.svc
                      .post("/chat/channels/" + t.general + "/messages", {{"text", "<p>x</p>"}},
                            t.owner.token)
                      .json["message"]["id"]);
  }
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  // The receipt carries both a timestamp and lastReadSeq; the ack and the channel listing report
  // ids[1], so the stored position follows lastReadSeq.
  mate.send({{"type", "mark-read"},
             {"channelId", t.general},
             {"timestamp", 1700000000000LL},
             {"lastReadSeq", ids[1]}});
  // The reply comes twice: an ack to the sender and an unread-count-update, both with 1 unread.
  auto ack = mate.wait_for("mark-read-ack");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["unreadCount"], 1);
  EXPECT_EQ((*ack)["lastReadSeq"], ids[1]);
  auto update = mate.wait_for("unread-count-update");
  ASSERT_TRUE(update);
  EXPECT_EQ((*update)["unreadCount"], 1);
  // Hold the answer: iterating a member of a temporary would read freed memory.
  const auto listing = t.svc.get("/chat/channels", t.mate.token);
  int listed = 0;
  for (const auto& c : listing.json["channels"]) {
    if (c["id"] != t.general) continue;
    ++listed;
    EXPECT_EQ(c["unread_count"], 1);
    EXPECT_EQ(c["last_read_seq"], ids[1]);
  }
  // The general channel must appear exactly once in the mate's listing.
  EXPECT_EQ(listed, 1);
  // A receipt never moves the position backwards.
  mate.send(
      {{"type", "mark-read"}, {"channelId", t.general}, {"timestamp", 1}, {"lastReadSeq", ids[0]}});
  ack = mate.wait_for("mark-read-ack");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["lastReadSeq"], ids[1]);
}

TEST(Socket, PresenceHeartbeatReachesWorkspaceMembers) {
  Team t;
  SocketClient owner(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  // The next batch about the mate (the owner also hears about itself first).
  auto about_mate = [&]() -> std::optional<json> {
    for (int i = 0; i < 5; ++i) {
      auto f = owner.wait_for("presence-batch");
      if (!f) return std::nullopt;
      if ((*f)["users"][0]["userId"] == t.mate.user_id) return f;
    }
    return std::nullopt;
  };
  auto online = about_mate();
  ASSERT_TRUE(online);
  EXPECT_EQ((*online)["users"][0]["presence"], "online");
  mate.send({{"type", "presence-heartbeat"}, {"state", "away"}});
  auto away = about_mate();
  ASSERT_TRUE(away);
  EXPECT_EQ((*away)["users"][0]["presence"], "away");
  // The HTTP presence query must agree with the state pushed over the socket.
  auto q = t.svc.post("/chat/presence/query", {{"userIds", {t.mate.user_id}}}, t.owner.token);
  EXPECT_EQ(q.json["users"][0]["presence"], "away");
}

// Removing the mate pushes an event carrying a replacement token, then closes the socket with
// 4003; the old token then gets 403 on the workspace's chat routes.
TEST(Socket, RemovedMemberIsToldAndClosedWith4003) {
  Team t;
  SocketClient mate(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  auto removed =
      t.svc.request("DELETE", "/orgs/" + t.owner.org_id + "/memberships/" + t.mate.user_id,
                    std::nullopt, t.owner.token);
  ASSERT_EQ(removed.status, 200) << removed.body;
  auto event = mate.wait_for("workspace-access-revoked");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["orgId"], t.owner.org_id);
  EXPECT_TRUE((*event)["replacementToken"].is_string());
  auto closed = mate.closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 4003);
  EXPECT_EQ(closed->reason, "Workspace access revoked");
  EXPECT_EQ(t.svc.get("/chat/channels", t.mate.token).status, 403);
  EXPECT_EQ(t.svc.get("/chat/channels/" + t.general + "/bootstrap", t.mate.token).status, 403);
  // The replacement token works and names no workspace.
  EXPECT_EQ(t.svc.get("/auth/me", (*event)["replacementToken"]).status, 200);
}

TEST(Socket, MutationEditsOverTheSocket) {
  Team t;
  auto m = t.svc.post("/chat/channels/" + t.general + "/messages", {{"text", "<p>a</p>"}},
                      t.owner.token);
  SocketClient owner(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  // A mutation frame with op "edit" produces the same message-edited push as the HTTP edit route.
  owner.send(
      {{"type", "mutation"},
       {"channelId", t.general},
       {"update", {{"op", "edit"}, {"messageId", m.json["message"]["id"]}, {"text", "<p>b</p>"}}}});
  auto edited = owner.wait_for("message-edited");
  ASSERT_TRUE(edited);
  EXPECT_EQ((*edited)["message"]["text"], "<p>b</p>");
  // An unknown op gets an error frame rather than a close.
  owner.send({{"type", "mutation"}, {"channelId", t.general}, {"update", {{"op", "explode"}}}});
  auto err = owner.wait_for("error");
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["error"], "Unsupported mutation");
}

// Malformed text and an unknown type get error frames on a socket that stays usable; a 200 KiB
// frame (204800 bytes) ends the socket with 1009, the WebSocket code for a message too big.
TEST(Socket, BadFramesGetErrorsAndOversizedFramesClose) {
  Team t;
  SocketClient s(t.svc.port());
  ASSERT_TRUE(s.authenticate(t.owner.token));
  s.send_text("{not json");
  auto err = s.wait_for("error");
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["error"], "Invalid message: expected a JSON object with a type");
  s.send({{"type", "who-knows"}});
  auto unknown = s.wait_for("error");
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["error"], "Unknown message type");
  s.send_text(std::string(200 * 1024, 'x'));
  auto closed = s.closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1009);
  // The service is unharmed.
  SocketClient again(t.svc.port());
  EXPECT_TRUE(again.authenticate(t.owner.token));
  EXPECT_EQ(t.svc.get("/chat/channels", t.owner.token).status, 200);
}

TEST(Socket, DisallowedOriginIsRefused) {
  Team t;
  // The handshake with a disallowed Origin is refused, so the client constructor throws; the
  // app-scheme origin connects and authenticates.
  EXPECT_ANY_THROW(SocketClient(t.svc.port(), "https://evil.example"));
  SocketClient host(t.svc.port(), "orbisk://localhost");
  EXPECT_TRUE(host.authenticate(t.owner.token));
}

}  // namespace
