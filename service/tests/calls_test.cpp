// Calls at the HTTP and socket level: ringing and joining, one active call per
// channel, ringing that runs out (on a clock the test moves), declining,
// leaving, ending for everyone, who hears of it, and the meeting service:
// development tokens, no service at all, and Cloudflare RealtimeKit's REST API
// played by a loopback stand-in (request shapes, failures roll back, time-out).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "domain/calls.hpp"
#include "domain/channels.hpp"
#include "domain/meeting_provider.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// Start time of the clock in milliseconds; every time the tests expect (`startedAt`,
// `ringExpiresAt`, `endedAt`) is this value plus a fixed offset.
constexpr std::int64_t kStart = 1'800'000'000'000;

// The clock calls ring by, moved by the test.
struct FakeClock {
  // Held through a `shared_ptr` so that the function given to the service config keeps reading the
  // same counter that `advance` moves, for as long as the service lives.
  std::shared_ptr<std::atomic<std::int64_t>> now =
      std::make_shared<std::atomic<std::int64_t>>(kStart);
  void advance(std::int64_t ms) { *now += ms; }
  std::function<std::int64_t()> fn() const {
    // The lambda copies the `shared_ptr`, not the clock, so later `advance` calls are seen on
    // every read.
    return [now = now] { return now->load(); };
  }
};

// Three members of one workspace: the caller, the one rung, and a bystander
// outside the call's private channel; plus someone of another workspace.
struct Crew {
  // Declared before `svc` because `svc` is built from `clock` in the constructor's initializer
  // list, and members are initialized in declaration order.
  FakeClock clock;
  TestService svc;
  Account caller, mate, bystander, outsider;
  // `room` is a private channel holding only the caller and the mate; `general` is the workspace
  // channel, which every member is in.
  std::string room, general;

  static TestService::Options options(const FakeClock& clock, bool dev,
                                      std::function<void(Config&)> more) {
    TestService::Options o;
    o.dev = dev;
    // The clock function is captured by value, so the service calls it long after `options` has
    // returned; `more` runs afterwards and may change any other setting.
    o.configure = [fn = clock.fn(), more](Config& c) {
      c.call_clock = fn;
      if (more) more(c);
    };
    return o;
  }

  explicit Crew(bool dev = true, std::function<void(Config&)> more = {})
      : svc(options(clock, dev, std::move(more))) {
    caller = svc.signup("caller@example.test", "Acme");
    // With `dev` on, mate and bystander join by invitation; without it they are written into the
    // workspace by hand.
    for (auto* a : {&mate, &bystander}) {
      const auto email = std::string(a == &mate ? "mate" : "bystander") + "@example.test";
      *a = dev ? invited(email) : added_by_store(email);
    }
    outsider = svc.signup("outsider@example.test", "Elsewhere");
    general = svc.general_channel(caller);
    auto r = svc.post("/chat/channels", {{"name", "huddle"}, {"isPublic", false}}, caller.token);
    EXPECT_EQ(r.status, 201) << r.body;
    room = r.json["channel"]["id"];
    // Only the mate is invited into `room`, so the bystander is a workspace member outside the
    // call's channel.
    EXPECT_EQ(
        svc.post("/chat/channels/" + room + "/invite", {{"userId", mate.user_id}}, caller.token)
            .status,
        200);
  }

  Account invited(const std::string& email) { return svc.join(caller, email); }
  // Without --dev no invitation mail can be read: the member is written into
  // the workspace and its general channel directly, then switches to it.
  Account added_by_store(const std::string& email) {
    auto a = svc.signup(email, "Own " + email);
    const auto general_id = svc.general_channel(caller);
    {
      auto& db = svc.state().db;
      auto guard = db.lock();
      // The membership row and the general channel are written under one database lock held by
      // `guard`.
      db.exec(
          "INSERT INTO memberships (org_id, user_id, role, joined_at) VALUES (?, ?, 'member', 0)",
          caller.org_id, a.user_id);
      domain::channels::add_member(svc.state(), general_id, a.user_id);
    }
    // `switch_org` issues a token for the caller's workspace; without it the account's token stays
    // on its own workspace.
    a.token = svc.switch_org(a, caller.org_id);
    a.org_id = caller.org_id;
    return a;
  }
  Reply start(const Account& a, const std::string& kind = "video",
              const std::string& channel = "") {
    // With no channel given, calls start in `room`; `kind` is passed through unchecked, so invalid
    // kinds can be tested.
    return svc.post("/chat/channels/" + (channel.empty() ? room : channel) + "/calls",
                    {{"kind", kind}}, a.token);
  }
  Reply act(const Account& a, const std::string& call_id, const std::string& action) {
    // Call actions such as join, leave, decline and end are posted with an empty JSON object as
    // body.
    return svc.post("/chat/calls/" + call_id + "/" + action, json::object(), a.token);
  }
  json active(const std::string& channel = "") {
    // Read as the caller; JSON null means the channel has no active call.
    return svc
        .get("/chat/channels/" + (channel.empty() ? room : channel) + "/calls/active", caller.token)
        .json["call"];
  }
  // The channel's messages as (author, text), oldest first.
  std::vector<std::pair<std::string, std::string>> lines(const std::string& channel = "") {
    std::vector<std::pair<std::string, std::string>> out;
    auto boot = svc.get("/chat/channels/" + (channel.empty() ? room : channel) + "/bootstrap",
                        caller.token);
    // The channel's bootstrap messages, which include the lines the calls post.
    for (const auto& m : boot.json["messages"]) out.emplace_back(m["user_id"], m["text"]);
    return out;
  }
  // An empty result means the account is not a participant of the call.
  std::string status_of(const json& call, const Account& a) {
    for (const auto& p : call["participants"])
      if (p["userId"] == a.user_id) return p["status"];
    return "";
  }
  std::unique_ptr<SocketClient> socket(const Account& a) {
    auto s = std::make_unique<SocketClient>(svc.port());
    EXPECT_TRUE(s->authenticate(a.token));
    return s;
  }
  // Every frame type a socket gets until a message posted now in "general"
  // reaches it: whatever was meant for it earlier has arrived by then.
  std::vector<std::string> frames_until_marker(SocketClient& s) {
    // A counter gives each marker a unique text, so an earlier marker still queued on the socket
    // cannot end the wait.
    const auto marker = "marker-" + std::to_string(++markers_);
    EXPECT_EQ(svc.post("/chat/channels/" + general + "/messages", {{"text", marker}}, caller.token)
                  .status,
              201);
    std::vector<std::string> types;
    // Reads until the socket has nothing more to give; reaching that point means the marker never
    // came.
    while (auto f = s.next()) {
      if ((*f)["type"] == "message" && (*f)["message"]["text"] == marker) return types;
      types.push_back((*f)["type"]);
    }
    ADD_FAILURE() << "the marker never arrived";
    return types;
  }

 private:
  int markers_ = 0;
};

bool any_call_frame(const std::vector<std::string>& types) {
  // `rfind(…, 0) == 0` tests whether the type starts with "call-".
  for (const auto& t : types)
    if (t.rfind("call-", 0) == 0) return true;
  return false;
}

TEST(Calls, StartRingsTheChannelOnlyAndTheFirstAnswerMakesItLive) {
  Crew t;
  auto mate_socket = t.socket(t.mate);
  auto bystander_socket = t.socket(t.bystander);
  auto started = t.start(t.caller, "video");
  ASSERT_EQ(started.status, 201) << started.body;
  const auto call = started.json["call"];
  const std::string call_id = call["id"];
  EXPECT_EQ(call["channelId"], t.room);
  EXPECT_EQ(call["createdBy"], t.caller.user_id);
  EXPECT_EQ(call["kind"], "video");
  EXPECT_EQ(call["status"], "ringing");
  EXPECT_EQ(call["startedAt"], kStart);
  // Ringing runs out 45 seconds after the start.
  EXPECT_EQ(call["ringExpiresAt"], kStart + 45'000);
  EXPECT_EQ(t.status_of(call, t.caller), "joined");
  EXPECT_EQ(t.status_of(call, t.mate), "ringing");
  EXPECT_EQ(t.status_of(call, t.bystander), "") << "only the channel's members are rung";
  EXPECT_EQ(started.json["media"], "development");
  // In development mode the auth token starts with "orbisk-dev:", then the call id, then a colon.
  EXPECT_EQ(started.json["authToken"].get<std::string>().rfind("orbisk-dev:" + call_id + ":", 0),
            0U)
      << started.json["authToken"];

  auto event = mate_socket->wait_for("call-started");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["channelId"], t.room);
  EXPECT_EQ((*event)["call"]["id"], call_id);
  // The marker proves the socket has drained, so an empty result means the bystander got no call
  // frame at all.
  EXPECT_FALSE(any_call_frame(t.frames_until_marker(*bystander_socket)))
      << "a workspace member outside the channel hears nothing of the call";

  t.clock.advance(3'000);
  // The first answer turns the call from ringing to live.
  auto joined = t.act(t.mate, call_id, "join");
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(joined.json["call"]["status"], "live");
  EXPECT_EQ(t.status_of(joined.json["call"], t.mate), "joined");
  // Each participant gets a token of their own.
  EXPECT_NE(joined.json["authToken"], started.json["authToken"]);
  auto joined_event = mate_socket->wait_for("call-joined");
  ASSERT_TRUE(joined_event);
  EXPECT_EQ((*joined_event)["call"]["status"], "live");
  auto stopped = mate_socket->wait_for("call-ringing-stopped");
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["callId"], call_id);
  // Answering stops the ringing for the others too, with "answered" as the reason.
  EXPECT_EQ((*stopped)["reason"], "answered");
  EXPECT_FALSE(any_call_frame(t.frames_until_marker(*bystander_socket)));

  EXPECT_EQ(t.active()["id"], call_id);
  EXPECT_EQ(t.svc.get("/chat/calls/" + call_id, t.mate.token).json["call"]["status"], "live");
  // The call posts its own lines into the channel under the account that caused them: one for the
  // start and one for the join.
  const std::vector<std::pair<std::string, std::string>> story = {
      {t.caller.user_id, "Started a video call"}, {t.mate.user_id, "Joined the call"}};
  EXPECT_EQ(t.lines(), story);
}

TEST(Calls, StartingWhereACallIsActiveJoinsIt) {
  Crew t;
  auto first = t.start(t.caller, "video");
  ASSERT_EQ(first.status, 201);
  // A start in a channel with an active call joins that call instead, answering 200 instead of
  // 201.
  auto second = t.start(t.mate, "audio");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.json["call"]["id"], first.json["call"]["id"]) << "one call per channel";
  EXPECT_EQ(second.json["call"]["kind"], "video") << "the call keeps its own kind";
  EXPECT_EQ(second.json["call"]["status"], "live");
  EXPECT_TRUE(second.json["authToken"].is_string());
}

TEST(Calls, RingingThatRunsOutIsAMissedCall) {
  Crew t;
  auto mate_socket = t.socket(t.mate);
  auto started = t.start(t.caller, "audio");
  ASSERT_EQ(started.status, 201);
  const std::string call_id = started.json["call"]["id"];

  // One millisecond before `ringExpiresAt` a sweep changes nothing.
  t.clock.advance(44'999);
  t.svc.state().calls->expire_rings();
  EXPECT_EQ(t.active()["status"], "ringing") << "not before its time";

  // At exactly `kStart + 45'000` the sweep expires the ring, so the deadline itself counts as run
  // out.
  t.clock.advance(1);
  t.svc.state().calls->expire_rings();
  auto stopped = mate_socket->wait_for("call-ringing-stopped");
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["reason"], "timeout");
  auto missed = mate_socket->wait_for("call-missed");
  ASSERT_TRUE(missed);
  EXPECT_EQ((*missed)["call"]["status"], "missed");
  EXPECT_EQ(t.status_of((*missed)["call"], t.mate), "missed");
  EXPECT_TRUE(t.active().is_null());
  // A missed call can no longer be joined.
  EXPECT_EQ(t.act(t.mate, call_id, "join").json["error"], "This call has ended");
  const std::vector<std::pair<std::string, std::string>> story = {
      {t.caller.user_id, "Started an audio call"}, {t.caller.user_id, "Call missed"}};
  EXPECT_EQ(t.lines(), story);

  t.clock.advance(60'000);
  t.svc.state().calls->expire_rings();
  // A later sweep does not post "Call missed" a second time.
  EXPECT_EQ(t.lines().size(), 2U) << "a call is missed once";
}

TEST(Calls, RingingThatRunsOutOnALiveCallOnlyMarksWhoNeverAnswered) {
  Crew t;
  // A third member in the room who never answers.
  ASSERT_EQ(t.svc
                .post("/chat/channels/" + t.room + "/invite", {{"userId", t.bystander.user_id}},
                      t.caller.token)
                .status,
            200);
  auto started = t.start(t.caller);
  const std::string call_id = started.json["call"]["id"];
  // The mate answers, so the call is live before ringing runs out.
  ASSERT_EQ(t.act(t.mate, call_id, "join").status, 200);
  auto mate_socket = t.socket(t.mate);
  t.clock.advance(45'000);
  t.svc.state().calls->expire_rings();
  const auto types = t.frames_until_marker(*mate_socket);
  // Running out on a live call sends one `call-updated` and no ringing-stopped frame.
  EXPECT_EQ(std::count(types.begin(), types.end(), "call-updated"), 1) << "told once";
  EXPECT_EQ(std::count(types.begin(), types.end(), "call-ringing-stopped"), 0)
      << "a live call's ringing ends with its first answer, not now";
  const auto call = t.active();
  EXPECT_EQ(call["status"], "live");
  EXPECT_EQ(t.status_of(call, t.bystander), "missed");
  EXPECT_EQ(t.status_of(call, t.mate), "joined");
}

TEST(Calls, EveryoneDecliningEndsTheCall) {
  Crew t;
  auto dm = t.svc.post("/chat/dms", {{"otherUserId", t.mate.user_id}}, t.caller.token);
  // Opening a DM may answer 200 or 201, so both are accepted.
  ASSERT_TRUE(dm.status == 200 || dm.status == 201) << dm.body;
  const std::string dm_id = dm.json["channel"]["id"];
  auto caller_socket = t.socket(t.caller);
  auto started = t.start(t.caller, "video", dm_id);
  ASSERT_EQ(started.status, 201);
  const std::string call_id = started.json["call"]["id"];

  // The caller joined at start and cannot decline; the error asks them to leave instead.
  EXPECT_EQ(t.act(t.caller, call_id, "decline").json["error"],
            "You are in this call; leave it instead");
  // The mate is the only other member of the DM, so this one decline is everyone's, which ends the
  // call as "declined".
  auto declined = t.act(t.mate, call_id, "decline");
  ASSERT_EQ(declined.status, 200) << declined.body;
  EXPECT_EQ(declined.json["call"]["status"], "declined");
  EXPECT_EQ(t.status_of(declined.json["call"], t.mate), "declined");
  auto stopped = caller_socket->wait_for("call-ringing-stopped");
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["reason"], "declined");
  auto event = caller_socket->wait_for("call-declined");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["call"]["status"], "declined");
  EXPECT_TRUE(t.active(dm_id).is_null());
  // A declined call also ends in a "Call missed" line, posted under the caller.
  const std::vector<std::pair<std::string, std::string>> story = {
      {t.caller.user_id, "Started a video call"},
      {t.mate.user_id, "Declined the call"},
      {t.caller.user_id, "Call missed"}};
  EXPECT_EQ(t.lines(dm_id), story);
}

TEST(Calls, EndForEveryoneIsTheCallersAndPostsTheDuration) {
  Crew t;
  auto mate_socket = t.socket(t.mate);
  const std::string call_id = t.start(t.caller).json["call"]["id"];
  // The mate joins at `kStart + 2'000`, and the call is ended 65 seconds later at `kStart +
  // 67'000`.
  t.clock.advance(2'000);
  ASSERT_EQ(t.act(t.mate, call_id, "join").status, 200);
  t.clock.advance(65'000);
  // Only the caller may end the call for everyone; the mate gets 403 and the call stays live.
  auto refused = t.act(t.mate, call_id, "end");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json["error"], "Only the person who started this call can end it for everyone");
  EXPECT_EQ(t.active()["status"], "live");

  auto ended = t.act(t.caller, call_id, "end");
  ASSERT_EQ(ended.status, 200) << ended.body;
  EXPECT_EQ(ended.json["call"]["status"], "ended");
  EXPECT_EQ(ended.json["call"]["endedAt"], kStart + 67'000);
  EXPECT_EQ(t.status_of(ended.json["call"], t.mate), "left");
  auto event = mate_socket->wait_for("call-ended");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["call"]["status"], "ended");
  EXPECT_TRUE(t.active().is_null());
  // The label says "1m 5s", the 65 seconds from the first answer to the end, not the 67 seconds
  // since the start.
  EXPECT_EQ(t.lines().back(),
            (std::pair<std::string, std::string>{t.caller.user_id, "Call ended \u00b7 1m 5s"}));
  // Ending an ended call answers 200 again, while joining it answers 409.
  EXPECT_EQ(t.act(t.caller, call_id, "end").status, 200) << "ending twice is harmless";
  EXPECT_EQ(t.act(t.mate, call_id, "join").status, 409);
}

TEST(Calls, TheLastOneOutEndsTheCallAndACallerAloneCancelsIt) {
  Crew t;
  const std::string live_id = t.start(t.caller).json["call"]["id"];
  // The join comes at `kStart`, so the 5 seconds advanced below are the whole live time and the
  // label reads "5s".
  ASSERT_EQ(t.act(t.mate, live_id, "join").status, 200);
  t.clock.advance(5'000);
  auto left = t.act(t.caller, live_id, "leave");
  EXPECT_EQ(left.json["call"]["status"], "live") << "the mate is still in it";
  EXPECT_EQ(t.act(t.mate, live_id, "leave").json["call"]["status"], "ended");
  EXPECT_EQ(t.lines().back().second, "Call ended \u00b7 5s");

  auto mate_socket = t.socket(t.mate);
  const std::string rung_id = t.start(t.caller, "audio").json["call"]["id"];
  ASSERT_NE(rung_id, live_id);
  // A caller leaving a call that nobody answered cancels it, and anyone still ringing is marked
  // missed.
  auto cancelled = t.act(t.caller, rung_id, "leave");
  EXPECT_EQ(cancelled.json["call"]["status"], "cancelled");
  EXPECT_EQ(t.status_of(cancelled.json["call"], t.mate), "missed");
  auto stopped = mate_socket->wait_for("call-ringing-stopped");
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["reason"], "cancelled");
  EXPECT_TRUE(mate_socket->wait_for("call-ended"));
  EXPECT_EQ(t.lines().back(),
            (std::pair<std::string, std::string>{t.caller.user_id, "Cancelled the call"}));
}

TEST(Calls, AMemberStartsAModestNumberOfCalls) {
  // Two starts per member per 600-second window.
  Crew t(/*dev=*/true, [](Config& c) { c.limits.call_starts_per_user = {2, 600}; });
  for (int i = 0; i < 2; ++i) {
    auto started = t.start(t.caller);
    ASSERT_EQ(started.status, 201) << started.body;
    // Each call is ended so that the next start makes a new call instead of joining this one.
    ASSERT_EQ(t.act(t.caller, started.json["call"]["id"], "end").status, 200);
  }
  auto mate_socket = t.socket(t.mate);
  auto refused = t.start(t.caller);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json["error"], "You have started too many calls. Try again in 10 minutes.");
  // `retry-after` is in seconds; somewhere up to 600 is left of the window, and more than 590
  // since the test runs quickly.
  const auto retry_after = std::stoi(refused.header("retry-after"));
  EXPECT_GT(retry_after, 590);
  EXPECT_LE(retry_after, 600);
  EXPECT_TRUE(t.active().is_null());
  EXPECT_FALSE(any_call_frame(t.frames_until_marker(*mate_socket))) << "nobody was rung";
  // The mate's count is separate, so the mate may still start a call.
  EXPECT_EQ(t.start(t.mate).status, 201) << "each member has their own count";
}

TEST(Calls, RequestsOutsideTheChannelOrOfTheWrongShapeAreRefused) {
  Crew t;
  const std::string call_id = t.start(t.caller).json["call"]["id"];
  struct Row {
    const char* name;
    Reply reply;
    int status;
    const char* error;
  };
  // Each request is sent while this vector is being built, in the listed order, before any check
  // runs.
  const std::vector<Row> rows = {
      {"a kind that is neither", t.start(t.mate, "screen"), 400,
       "kind must be \"audio\" or \"video\""},
      {"start from another workspace", t.start(t.outsider), 404, "Channel not found"},
      {"start by a member outside the channel", t.start(t.bystander), 404, "Channel not found"},
      {"join by a member outside the channel", t.act(t.bystander, call_id, "join"), 404,
       "Call not found"},
      {"decline from another workspace", t.act(t.outsider, call_id, "decline"), 404,
       "Call not found"},
      {"end from another workspace", t.act(t.outsider, call_id, "end"), 404, "Call not found"},
      {"look from outside the channel", t.svc.get("/chat/calls/" + call_id, t.bystander.token), 404,
       "Call not found"},
      {"the active call from outside",
       t.svc.get("/chat/channels/" + t.room + "/calls/active", t.bystander.token), 404,
       "Channel not found"},
      {"an unknown call", t.act(t.mate, "no-such-call", "join"), 404, "Call not found"},
      {"no session", t.svc.post("/chat/calls/" + call_id + "/join", json::object()), 401, nullptr},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.reply.status, r.status) << r.name << ": " << r.reply.body;
    if (r.error) {
      EXPECT_EQ(r.reply.json["error"], r.error) << r.name;
    }
  }
  // None of the refused requests moved the call or the mate out of ringing.
  EXPECT_EQ(t.active()["status"], "ringing") << "nothing above changed the call";
  EXPECT_EQ(t.status_of(t.active(), t.mate), "ringing");
}

TEST(Calls, WithoutAMeetingServiceCallsAreNotSetUpAndNobodyIsRung) {
  // Without development mode and without a meeting account, calls are refused with 503.
  Crew t(/*dev=*/false);
  auto mate_socket = t.socket(t.mate);
  auto started = t.start(t.caller);
  EXPECT_EQ(started.status, 503);
  EXPECT_EQ(started.json["error"], "Calls are not set up on this Orbisk server.");
  EXPECT_FALSE(any_call_frame(t.frames_until_marker(*mate_socket)));
  EXPECT_TRUE(t.active().is_null());
  // A start that never set up posts no lines and rings nobody.
  EXPECT_TRUE(t.lines().empty());
}

TEST(Calls, DurationLabels) {
  // Under one second, and any negative value, gives an empty label; once hours appear the minutes
  // and seconds are shown even at zero.
  const std::vector<std::pair<std::int64_t, std::string>> rows = {{0, ""},
                                                                  {999, ""},
                                                                  {1'000, "1s"},
                                                                  {59'999, "59s"},
                                                                  {65'000, "1m 5s"},
                                                                  {3'600'000, "1h 0m 0s"},
                                                                  {3'723'000, "1h 2m 3s"},
                                                                  {-5'000, ""}};
  for (const auto& [ms, label] : rows) EXPECT_EQ(domain::calls::duration_label(ms), label) << ms;
}

// ---- Cloudflare RealtimeKit, played by a loopback stand-in ----

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

// One request as the loopback server received it; `body` is the parsed JSON body.
struct Seen {
  std::string method, target, authorization, content_type;
  json body;
};

// A small HTTP server on 127.0.0.1 that records each request and answers
// with what `answer` makes of it. `hold` keeps an answer back until released.
class RealtimeKitStandIn {
 public:
  using Answer = std::function<std::pair<int, json>(const Seen&)>;
  // Binding port 0 lets the system pick a free port; the serving thread starts only after every
  // member it uses has been built.
  explicit RealtimeKitStandIn(Answer answer)
      : answer_(std::move(answer)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  // Releases any held request first, so `serve` is not stuck waiting; it then sets `stopping_` and
  // connects once to end the blocking accept before joining the thread.
  ~RealtimeKitStandIn() {
    release();
    stopping_ = true;
    beast::error_code ec;
    // Wakes the blocking accept.
    asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string base() const {
    // The base URL the service is configured with, including "/client/v4" as its path prefix.
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/client/v4";
  }
  std::vector<Seen> seen() {
    // A copy taken under the lock, so the caller may read it while the serving thread keeps
    // appending.
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void hold() { held_ = true; }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    wake_.notify_all();
  }

 private:
  // Serves one request per connection, in order, on a single thread; while one request is held no
  // other connection is accepted.
  void serve() {
    while (!stopping_) {
      asio::ip::tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      // Also skips the connection that the destructor makes only to wake `accept`.
      if (ec || stopping_) continue;
      beast::flat_buffer buffer;
      bhttp::request<bhttp::string_body> req;
      bhttp::read(socket, buffer, req, ec);
      if (ec) continue;
      // Parsed with exceptions off, so a body that is not JSON does not throw inside the serving
      // thread.
      Seen s{std::string(req.method_string()), std::string(req.target()),
             std::string(req[bhttp::field::authorization]),
             std::string(req[bhttp::field::content_type]), json::parse(req.body(), nullptr, false)};
      {
        std::unique_lock lock(mutex_);
        seen_.push_back(s);
        // Waits while `held_` is set, for at most 10 seconds, so a request that is never released
        // still gets answered in the end.
        wake_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
      }
      const auto [status, body] = answer_(s);
      // `11` is HTTP/1.1; the answer's status is used as the HTTP status as it stands.
      bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(status), 11};
      res.set(bhttp::field::content_type, "application/json");
      res.body() = body.dump();
      res.prepare_payload();
      bhttp::write(socket, res, ec);
    }
  }
  Answer answer_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Seen> seen_;
  bool held_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Answers like RealtimeKit: meeting "m-1"; each participant's token names them.
std::pair<int, json> working_service(const Seen& s) {
  // Creating a meeting always gives "m-1"; any other request is treated as adding a participant.
  if (s.target.ends_with("/meetings")) return {201, {{"success", true}, {"data", {{"id", "m-1"}}}}};
  // A participant's id and token are built from `custom_participant_id`: user `u` gets "p-u" and
  // the token "rtk-u".
  return {201,
          {{"success", true},
           {"data",
            {{"id", "p-" + s.body.value("custom_participant_id", std::string())},
             {"token", "rtk-" + s.body.value("custom_participant_id", std::string())}}}}};
}

std::function<void(Config&)> account(const RealtimeKitStandIn& api,
                                     std::int64_t timeout_ms = 5'000) {
  // `base` is captured as a string now, so the config does not keep a reference to `api`.
  return [base = api.base(), timeout_ms](Config& c) {
    c.realtimekit.account_id = "acct-1";
    c.realtimekit.app_id = "app_1";
    c.realtimekit.api_token = "rtk-api-secret";
    c.realtimekit.preset = "group_call_host";
    c.realtimekit.api_base = base;
    c.realtimekit.timeout_ms = timeout_ms;
  };
}

TEST(RealtimeKit, StartCreatesTheMeetingAndJoinAddsParticipants) {
  // One loopback server records every request of the test, to be checked afterwards.
  RealtimeKitStandIn api(working_service);
  Crew t(/*dev=*/false, account(api));
  auto started = t.start(t.caller);
  ASSERT_EQ(started.status, 201) << started.body;
  EXPECT_EQ(started.json["media"], "realtimekit");
  EXPECT_EQ(started.json["authToken"], "rtk-" + t.caller.user_id);
  const std::string call_id = started.json["call"]["id"];
  auto joined = t.act(t.mate, call_id, "join");
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(joined.json["authToken"], "rtk-" + t.mate.user_id);

  const auto seen = api.seen();
  // Three requests: the meeting, then the caller added at start, then the mate added on join.
  ASSERT_EQ(seen.size(), 3U);
  const std::string app = "/client/v4/accounts/acct-1/realtime/kit/app_1";
  EXPECT_EQ(seen[0].target, app + "/meetings");
  EXPECT_TRUE(seen[0].body["title"].is_string());
  for (const auto& s : seen) {
    // Every request carries the API token as a Bearer header and a JSON content type.
    EXPECT_EQ(s.authorization, "Bearer rtk-api-secret") << s.target;
    EXPECT_EQ(s.content_type, "application/json") << s.target;
  }
  for (std::size_t i : {1U, 2U}) {
    const auto& who = i == 1 ? t.caller : t.mate;
    EXPECT_EQ(seen[i].target, app + "/meetings/m-1/participants");
    EXPECT_EQ(seen[i].body["custom_participant_id"], who.user_id);
    EXPECT_EQ(seen[i].body["preset_name"], "group_call_host");
    // The participant name sent is "Test " followed by the first three characters of the member's
    // email.
    EXPECT_EQ(seen[i].body["name"], "Test " + who.email.substr(0, 3));
  }
}

TEST(RealtimeKit, AStartThatComesWhileOneIsStartingJoinsThatCall) {
  RealtimeKitStandIn api(working_service);
  Crew t(/*dev=*/false, account(api));
  // Holds every answer, so the first start stays waiting on its meeting request.
  api.hold();  // the first start waits for its meeting
  auto first = std::async(std::launch::async, [&] { return t.start(t.caller); });
  while (api.seen().empty()) std::this_thread::yield();
  auto second = std::async(std::launch::async, [&] { return t.start(t.mate, "audio"); });
  // The second start is parked behind the first; no second meeting is asked for.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  api.release();
  const auto a = first.get(), b = second.get();
  ASSERT_EQ(a.status, 201) << a.body;
  ASSERT_EQ(b.status, 200) << b.body;
  // Once released, the second start joins the first call, 200 instead of 201, and the call is
  // live.
  EXPECT_EQ(b.json["call"]["id"], a.json["call"]["id"]);
  EXPECT_EQ(b.json["call"]["status"], "live");
  int meetings = 0;
  // Counts only meeting creations; participant requests end in "/participants".
  for (const auto& s : api.seen()) meetings += s.target.ends_with("/meetings") ? 1 : 0;
  EXPECT_EQ(meetings, 1);
}

TEST(RealtimeKit, AFailureOrNoAnswerRollsBackAndAnswers502) {
  struct Row {
    const char* name;
    RealtimeKitStandIn::Answer answer;
    std::int64_t timeout_ms;
    bool hold;
  };
  // A refused HTTP status, a body with `success` false, a participant answer without a token, and
  // an answer held past a 300 ms timeout each end in the same 502.
  const std::vector<Row> rows = {
      {"refused meeting",
       [](const Seen&) {
         return std::pair<int, json>{
             429, {{"success", false}, {"errors", {{{"message", "rate limited"}}}}}};
       },
       5'000, false},
      {"success false",
       [](const Seen&) {
         return std::pair<int, json>{200, {{"success", false}}};
       },
       5'000, false},
      {"participant without token",
       [](const Seen& s) {
         if (s.target.ends_with("/meetings")) return working_service(s);
         return std::pair<int, json>{201, {{"success", true}, {"data", {{"id", "p"}}}}};
       },
       5'000, false},
      {"no answer in time", working_service, 300, true},
  };
  for (const auto& r : rows) {
    // Each row builds its own loopback server and service, so no row sees another row's requests.
    RealtimeKitStandIn api(r.answer);
    if (r.hold) api.hold();
    Crew t(/*dev=*/false, account(api, r.timeout_ms));
    auto mate_socket = t.socket(t.mate);
    auto started = t.start(t.caller);
    // Releases a held answer after the start has already given up, so the server thread can
    // finish; for the other rows it does nothing.
    api.release();
    EXPECT_EQ(started.status, 502) << r.name << ": " << started.body;
    EXPECT_EQ(started.json["error"],
              "The meeting service could not start this call. Try again in a moment.")
        << r.name;
    // A failed start leaves no active call, no posted line and no call frame.
    EXPECT_TRUE(t.active().is_null()) << r.name;
    EXPECT_TRUE(t.lines().empty()) << r.name;
    EXPECT_FALSE(any_call_frame(t.frames_until_marker(*mate_socket))) << r.name;
  }
}

TEST(RealtimeKit, AFailedJoinLeavesTheParticipantAsTheyWere) {
  // Atomic because the serving thread reads it while the test thread sets it.
  std::atomic<bool> failing{false};
  RealtimeKitStandIn api([&](const Seen& s) {
    if (failing) return std::pair<int, json>{500, {{"success", false}}};
    return working_service(s);
  });
  Crew t(/*dev=*/false, account(api));
  const std::string call_id = t.start(t.caller).json["call"]["id"];
  failing = true;
  auto joined = t.act(t.mate, call_id, "join");
  EXPECT_EQ(joined.status, 502);
  // A failed join answers 502 with its own message.
  EXPECT_EQ(joined.json["error"],
            "The meeting service could not add you to this call. Try again in a moment.");
  // The mate stays ringing and the call stays ringing, as they were before the failed join.
  EXPECT_EQ(t.status_of(t.active(), t.mate), "ringing");
  EXPECT_EQ(t.active()["status"], "ringing");
}

TEST(RealtimeKit, EveryWayACallEndsClosesItsMeetingOnce) {
  struct Row {
    const char* name;
    std::function<void(Crew&, const std::string&)> end;
  };
  const std::vector<Row> rows = {
      {"ended for everyone",
       [](Crew& t, const std::string& id) {
         ASSERT_EQ(t.act(t.mate, id, "join").status, 200);
         ASSERT_EQ(t.act(t.caller, id, "end").json["call"]["status"], "ended");
       }},
      {"the last one out",
       [](Crew& t, const std::string& id) {
         ASSERT_EQ(t.act(t.mate, id, "join").status, 200);
         ASSERT_EQ(t.act(t.caller, id, "leave").json["call"]["status"], "live");
         ASSERT_EQ(t.act(t.mate, id, "leave").json["call"]["status"], "ended");
       }},
      {"everyone declining",
       [](Crew& t, const std::string& id) {
         ASSERT_EQ(t.act(t.mate, id, "decline").json["call"]["status"], "declined");
       }},
      {"ringing that runs out",
       [](Crew& t, const std::string&) {
         t.clock.advance(45'000);
         t.svc.state().calls->expire_rings();
         ASSERT_TRUE(t.active().is_null());
       }},
  };
  // Path of the one meeting that `working_service` creates.
  const std::string meeting = "/client/v4/accounts/acct-1/realtime/kit/app_1/meetings/m-1";
  for (const auto& r : rows) {
    RealtimeKitStandIn api(working_service);
    Crew t(/*dev=*/false, account(api));
    const std::string call_id = t.start(t.caller).json["call"]["id"];
    // Each row ends the call one way; the checks below are the same for all four.
    r.end(t, call_id);
    // Stopping waits for the requests the workers still run.
    t.svc.state().calls->stop();
    std::vector<Seen> closing;
    for (const auto& s : api.seen()) {
      // Drops the participant requests (POST to ".../participants") and keeps the meeting creation
      // and the closing requests.
      if (s.method != "POST" || !s.target.ends_with("/participants")) closing.push_back(s);
    }
    ASSERT_EQ(closing.size(), 3U) << r.name;  // the meeting, made inactive, its session ended
    // Entry 0 is the meeting's creation: the path with its last 4 characters, "/m-1", removed.
    EXPECT_EQ(closing[0].target, meeting.substr(0, meeting.size() - 4)) << r.name;
    EXPECT_EQ(closing[1].method, "PATCH") << r.name;
    EXPECT_EQ(closing[1].target, meeting) << r.name;
    // The meeting is first set to "INACTIVE" with a PATCH; its active session is then ended with a
    // POST.
    EXPECT_EQ(closing[1].body, json({{"status", "INACTIVE"}})) << r.name;
    EXPECT_EQ(closing[2].method, "POST") << r.name;
    EXPECT_EQ(closing[2].target, meeting + "/active-session/kick-all") << r.name;
    for (const auto& s : closing) EXPECT_EQ(s.authorization, "Bearer rtk-api-secret") << r.name;
  }
}

TEST(RealtimeKit, AMeetingThatCannotBeClosedLeavesTheCallEnded) {
  std::atomic<bool> refusing{false};
  RealtimeKitStandIn api([&](const Seen& s) {
    if (refusing) return std::pair<int, json>{500, {{"success", false}}};
    return working_service(s);
  });
  Crew t(/*dev=*/false, account(api));
  const std::string call_id = t.start(t.caller).json["call"]["id"];
  refusing = true;
  // Refusals start only after the meeting and the caller's participant exist, so only the closing
  // requests fail.
  auto ended = t.act(t.caller, call_id, "end");
  ASSERT_EQ(ended.status, 200) << ended.body;
  // Ended by the caller before anyone answered, the call comes back as "cancelled", and it still
  // answers 200 although the close failed.
  EXPECT_EQ(ended.json["call"]["status"], "cancelled");
  t.svc.state().calls->stop();
  // The PATCH is the last request made; after it is refused no "kick-all" follows.
  EXPECT_EQ(api.seen().back().method, "PATCH") << "a refused close stops there";
  EXPECT_TRUE(t.active().is_null());
}

TEST(RealtimeKit, TheAccountFileMustBeTheOwnersAlone) {
  // A directory named with the process id under the system temp directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("orbisk-rtk-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "realtimekit.json";
  std::ofstream(file) << R"({"accountId":"a1","appId":"b2","apiToken":"t3","preset":"p4"})";
  const RealtimeKitSettings none;
  ::chmod(file.c_str(), 0644);
  // A file that others can read (0644) is not loaded; with mode 0600 it is, and each JSON field
  // lands in its setting.
  EXPECT_FALSE(domain::meetings::load_realtimekit(none, dir)) << "readable by others";
  ::chmod(file.c_str(), 0600);
  const auto loaded = domain::meetings::load_realtimekit(none, dir);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->account_id, "a1");
  EXPECT_EQ(loaded->app_id, "b2");
  EXPECT_EQ(loaded->api_token, "t3");
  EXPECT_EQ(loaded->preset, "p4");
  std::filesystem::remove_all(dir);

  const std::vector<std::pair<std::string, bool>> bases = {
      {"https://api.cloudflare.com/client/v4", true},
      {"http://127.0.0.1:9/x", true},
      {"http://localhost:8080", true},
      {"http://example.com/client/v4", false},
      {"http://127.0.0.1.example.com/", false},
      {"ftp://127.0.0.1/", false},
      {"https://", false}};
  for (const auto& [base, ok] : bases)
    EXPECT_EQ(domain::meetings::acceptable_api_base(base), ok) << base;
}

}  // namespace
