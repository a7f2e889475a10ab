// Attacks on the service, one table per area, each row with the refusal it
// must meet: guessing (sign-in, reset codes), other sites and other host
// names, sockets that never authenticate or outlive their token, roles and
// channel rights, numbers out of range, and the data folder's modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "auth/crypto.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;

namespace {

// Counts the outbox entries of kind "reset-code", so a test can tell whether another reset mail
// went out.
int reset_mails(TestService& svc) {
  int n = 0;
  for (const auto& m : svc.outbox()) n += m["kind"] == "reset-code" ? 1 : 0;
  return n;
}

// ---- guessing: each row allows three attempts in a minute, the fourth is refused ----

struct GuessCase {
  const char* name;
  // Sets exactly one field of Limits to the tested rate, so only the counter under test can
  // refuse.
  std::function<void(Limits&)> limit;
  // The i-th attempt (0-based); answers its reply.
  std::function<Reply(TestService&, int)> attempt;
};

TEST(Hardening, GuessingIsLimitedWith429AndRetryAfter) {
  // Three attempts per 60 seconds, matching the section's three-in-a-minute rule.
  const RateLimit three{3, 60};
  // Rows that keep one e-mail test a per-account or per-e-mail counter. Rows that change the
  // e-mail with i test a per-address counter, since every request comes from the same address.
  const std::vector<GuessCase> cases = {
      {"wrong passwords for one account", [&](Limits& l) { l.sign_in_per_account = three; },
       [](TestService& svc, int) {
         return svc.post("/auth/login",
                         {{"email", "victim@example.test"}, {"password", "guess-1"}});
       }},
      {"wrong passwords from one address over many accounts",
       [&](Limits& l) { l.sign_in_per_address = three; },
       [](TestService& svc, int i) {
         return svc.post("/auth/login", {{"email", "user" + std::to_string(i) + "@example.test"},
                                         {"password", "guess-1"}});
       }},
      {"e-mail preflights from one address", [&](Limits& l) { l.preflight_per_address = three; },
       [](TestService& svc, int i) {
         return svc.post("/auth/email-preflight",
                         {{"email", "probe" + std::to_string(i) + "@example.test"}});
       }},
      {"reset mails to one address", [&](Limits& l) { l.reset_mails_per_email = three; },
       [](TestService& svc, int) {
         return svc.post("/auth/forgot-password", {{"email", "victim@example.test"}});
       }},
      {"wrong reset codes from one address over many accounts",
       [&](Limits& l) { l.reset_checks_per_address = three; },
       [](TestService& svc, int i) {
         return svc.post(
             "/auth/verify-reset-code",
             {{"email", "user" + std::to_string(i) + "@example.test"}, {"code", "123456"}});
       }},
  };
  // Each row builds its own service, so counts from earlier rows cannot carry over into later
  // ones.
  for (const auto& c : cases) {
    TestService::Options o;
    o.configure = [&](Config& config) { c.limit(config.limits); };
    TestService svc(o);
    svc.signup("victim@example.test", "Victims");
    for (int i = 0; i < 3; ++i) {
      // The first three attempts may fail for their own reasons, such as a wrong password, but
      // none of them may be rate-limited.
      EXPECT_NE(c.attempt(svc, i).status, 429) << c.name << " attempt " << i;
    }
    auto refused = c.attempt(svc, 3);
    EXPECT_EQ(refused.status, 429) << c.name;
    EXPECT_EQ(refused.json.value("error", ""), "Too many attempts. Try again in 1 minute.")
        << c.name;
    // A missing Retry-After header becomes "0" here, so the check below fails instead of stoi
    // throwing.
    const auto wait =
        std::stoi(refused.header("retry-after").empty() ? "0" : refused.header("retry-after"));
    EXPECT_GT(wait, 0) << c.name;
    EXPECT_LE(wait, 60) << c.name;
  }
}

TEST(Hardening, TheRightPasswordIsRefusedToo_OnceTheAccountIsLimited) {
  TestService::Options o;
  o.configure = [](Config& c) { c.limits.sign_in_per_account = {3, 60}; };
  TestService svc(o);
  svc.signup("victim@example.test", "Victims");
  // Three wrong passwords use up the per-account allowance.
  for (int i = 0; i < 3; ++i)
    svc.post("/auth/login", {{"email", "victim@example.test"}, {"password", "wrong-pw"}});
  // "orbisk-test-pw" is the password that signup leaves on the account; the login in the host test
  // below expects it to succeed.
  auto right =
      svc.post("/auth/login", {{"email", "victim@example.test"}, {"password", "orbisk-test-pw"}});
  // A correct password is refused with 429 too, and no token is handed out.
  EXPECT_EQ(right.status, 429);
  EXPECT_FALSE(right.json.contains("token"));
}

TEST(Hardening, SuccessfulSignInsDoNotCountAgainstTheAddress) {
  TestService::Options o;
  o.configure = [](Config& c) { c.limits.sign_in_per_address = {3, 60}; };
  TestService svc(o);
  svc.signup("often@example.test", "Often");
  // Six sign-ins with the right password, twice the per-address limit of three. This test has no
  // check of its own beyond what login does.
  for (int i = 0; i < 6; ++i) svc.login("often@example.test");
}

TEST(Hardening, ResetCodeGuessesCountAcrossNewCodes) {
  TestService svc;
  svc.signup("victim@example.test", "Victims");
  ASSERT_EQ(svc.post("/auth/forgot-password", {{"email", "victim@example.test"}}).status, 200);
  const auto code = svc.newest_reset_code();
  // Any code other than the real one. The two fallbacks ensure the guess always differs.
  const auto wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(
        svc.post("/auth/verify-reset-code", {{"email", "victim@example.test"}, {"code", wrong}})
            .status,
        400);
  }
  // Asking again gives no fresh code (and no fresh five guesses) while the spent one holds.
  auto again = svc.post("/auth/forgot-password", {{"email", "victim@example.test"}});
  EXPECT_EQ(again.status, 429);
  EXPECT_FALSE(again.header("retry-after").empty());
  EXPECT_EQ(reset_mails(svc), 1);
  // Once the guesses are spent, even the real code is refused.
  EXPECT_EQ(svc.post("/auth/verify-reset-code", {{"email", "victim@example.test"}, {"code", code}})
                .status,
            400);
  // Before the guesses ran out, a new code keeps the count: two more wrong ones end it.
  svc.signup("second@example.test", "Second");
  svc.post("/auth/forgot-password", {{"email", "second@example.test"}});
  // Three wrong guesses against the first code. Two more against the fresh code bring the total to
  // five, and the fresh correct code is then refused.
  for (int i = 0; i < 3; ++i)
    svc.post("/auth/verify-reset-code", {{"email", "second@example.test"}, {"code", wrong}});
  svc.post("/auth/forgot-password", {{"email", "second@example.test"}});
  const auto fresh = svc.newest_reset_code();
  const auto wrong2 = fresh == "000000" ? "111111" : "000000";
  for (int i = 0; i < 2; ++i)
    svc.post("/auth/verify-reset-code", {{"email", "second@example.test"}, {"code", wrong2}});
  EXPECT_EQ(svc.post("/auth/verify-reset-code", {{"email", "second@example.test"}, {"code", fresh}})
                .status,
            400);
}

// ---- other sites and other host names ----

struct RequestCase {
  const char* name;
  std::string request;  // "{HOST}" stands for the service's own Host value
  int status;
};

TEST(Hardening, RequestsFromOtherSitesAndHostNamesAreRefused) {
  TestService svc;
  svc.signup("victim@example.test", "Victims");
  svc.post("/auth/forgot-password", {{"email", "victim@example.test"}});
  const std::string login_body = R"({"email":"victim@example.test","password":"orbisk-test-pw"})";
  // Builds a raw sign-in request with the given headers placed before Content-Length, so each row
  // controls Host, Origin and Content-Type exactly.
  const auto post_login = [&](const std::string& headers) {
    return "POST /auth/login HTTP/1.1\r\n" + headers +
           "Content-Length: " + std::to_string(login_body.size()) +
           "\r\nConnection: close\r\n\r\n" + login_body;
  };
  // An Origin from another site gets 403. A text or form body with no origin gets 415. A Host that
  // is not the service's own, including the right name on the wrong port, gets 421.
  const std::vector<RequestCase> cases = {
      {"a text/plain POST from another site",
       post_login("Host: {HOST}\r\nOrigin: https://evil.example\r\nContent-Type: text/plain\r\n"),
       403},
      {"a JSON POST from another site",
       post_login("Host: {HOST}\r\nOrigin: https://evil.example\r\nContent-Type: "
                  "application/json\r\n"),
       403},
      {"another host under the private scheme",
       post_login("Host: {HOST}\r\nOrigin: orbisk://evil\r\nContent-Type: application/json\r\n"),
       403},
      {"a text/plain body without an origin",
       post_login("Host: {HOST}\r\nContent-Type: text/plain\r\n"), 415},
      {"a form body without an origin",
       post_login("Host: {HOST}\r\nContent-Type: application/x-www-form-urlencoded\r\n"), 415},
      {"a rebinding page reading the outbox",
       "GET /dev/outbox HTTP/1.1\r\nHost: evil.example:{PORT}\r\nConnection: close\r\n\r\n", 421},
      {"a rebinding page signing in",
       post_login("Host: evil.example\r\nContent-Type: application/json\r\n"), 421},
      {"the right name on another port",
       "GET /dev/outbox HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n", 421},
      // The safe forms still work.
      {"the desktop host",
       post_login("Host: {HOST}\r\nOrigin: orbisk://localhost\r\nContent-Type: "
                  "application/json\r\n"),
       200},
      {"localhost by name",
       "GET /dev/outbox HTTP/1.1\r\nHost: localhost:{PORT}\r\nConnection: close\r\n\r\n", 200},
  };
  // Taken by value, so the replacements below edit a copy of the row.
  for (auto c : cases) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{HOST}", svc.host()},
                                   {"{PORT}", std::to_string(svc.port())}}) {
      // Every occurrence of each placeholder is replaced, not just the first.
      for (auto at = c.request.find(from); at != std::string::npos; at = c.request.find(from))
        c.request.replace(at, from.size(), to);
    }
    auto r = svc.raw(c.request);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // Refused replies must not contain a sign-in token or the outbox's reset-code entries.
    if (c.status != 200) {
      EXPECT_EQ(r.body.find("token"), std::string::npos) << c.name;
      EXPECT_EQ(r.body.find("reset-code"), std::string::npos) << c.name;
    }
  }
}

TEST(Hardening, SocketsForOtherHostNamesAreRefused) {
  TestService svc;
  // The SocketClient constructor is expected to throw when the handshake is refused. The first
  // call is refused for a foreign Host value, the second for a foreign private-scheme origin.
  EXPECT_ANY_THROW(SocketClient(svc.port(), "", "evil.example:" + std::to_string(svc.port())));
  EXPECT_ANY_THROW(SocketClient(svc.port(), "orbisk://evil"));
}

TEST(Hardening, ThePublicAddressIsAnOwnName) {
  TestService::Options o;
  o.configure = [](Config& c) { c.public_url = "https://chat.orbisk.test"; };
  TestService svc(o);
  // The host of public_url is accepted; a sibling name under the same domain gets 421.
  EXPECT_EQ(svc.raw("GET /health HTTP/1.1\r\nHost: chat.orbisk.test\r\n\r\n").status, 200);
  EXPECT_EQ(svc.raw("GET /health HTTP/1.1\r\nHost: evil.orbisk.test\r\n\r\n").status, 421);
}

// ---- sockets ----

TEST(Hardening, ASocketThatNeverAuthenticatesIsClosed) {
  TestService::Options o;
  o.configure = [](Config& c) { c.socket_auth_timeout_ms = 300; };
  TestService svc(o);
  auto a = svc.signup("a@example.test", "Acme");
  SocketClient idle(svc.port());
  // A ping is answered before sign-in, but it does not count as authenticating, so the timeout
  // still closes the socket.
  idle.send({{"type", "ping"}});
  EXPECT_TRUE(idle.wait_for("pong"));
  // 1008 is the WebSocket policy-violation close code; five seconds leaves room above the 300 ms
  // timeout.
  auto closed = idle.closed(5s);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1008);
  EXPECT_EQ(closed->reason, "Authentication timed out");
  SocketClient prompt(svc.port());
  ASSERT_TRUE(prompt.authenticate(a.token));
  // 800 ms is well past the 300 ms timeout, so an early close here would come from the timeout.
  EXPECT_FALSE(prompt.closed(800ms)) << "an authenticated socket stays";
}

TEST(Hardening, SocketsPerAddressAndInAllAreCapped) {
  // The first pass caps sockets per address and the second caps them in all, each at two.
  for (const bool per_address : {true, false}) {
    TestService::Options o;
    o.configure = [&](Config& c) { (per_address ? c.sockets_per_address : c.sockets_total) = 2; };
    TestService svc(o);
    auto a = svc.signup("a@example.test", "Acme");
    {
      // With two sockets open, a third is refused. Both close when this block ends.
      SocketClient one(svc.port()), two(svc.port());
      EXPECT_ANY_THROW(SocketClient(svc.port())) << (per_address ? "per address" : "in all");
      EXPECT_TRUE(one.authenticate(a.token));
    }
    // Closed sockets give their places back (the service notices the close first).
    bool reopened = false;
    // At most 50 tries, 20 ms apart: about one second for the service to notice the closes.
    for (int i = 0; i < 50 && !reopened; ++i) {
      try {
        SocketClient again(svc.port());
        reopened = again.authenticate(a.token);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(20ms);  // retried until the close is seen, bounded
      }
    }
    EXPECT_TRUE(reopened);
  }
}

TEST(Hardening, ASocketEndsWithItsToken) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  // The claims expire one second after they are issued. The socket must close with 4001 once that
  // time passes.
  auth::Claims c{a.user_id, a.org_id, auth::now_seconds(), auth::now_seconds() + 1, "short-jti"};
  SocketClient s(svc.port());
  // Signed with the service's own secret, so the short token is accepted at first.
  ASSERT_TRUE(s.authenticate(auth::sign_token(c, svc.state().secret)));
  auto closed = s.closed(5s);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 4001);
}

TEST(Hardening, FrameNumbersMustBeWholeAndInRange) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  SocketClient s(svc.port());
  ASSERT_TRUE(s.authenticate(a.token));
  // Each frame carries a number that is not whole or is out of range: 1e300, a negative timestamp,
  // 2^64 - 1 (above the signed 64-bit range), and a message id of 1.5. Each must get an error
  // reply other than an internal error.
  for (const auto& frame :
       {R"({"type":"mark-read","channelId":"CH","lastReadSeq":1e300})",
        R"({"type":"mark-read","channelId":"CH","timestamp":-1})",
        R"({"type":"mark-read","channelId":"CH","lastReadSeq":18446744073709551615})",
        R"({"type":"mutation","channelId":"CH","update":{"op":"delete","messageId":1.5}})"}) {
    std::string text = frame;
    text.replace(text.find("CH"), 2, general);
    s.send_text(text);
    auto err = s.wait_for("error");
    ASSERT_TRUE(err) << frame;
    EXPECT_NE((*err)["error"], "Internal error") << frame;
  }
  // A mark-read with no numbers at all still gets its ack, which shows the earlier frames did not
  // break the socket.
  s.send({{"type", "mark-read"}, {"channelId", general}});
  EXPECT_TRUE(s.wait_for("mark-read-ack")) << "the socket still works";
}

// ---- rights ----

struct Team {
  TestService svc;
  Account owner, admin, admin2, member, member2;
  std::string general;
  Account join(const std::string& email) { return svc.join(owner, email); }
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    admin = join("admin@example.test");
    admin2 = join("admin2@example.test");
    member = join("member@example.test");
    member2 = join("member2@example.test");
    // The owner promotes both admins, so the rows below can test admin against admin as well as
    // admin against member.
    for (const auto* a : {&admin, &admin2}) {
      EXPECT_EQ(
          svc.request("PATCH", "/orgs/" + owner.org_id + "/memberships/" + a->user_id + "/role",
                      json{{"role", "admin"}}, owner.token)
              .status,
          200);
    }
    general = svc.general_channel(owner);
  }
  // Returns only the HTTP status of the role change that the actor attempts.
  int set_role(const Account& actor, const Account& target, const std::string& role) {
    return svc
        .request("PATCH", "/orgs/" + owner.org_id + "/memberships/" + target.user_id + "/role",
                 json{{"role", role}}, actor.token)
        .status;
  }
};

TEST(Hardening, OnlyTheOwnerChangesRoles) {
  Team t;
  struct Row {
    const char* name;
    // References into the Team, which outlives the rows.
    const Account& actor;
    const Account& target;
    const char* role;
    int status;
  };
  const std::vector<Row> rows = {
      {"an admin demotes another admin", t.admin, t.admin2, "member", 403},
      {"an admin promotes a member", t.admin, t.member, "admin", 403},
      {"a member promotes themselves", t.member, t.member, "admin", 403},
      {"an admin demotes the owner", t.admin, t.owner, "member", 403},
      {"the owner promotes a member", t.owner, t.member, "admin", 200},
      {"the owner demotes an admin", t.owner, t.admin2, "member", 200},
  };
  for (const auto& r : rows) EXPECT_EQ(t.set_role(r.actor, r.target, r.role), r.status) << r.name;
}

TEST(Hardening, OnlyTheCreatorOrAnAdminRenamesAChannel) {
  Team t;
  // The member creates this channel, so the rows can compare its creator with other members.
  auto own = t.svc.post("/chat/channels", {{"name", "member-made"}}, t.member.token);
  ASSERT_EQ(own.status, 201);
  const std::string mine = own.json["channel"]["id"];
  struct Row {
    const char* name;
    const Account& actor;
    std::string channel;
    int status;
  };
  const std::vector<Row> rows = {
      {"a member renames #general", t.member, t.general, 403},
      {"a member renames another member's channel", t.member2, mine, 403},
      {"the creator renames their channel", t.member, mine, 200},
      {"an admin renames #general", t.admin, t.general, 200},
      {"the owner renames a member's channel", t.owner, mine, 200},
  };
  // Each rename uses a new name, so a clash with an earlier rename cannot decide a row's status.
  int n = 0;
  for (const auto& r : rows) {
    auto res = t.svc.request("PATCH", "/chat/channels/" + r.channel,
                             json{{"name", "renamed-" + std::to_string(++n)}}, r.actor.token);
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.body;
  }
}

// ---- the data folder ----

TEST(Hardening, OnlyCreatedFoldersBecomePrivateAndTheDatabaseIs0600) {
  const auto base =
      std::filesystem::temp_directory_path() / ("orbisk-modes-" + std::to_string(::getpid()));
  // Clears anything left behind by an earlier run with the same process id.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "existing");
  ::chmod((base / "existing").c_str(), 0755);
  // If stat fails, st stays zeroed and the mode reads as 0, which fails the checks.
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  // One folder that already exists, and one path where both levels must be created.
  for (const auto& dir : {base / "existing", base / "new" / "nested"}) {
    Config c;
    c.data_dir = dir;
    c.quiet = true;
    c.fast_password_hash = true;
    { Service svc(c); }
    EXPECT_EQ(mode(dir / "orbisk.db"), 0600U) << dir;
  }
  EXPECT_EQ(mode(base / "existing"), 0755U) << "an existing folder keeps its mode";
  // Both levels the service created are 0700, including the intermediate one.
  EXPECT_EQ(mode(base / "new"), 0700U);
  EXPECT_EQ(mode(base / "new" / "nested"), 0700U);
  std::filesystem::remove_all(base);
}

}  // namespace
