// Fan-out under load: a socket's outbox (bounded queue, unread counts merged per channel with the
// newest value winning), and on real sockets a reader too slow to keep up closed with 1013 while
// a fast one receives every message in order.
//
// The slow reader is a bare Beast client (the kit's client reads everything at once by design).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "app/config.hpp"
#include "socket/outbox.hpp"
#include "store/database.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;
using socket::Outbox;
using socket::OutboxLimits;
using socket::UnreadCount;

namespace {

// ---- the outbox, as a pure unit ----

// 'f': a frame with the text `channel`; 'u': the count `value` for `channel`; 'F': flush.
struct Op {
  char op;
  std::string channel;
  int value = 0;
  int at_ms = 0;
};

// A written frame, short: the frame text, "a=3" for one count, "[a=2 b=5]" for a batch.
std::string shown(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_string()) return j.get<std::string>();
  if (!j.is_object() || !j.contains("type")) return text;
  auto one = [](const nlohmann::json& c) {
    return c["channelId"].get<std::string>() + "=" + std::to_string(c["unreadCount"].get<int>());
  };
  if (j["type"] == "unread-count-update") return one(j);
  if (j["type"] == "unread-count-batch") {
    std::vector<std::string> parts;
    for (const auto& c : j["updates"]) parts.push_back(one(c));
    std::sort(parts.begin(), parts.end());
    std::string out = "[";
    for (const auto& p : parts) out += (out.size() > 1 ? " " : "") + p;
    return out + "]";
  }
  return text;
}

std::vector<std::string> run(const std::vector<Op>& ops, Outbox& box) {
  const auto t0 = Outbox::Clock::time_point{} + 1h;
  for (const auto& o : ops) {
    const auto at = t0 + std::chrono::milliseconds(o.at_ms);
    bool accepted = true;
    if (o.op == 'f') accepted = box.push(socket::make_frame(o.channel));
    if (o.op == 'u') accepted = box.push_unread(UnreadCount{o.channel, o.value, o.value}, at);
    if (o.op == 'F') accepted = box.flush(at);
    EXPECT_TRUE(accepted) << o.op << " at " << o.at_ms << " ms";
  }
  std::vector<std::string> written;
  while (auto frame = box.pop()) written.push_back(shown(*frame));
  return written;
}

struct Case {
  const char* name;
  std::vector<Op> ops;
  std::vector<std::string> written;
};

class OutboxPolicy : public ::testing::TestWithParam<Case> {};

TEST_P(OutboxPolicy, WritesWhatIsDue) {
  Outbox box(OutboxLimits{.unread_interval = 200ms});
  EXPECT_EQ(run(GetParam().ops, box), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxPolicy,
    ::testing::Values(
        Case{"first_count_goes_out_at_once", {{'u', "a", 1, 0}}, {"a=1"}},
        Case{"counts_within_the_interval_wait_and_the_newest_wins",
             {{'u', "a", 1, 0}, {'u', "a", 2, 50}, {'u', "a", 3, 100}, {'F', "", 0, 150}},
             {"a=1"}},
        Case{"the_waiting_count_goes_out_when_the_interval_ends",
             {{'u', "a", 1, 0}, {'u', "a", 2, 50}, {'u', "a", 3, 100}, {'F', "", 0, 200}},
             {"a=1", "a=3"}},
        Case{"a_lower_final_value_wins_too",
             {{'u', "a", 7, 0}, {'u', "a", 8, 10}, {'u', "a", 0, 20}, {'F', "", 0, 200}},
             {"a=7", "a=0"}},
        Case{"channels_have_their_own_interval",
             {{'u', "a", 1, 0}, {'u', "b", 4, 10}},
             {"a=1", "b=4"}},
        Case{"due_counts_of_several_channels_share_one_batch",
             {{'u', "a", 1, 0},
              {'u', "b", 1, 0},
              {'u', "a", 2, 50},
              {'u', "b", 5, 60},
              {'F', "", 0, 200}},
             {"a=1", "b=1", "[a=2 b=5]"}},
        Case{"frames_keep_their_order_around_counts",
             {{'f', "m1", 0, 0}, {'u', "a", 1, 0}, {'f', "m2", 0, 0}, {'u', "a", 2, 0}},
             {"m1", "a=1", "m2"}},
        Case{"after_a_quiet_interval_a_count_goes_out_at_once",
             {{'u', "a", 1, 0}, {'u', "a", 2, 250}, {'F', "", 0, 300}, {'u', "a", 3, 600}},
             {"a=1", "a=2", "a=3"}},
        Case{"a_flush_before_anything_is_due_writes_nothing",
             {{'u', "a", 1, 0}, {'u', "a", 2, 10}, {'F', "", 0, 199}},
             {"a=1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Outbox, NamesWhenTheWaitingCountFallsDue) {
  Outbox box(OutboxLimits{.unread_interval = 200ms});
  const auto t0 = Outbox::Clock::time_point{} + 1h;
  EXPECT_FALSE(box.next_due());
  ASSERT_TRUE(box.push_unread({"a", 1, 1}, t0));
  EXPECT_FALSE(box.next_due());  // sent at once, nothing waits
  ASSERT_TRUE(box.push_unread({"a", 2, 2}, t0 + 30ms));
  ASSERT_TRUE(box.push_unread({"a", 3, 3}, t0 + 90ms));
  EXPECT_EQ(box.next_due(), t0 + 200ms);
  ASSERT_TRUE(box.flush(t0 + 200ms));
  EXPECT_FALSE(box.next_due());
}

// Bounds and lag: a push past either bound is refused (the caller closes the socket); the socket
// lags above `lag_frames` and stops lagging at a quarter of it.
struct BoundCase {
  const char* name;
  std::vector<int> sizes;      // frame sizes pushed in turn; -1 pops one
  std::vector<bool> accepted;  // per push (pops not listed)
  std::vector<bool> lagging;   // after every step
};

class OutboxBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(OutboxBounds, RefusesPastTheBoundAndReportsLag) {
  Outbox box(OutboxLimits{.max_frames = 6, .max_bytes = 100, .lag_frames = 4});
  std::vector<bool> accepted, lagging;
  for (const int size : GetParam().sizes) {
    if (size < 0) {
      EXPECT_TRUE(box.pop());
    } else {
      accepted.push_back(
          box.push(socket::make_frame(std::string(static_cast<std::size_t>(size), 'x'))));
    }
    lagging.push_back(box.lagging());
  }
  EXPECT_EQ(accepted, GetParam().accepted);
  EXPECT_EQ(lagging, GetParam().lagging);
}

// make_frame of a string writes it as JSON text, so a frame of n characters holds n + 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxBounds,
    ::testing::Values(BoundCase{"frame_count_bound",
                                {1, 1, 1, 1, 1, 1, 1, -1, 1},
                                {true, true, true, true, true, true, false, true},
                                {false, false, false, false, true, true, true, true, true}},
                      BoundCase{"byte_bound",
                                {48, 40, 10, 6},
                                {true, true, false, true},
                                {false, false, false, false}},
                      BoundCase{"lag_ends_at_a_quarter_of_the_mark",
                                {1, 1, 1, 1, 1, -1, -1, -1, -1},
                                {true, true, true, true, true},
                                {false, false, false, false, true, true, true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Outbox, ACountThatNoLongerFitsIsRefusedAndClearForgetsEverything) {
  Outbox box(OutboxLimits{.max_frames = 1, .unread_interval = 200ms});
  const auto t0 = Outbox::Clock::time_point{} + 1h;
  ASSERT_TRUE(box.push(socket::make_frame("m")));
  EXPECT_FALSE(box.push_unread({"a", 1, 1}, t0));
  box.clear();
  EXPECT_EQ(box.frames(), 0U);
  EXPECT_EQ(box.bytes(), 0U);
  EXPECT_FALSE(box.pop());
  EXPECT_FALSE(box.next_due());
}

// ---- the limits are settings of the service ----

struct SettingCase {
  const char* option;
  const char* value;
  std::function<std::int64_t(const Config&)> field;
  std::int64_t expected;
};

class FanoutSettings : public ::testing::TestWithParam<SettingCase> {};

std::optional<Config> parsed(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "orbisk-service");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  bool help = false;
  return parse_args(static_cast<int>(argv.size()), argv.data(), error, help);
}

TEST_P(FanoutSettings, OptionSetsItsLimitAndRefusesNonsense) {
  const auto& c = GetParam();
  std::string error;
  const auto config = parsed({c.option, c.value}, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(c.field(*config), c.expected);
  for (const char* bad : {"0", "-5", "12x"}) {
    EXPECT_FALSE(parsed({c.option, bad}, error)) << c.option << " " << bad;
    EXPECT_EQ(error, std::string(c.option) + " must be a positive whole number");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FanoutSettings,
    ::testing::Values(
        SettingCase{"--socket-queue-frames", "100",
                    [](const Config& c) { return std::int64_t(c.socket_queue_frames); }, 100},
        SettingCase{"--socket-queue-bytes", "65536",
                    [](const Config& c) { return std::int64_t(c.socket_queue_bytes); }, 65536},
        SettingCase{"--socket-lag-frames", "8",
                    [](const Config& c) { return std::int64_t(c.socket_lag_frames); }, 8},
        SettingCase{"--socket-unread-interval", "50",
                    [](const Config& c) { return c.socket_unread_interval_ms; }, 50},
        SettingCase{"--socket-lag-wait", "20", [](const Config& c) { return c.socket_lag_wait_ms; },
                    20}));

TEST(FanoutSettings, DefaultsAreTheOutboxDefaults) {
  const Config config;
  const OutboxLimits outbox;
  EXPECT_EQ(config.socket_queue_frames, outbox.max_frames);
  EXPECT_EQ(config.socket_queue_bytes, outbox.max_bytes);
  EXPECT_EQ(config.socket_lag_frames, outbox.lag_frames);
  EXPECT_EQ(std::chrono::milliseconds(config.socket_unread_interval_ms), outbox.unread_interval);
  EXPECT_EQ(config.socket_queue_frames, 4096U);
  EXPECT_EQ(config.socket_queue_bytes, 8U * 1024 * 1024);
  EXPECT_EQ(config.socket_lag_frames, 64U);
  EXPECT_EQ(config.socket_unread_interval_ms, 200);
  EXPECT_EQ(config.socket_lag_wait_ms, 500);
}

// ---- back-pressure: posts wait only while most sockets (and at least two) lag ----

struct Quiet : socket::Connection {
  void send(socket::Frame) override {}
  void send_unread(const UnreadCount&) override {}
  void close(int, std::string) override {}
};

struct RoomCase {
  int sockets, lagging;
  bool room;
};

class FanoutRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(FanoutRoom, PostsWaitWhileMostSocketsLag) {
  socket::Hub hub;
  std::vector<std::shared_ptr<socket::Connection>> conns;
  for (int i = 0; i < GetParam().sockets; ++i) {
    conns.push_back(std::make_shared<Quiet>());
    hub.attach(static_cast<std::uint64_t>(i), conns.back(), {"u" + std::to_string(i), "org", ""});
  }
  for (int i = 0; i < GetParam().lagging; ++i) hub.set_lagging(true);
  EXPECT_EQ(hub.await_room(0ms), GetParam().room);
  for (int i = 0; i < GetParam().lagging; ++i) hub.set_lagging(false);
  EXPECT_TRUE(hub.await_room(0ms));
}

INSTANTIATE_TEST_SUITE_P(Cases, FanoutRoom,
                         ::testing::Values(RoomCase{1, 1, true}, RoomCase{2, 1, true},
                                           RoomCase{2, 2, false}, RoomCase{3, 2, false},
                                           RoomCase{4, 2, true}, RoomCase{50, 25, true},
                                           RoomCase{50, 26, false}));

// ---- real sockets ----

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

struct Pair {
  TestService svc;
  Account owner, mate;
  std::string general;
  Pair() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    general = svc.general_channel(owner);
  }
};

// The message ids in the order the frames arrived.
std::vector<std::int64_t> message_ids(const std::vector<json>& frames) {
  std::vector<std::int64_t> ids;
  for (const auto& f : frames) ids.push_back(f["message"]["id"].get<std::int64_t>());
  return ids;
}

// ---- posts commit in groups ----

TEST(GroupCommit, WorksWaitingTogetherCommitOnceAndAFailureUndoesOnlyItsOwn) {
  const test::TempFolder dir("orbisk-group");
  {
    store::Database db(dir / "t.db");
    db.exec_script("CREATE TABLE t (n INTEGER NOT NULL)");
    // A second connection sees only what was committed.
    store::Database other(dir / "t.db");
    const auto committed = [&other] {
      auto row = other.query("SELECT COUNT(*) FROM t");
      row.next();
      return row.integer(0);
    };
    const int works = 6, failing = 3;
    std::vector<std::string> outcomes(works);
    std::int64_t committed_at_last_work = -1;
    std::vector<std::thread> threads;
    {
      // While the lock is held here, the first work's thread leads and waits for it; the others
      // queue behind it, so all of them run as one group once it is free.
      auto held = db.lock();
      for (int i = 0; i < works; ++i) {
        threads.emplace_back([&, i] {
          try {
            db.commit_grouped([&, i] {
              db.exec("INSERT INTO t (n) VALUES (?)", i);
              if (i == failing) throw std::runtime_error("refused");
              if (i == works - 1) committed_at_last_work = committed();
            });
            outcomes[i] = "ok";
          } catch (const std::exception& e) {
            outcomes[i] = e.what();
          }
        });
        // One at a time, so the queue keeps the threads' order.
        while (db.grouped_waiting() < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
      }
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok", "refused", "ok", "ok"}));
    // The works before the last one were not committed on their own: all five stored rows
    // became visible in the one commit of the group.
    EXPECT_EQ(committed_at_last_work, 0);
    EXPECT_EQ(committed(), 5);
    auto row = db.query("SELECT group_concat(n) FROM (SELECT n FROM t ORDER BY n)");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.text(0), "0,1,2,4,5");
    EXPECT_EQ(db.grouped_waiting(), 0U);
  }
}

// A leader waits for a write announced as on its way: handed in, it joins the leader's group;
// dropped, or late past the wait, the leader goes on alone.
TEST(GroupCommit, TheLeaderWaitsForAnAnnouncedWriteUntilItComesOrIsDropped) {
  const test::TempFolder dir("orbisk-announce");
  enum class Then { handed_in, dropped, held_past_the_wait };
  for (const auto then : {Then::handed_in, Then::dropped, Then::held_past_the_wait}) {
    SCOPED_TRACE(static_cast<int>(then));
    const auto file = dir / ("t" + std::to_string(static_cast<int>(then)) + ".db");
    store::Database db(file);
    db.exec_script("CREATE TABLE t (n INTEGER)");
    store::Database other(file);
    const auto committed = [&other] {
      auto row = other.query("SELECT COUNT(*) FROM t");
      row.next();
      return row.integer(0);
    };
    // Long enough that a leader that did not stop waiting when it should would be seen to hang.
    db.set_straggler_wait(then == Then::held_past_the_wait ? std::chrono::milliseconds(20)
                                                           : std::chrono::seconds(60));
    const auto began = std::chrono::steady_clock::now();
    auto announced = std::make_optional(db.announce_grouped());
    std::atomic<bool> leader_done{false};
    std::thread leader([&] {
      db.commit_grouped([&] { db.exec("INSERT INTO t (n) VALUES (1)"); });
      leader_done = true;
    });
    while (db.grouped_waiting() < 1 && !leader_done) std::this_thread::yield();
    std::int64_t committed_when_second_ran = -1;
    if (then == Then::handed_in) {
      std::thread second([&] {
        db.commit_grouped(
            [&] {
              db.exec("INSERT INTO t (n) VALUES (2)");
              committed_when_second_ran = committed();
            },
            std::move(*announced));
      });
      second.join();
      leader.join();
      // The leader's row was not committed before the second work ran: one group, one commit.
      EXPECT_EQ(committed_when_second_ran, 0);
      EXPECT_EQ(committed(), 2);
    } else if (then == Then::dropped) {
      announced.reset();
      leader.join();
      EXPECT_EQ(committed(), 1);
    } else {
      leader.join();  // while the announcement is still held
      EXPECT_EQ(committed(), 1);
      announced.reset();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_EQ(db.grouped_waiting(), 0U);
  }
}

TEST(GroupCommit, ConcurrentPostsAllLandOnceEachAndABadOneFailsAlone) {
  Pair p;
  SocketClient mate(p.svc.port());
  ASSERT_TRUE(mate.authenticate(p.mate.token));
  const int threads = 6, each = 15;
  std::vector<std::thread> posters;
  std::atomic<int> created{0}, refused{0};
  for (int t = 0; t < threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        json body{{"text", "<p>g" + std::to_string(t) + "-" + std::to_string(i) + "</p>"}};
        // Every third post of the first poster names an attachment that does not exist.
        const bool bad = t == 0 && i % 3 == 0;
        if (bad) body["attachmentIds"] = {"no-such-file"};
        const auto r = p.svc.post("/chat/channels/" + p.general + "/messages", body, p.owner.token);
        if (r.status == 201 && !bad) {
          ++created;
        } else if (r.status == 400 && bad) {
          ++refused;
        } else {
          ADD_FAILURE() << "post " << t << "-" << i << " answered " << r.status;
        }
      }
    });
  }
  for (auto& t : posters) t.join();
  const int good = threads * each - 5;
  EXPECT_EQ(created.load(), good);
  EXPECT_EQ(refused.load(), 5);
  // The mate's socket gets each stored message once, in the order of their ids.
  std::vector<json> got;
  while (got.size() < static_cast<std::size_t>(good)) {
    auto f = mate.wait_for("message", 10s);
    ASSERT_TRUE(f) << "got " << got.size() << " of " << good;
    got.push_back(*f);
  }
  const auto ids = message_ids(got);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_FALSE(mate.wait_for("message", 300ms));
  // The mate has every stored message to read, and the page holds exactly those.
  const auto channels = p.svc.get("/chat/channels", p.mate.token);
  std::int64_t unread = -1;
  for (const auto& c : channels.json["channels"])
    if (c["id"] == p.general) unread = c["unread_count"].get<std::int64_t>();
  EXPECT_EQ(unread, good);
}

TEST(GroupCommit, APostAnswersTheRecordThatPagesShow) {
  Pair p;
  const auto url = "/chat/channels/" + p.general + "/messages";
  const auto plain = p.svc.post(url, {{"text", "<p>plain &amp; simple</p>"}}, p.owner.token);
  const auto named =
      p.svc.post(url, {{"text", "<p>named</p>"}, {"clientMessageId", "c-1"}}, p.mate.token);
  ASSERT_EQ(plain.status, 201);
  ASSERT_EQ(named.status, 201);
  const auto page =
      p.svc.get("/chat/channels/" + p.general + "/messages/paginated?limit=2", p.owner.token);
  ASSERT_EQ(page.json["messages"].size(), 2U);
  EXPECT_EQ(page.json["messages"][0], plain.json["message"]);
  EXPECT_EQ(page.json["messages"][1], named.json["message"]);
  EXPECT_EQ(named.json["message"]["client_message_id"], "c-1");
}

TEST(Fanout, ASlowReaderIsClosedWith1013AndAFastOneGetsEverythingInOrder) {
  Pair p;
  SocketClient fast(p.svc.port());
  ASSERT_TRUE(fast.authenticate(p.owner.token));

  // The slow reader takes in little per read and stops reading once authenticated.
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> slow(ioc);
  auto& tcp = beast::get_lowest_layer(slow).socket();
  tcp.open(asio::ip::tcp::v4());
  tcp.set_option(asio::socket_base::receive_buffer_size(4096));
  tcp.connect({asio::ip::make_address("127.0.0.1"), p.svc.port()});
  slow.handshake(p.svc.host(), "/chat/ws");
  slow.write(asio::buffer(json{{"type", "auth"}, {"token", p.mate.token}}.dump()));
  beast::flat_buffer buffer;
  slow.read(buffer);
  ASSERT_NE(beast::buffers_to_string(buffer.data()).find("authenticated"), std::string::npos);
  buffer.clear();

  // Far more than the outbox and both ends' socket buffers hold: about 16 MB of messages.
  const std::string body = "<p>" + std::string(39'000, 'x') + "</p>";
  const int posts = 420;
  for (int i = 0; i < posts; ++i) {
    ASSERT_EQ(
        p.svc.post("/chat/channels/" + p.general + "/messages", {{"text", body}}, p.owner.token)
            .status,
        201);
  }

  std::vector<json> got;
  while (got.size() < static_cast<std::size_t>(posts)) {
    auto f = fast.wait_for("message", 10s);
    ASSERT_TRUE(f) << "the fast reader got " << got.size() << " of " << posts;
    got.push_back(*f);
  }
  const auto ids = message_ids(got);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  // The slow one gets a prefix, in order, then the close; never a gap before it.
  std::vector<std::int64_t> slow_ids;
  beast::get_lowest_layer(slow).expires_after(30s);  // a socket never closed fails, not hangs
  beast::error_code ec;
  while (!ec) {
    slow.read(buffer, ec);
    if (ec) break;
    const auto frame = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    buffer.clear();
    if (frame.value("type", "") == "message")
      slow_ids.push_back(frame["message"]["id"].get<std::int64_t>());
  }
  EXPECT_EQ(ec, websocket::error::closed) << ec.message();
  EXPECT_EQ(slow.reason().code, 1013);
  EXPECT_EQ(std::string(slow.reason().reason.c_str()), "Too many queued events");
  ASSERT_LT(slow_ids.size(), ids.size());
  EXPECT_TRUE(std::equal(slow_ids.begin(), slow_ids.end(), ids.begin()));
}

TEST(Fanout, QuickPostsSendFewerUnreadCountsAndTheLastOneIsFinal) {
  Pair p;
  SocketClient mate(p.svc.port());
  ASSERT_TRUE(mate.authenticate(p.mate.token));
  const int posts = 40;
  std::int64_t newest = 0;
  for (int i = 0; i < posts; ++i) {
    auto r = p.svc.post("/chat/channels/" + p.general + "/messages",
                        {{"text", "<p>n" + std::to_string(i) + "</p>"}}, p.owner.token);
    ASSERT_EQ(r.status, 201);
    newest = r.json["message"]["id"].get<std::int64_t>();
  }
  std::vector<std::int64_t> counts;
  while (counts.empty() || counts.back() < posts) {
    auto f = mate.next(5s);
    ASSERT_TRUE(f) << "counts so far: " << testing::PrintToString(counts);
    if ((*f)["type"] == "unread-count-update" && (*f)["channelId"] == p.general)
      counts.push_back((*f)["unreadCount"].get<std::int64_t>());
  }
  EXPECT_LT(counts.size(), static_cast<std::size_t>(posts));
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // Nothing later contradicts the final value.
  EXPECT_FALSE(mate.wait_for("unread-count-update", 400ms));

  // Reading it all and a quick post right after it: the count the member ends with is 1.
  mate.send({{"type", "mark-read"}, {"channelId", p.general}, {"lastReadSeq", newest}});
  ASSERT_TRUE(mate.wait_for("mark-read-ack"));
  ASSERT_EQ(p.svc
                .post("/chat/channels/" + p.general + "/messages", {{"text", "<p>one more</p>"}},
                      p.owner.token)
                .status,
            201);
  std::int64_t last = -1;
  while (last != 1) {
    auto f = mate.wait_for("unread-count-update", 3s);
    ASSERT_TRUE(f);
    last = (*f)["unreadCount"].get<std::int64_t>();
  }
}

}  // namespace
