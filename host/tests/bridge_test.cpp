/*
 * Tests the bridge between the web interface and the host. A payload passes through invoke_json in
 * this order: size limit, page key, JSON shape, permission list, and then the handler lookup.
 * Every call must settle its Reply exactly once, whether the handler answers, throws or drops the
 * reply. Settled captures that outcome synchronously, so every test checks it right after
 * invoke_json returns. Further tests cover glob matching, channel frames, the resource table,
 * event listeners and page-key generation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/channel.hpp"
#include "bridge/events.hpp"
#include "bridge/init_script.hpp"
#include "bridge/page_key.hpp"
#include "bridge/permissions.hpp"
#include "bridge/resources.hpp"
#include "bridge/router.hpp"

namespace orbisk {
namespace {

// Captures how a reply settled.
struct Settled {
  // Empty while the reply is pending; the tests require it to be set as soon as invoke_json
  // returns.
  std::optional<Outcome> outcome;
  // The lambda captures this, so the Settled must outlive the Reply it hands out; each test keeps
  // it on the stack through the call.
  Reply reply() {
    return Reply([this](Outcome o) { outcome = std::move(o); });
  }
  // False while pending, on success, or for any other error text.
  bool rejected_with(const std::string& text) const {
    return outcome && !outcome->ok && outcome->error == text;
  }
};

// Each parameter holds an operation, its arguments, and whether the main window's list grants it.
class PermissionCheck : public testing::TestWithParam<std::tuple<std::string, Json, bool>> {};

TEST_P(PermissionCheck, MatchesTheMainWindowList) {
  const auto permissions = main_window_permissions();
  const auto& [operation, args, granted] = GetParam();
  // check returns a value only when it refuses, so an empty result means granted.
  EXPECT_EQ(!permissions.check("main", operation, args).has_value(), granted)
      << operation << " " << args.dump();
}

// The open-url cases show that the scope accepts https, http to a loopback port, an upper-case
// scheme, mailto and tel.
INSTANTIATE_TEST_SUITE_P(
    Granted, PermissionCheck,
    testing::Values(std::tuple{"notifications/is-permission-granted", Json::object(), true},
                    std::tuple{"notifications/request-permission", Json::object(), true},
                    std::tuple{"notifications/notify", Json{{"options", {{"title", "x"}}}}, true},
                    std::tuple{"opener/open-url", Json{{"url", "https://orbisk.dev/a?b=c"}}, true},
                    std::tuple{"opener/open-url", Json{{"url", "http://127.0.0.1:8787"}}, true},
                    std::tuple{"opener/open-url", Json{{"url", "HTTPS://ORBISK.DEV"}}, true},
                    std::tuple{"opener/open-url", Json{{"url", "mailto:team@orbisk.dev"}}, true},
                    std::tuple{"opener/open-url", Json{{"url", "tel:+15551234"}}, true},
                    std::tuple{"opener/reveal-item-in-dir", Json{{"path", "/tmp/a"}}, true},
                    std::tuple{"process/restart", Json::object(), true},
                    std::tuple{"process/exit", Json::object(), true},
                    std::tuple{"recorder/start", Json::object(), true},
                    std::tuple{"recorder/stop", Json::object(), true},
                    std::tuple{"updater/check", Json::object(), true},
                    std::tuple{"updater/download-and-install", Json::object(), true},
                    std::tuple{"resources/close", Json{{"rid", 1}}, true},
                    std::tuple{"app/version", Json::object(), true},
                    std::tuple{"event/listen", Json::object(), true}));

// Refusals cover schemes outside the scope, a leading space, an embedded newline, a bare path, and
// a url that is not text or is missing. They also cover operations the list does not grant.
INSTANTIATE_TEST_SUITE_P(
    Refused, PermissionCheck,
    testing::Values(std::tuple{"opener/open-url", Json{{"url", "file:///etc/passwd"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", "javascript:alert(1)"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", "httpx://orbisk.dev"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", " https://orbisk.dev"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", "https://a\nb"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", "/etc/passwd"}}, false},
                    std::tuple{"opener/open-url", Json{{"url", 42}}, false},
                    std::tuple{"opener/open-url", Json::object(), false},
                    std::tuple{"opener/open-path", Json{{"path", "/etc/passwd"}}, false},
                    std::tuple{"log/log", Json{{"message", "x"}}, false},
                    std::tuple{"shell/execute", Json::object(), false},
                    std::tuple{"fs/read-file", Json::object(), false},
                    std::tuple{"nosuchservice/op", Json::object(), false}));

// An operation granted to main is still refused for the window labelled settings.
TEST(Permissions, OnlyTheMainWindowIsGranted) {
  const auto permissions = main_window_permissions();
  EXPECT_TRUE(permissions.check("settings", "app/version", Json::object()).has_value());
}

// A capability that names an undefined permission set fails when the list is built, not later at
// check time.
TEST(Permissions, ACapabilityNamingAnUnknownSetIsRejected) {
  EXPECT_THROW(PermissionList({}, {{"default", {"main"}, {"nope:default"}}}),
               std::invalid_argument);
}

// A star may match an empty run, as the first case shows. Text outside the stars must match
// literally, so "tell:" fails "tel:*".
TEST(Glob, StarMatchesAnyRun) {
  EXPECT_TRUE(glob_match("https://*", "https://"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_FALSE(glob_match("tel:*", "tell:1"));
}

// A router over the real permission list, with handlers that note each call.
class RouterTest : public testing::Test {
 protected:
  // permissions_ is declared before router_, so it already exists when router_ is built from it.
  RouterTest() : permissions_(main_window_permissions()), router_(permissions_) {
    // log/log and open-url count their calls, so a test can prove that a refused call never
    // reached its handler.
    router_.add("log/log", [this](const Json&, Reply r) {
      ++calls_;
      r.resolve();
    });
    router_.add("opener/open-url", [this](const Json& args, Reply r) {
      ++calls_;
      r.resolve(args.at("url"));
    });
    router_.add("app/version", [](const Json&, Reply r) { r.resolve("0.1.86"); });
    // The last three handlers each fail in one way: one drops its Reply, one throws ServiceError,
    // and one reads a missing argument through at().
    router_.add("process/exit", [](const Json&, Reply) { /* drops the reply */ });
    router_.add("recorder/start", [](const Json&, Reply) {
      throw ServiceError("Recording is already in progress.");
    });
    router_.add("recorder/stop", [](const Json& args, Reply) { (void)args.at("missing"); });
  }

  // Fails the test if the call stays pending, then returns a default Outcome so the caller's
  // checks still run.
  Outcome call(std::string_view payload) {
    Settled settled;
    router_.invoke_json("main", payload, settled.reply());
    EXPECT_TRUE(settled.outcome.has_value()) << "the call was left pending: " << payload;
    return settled.outcome.value_or(Outcome{});
  }

  PermissionList permissions_;
  Router router_;
  int calls_ = 0;
};

TEST_F(RouterTest, AGrantedOperationAnswers) {
  const auto outcome = call(R"({"cmd":"app/version","args":{}})");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.value, "0.1.86");
}

// log/log has a handler but no grant, so the permission check refuses it before the handler runs,
// and calls_ stays 0.
TEST_F(RouterTest, ARefusedOperationNeverReachesItsService) {
  const auto outcome = call(R"({"cmd":"log/log","args":{"message":"hi"}})");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "log/log not allowed on window \"main\" by the permission list");
  EXPECT_EQ(calls_, 0);
}

// The same handler is reached only once the url fits the scope.
TEST_F(RouterTest, AnOutOfScopeUrlNeverReachesTheOpener) {
  const auto refused = call(R"({"cmd":"opener/open-url","args":{"url":"file:///etc/passwd"}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(calls_, 0);
  const auto allowed = call(R"({"cmd":"opener/open-url","args":{"url":"https://orbisk.dev"}})");
  EXPECT_TRUE(allowed.ok);
  EXPECT_EQ(calls_, 1);
}

// updater/check is granted but has no handler here, so the error reports an unknown operation
// rather than a refusal.
TEST_F(RouterTest, AGrantedOperationOfNoServiceIsUnknown) {
  EXPECT_EQ(call(R"({"cmd":"updater/check"})").error, "unknown operation: updater/check");
}

// With neither a grant nor a handler, the refusal is reported, because the grant is checked before
// the handler lookup.
TEST_F(RouterTest, AnOperationOfNoServiceAndNoGrantIsRefused) {
  EXPECT_EQ(call(R"({"cmd":"nosuchservice/op","args":{}})").error,
            "nosuchservice/op not allowed on window \"main\" by the permission list");
}

// A dropped Reply settles with a fixed text, and a ServiceError passes its message through
// unchanged. The exception from a missing argument becomes an invalid-arguments error prefixed
// with the operation name.
TEST_F(RouterTest, EveryCallSettlesEvenWhenTheHandlerDoesNot) {
  EXPECT_EQ(call(R"({"cmd":"process/exit"})").error, "the operation ended without an answer");
  EXPECT_EQ(call(R"({"cmd":"recorder/start"})").error, "Recording is already in progress.");
  const auto bad_args = call(R"({"cmd":"recorder/stop"})");
  EXPECT_FALSE(bad_args.ok);
  EXPECT_TRUE(bad_args.error.starts_with("recorder/stop: invalid arguments")) << bad_args.error;
}

// Each pair holds a raw payload and the exact rejection text it must produce.
class MalformedPayload : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(MalformedPayload, RejectsWithAClearText) {
  const auto permissions = main_window_permissions();
  Router router(permissions);
  router.add("app/version", [](const Json&, Reply r) { r.resolve("0.1.86"); });
  Settled settled;
  router.invoke_json("main", GetParam().first, settled.reply());
  ASSERT_TRUE(settled.outcome.has_value());
  EXPECT_FALSE(settled.outcome->ok);
  EXPECT_EQ(settled.outcome->error, GetParam().second);
}

// The cases follow the parse in order: not JSON, not an object, a missing, non-text or empty cmd,
// then args that are not an object. Payloads with cmd alone pass this stage.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MalformedPayload,
    testing::Values(
        std::pair{"", "invalid invoke payload: not valid JSON"},
        std::pair{"{\"cmd\":", "invalid invoke payload: not valid JSON"},
        std::pair{"\"app/version\"",
                  "invalid invoke payload: expected an object with \"cmd\" and \"args\""},
        std::pair{"[\"app/version\"]",
                  "invalid invoke payload: expected an object with \"cmd\" and \"args\""},
        std::pair{"{}", "invalid invoke payload: \"cmd\" must be a non-empty text"},
        std::pair{"{\"cmd\":7}", "invalid invoke payload: \"cmd\" must be a non-empty text"},
        std::pair{"{\"cmd\":\"\"}", "invalid invoke payload: \"cmd\" must be a non-empty text"},
        std::pair{"{\"cmd\":\"app/version\",\"args\":[1]}",
                  "invalid invoke payload: \"args\" of app/version must be an object"},
        std::pair{"{\"cmd\":\"app/version\",\"args\":\"x\"}",
                  "invalid invoke payload: \"args\" of app/version must be an object"}));

// The payload is kMaxPayloadBytes characters plus its JSON wrapping, so it is just over the limit.
// The error must name the limit.
TEST(RouterLimits, OversizedPayloadIsRefusedBeforeParsing) {
  const auto permissions = main_window_permissions();
  Router router(permissions);
  const std::string huge =
      R"({"cmd":"app/version","args":{"x":")" + std::string(Router::kMaxPayloadBytes, 'a') + "\"}}";
  Settled settled;
  router.invoke_json("main", huge, settled.reply());
  ASSERT_TRUE(settled.outcome.has_value());
  EXPECT_TRUE(settled.outcome->error.starts_with("invalid invoke payload: "))
      << settled.outcome->error;
  EXPECT_NE(settled.outcome->error.find("exceed the limit of 1048576 bytes"), std::string::npos);
}

// 400000 opening and 400000 closing brackets stay within the size limit. The call must still
// settle successfully at this depth.
TEST(RouterLimits, DeeplyNestedArgumentsDoNotCrash) {
  const auto permissions = main_window_permissions();
  Router router(permissions);
  router.add("app/version", [](const Json&, Reply r) { r.resolve("0.1.86"); });
  const std::size_t depth = 400000;  // within the size limit
  const std::string payload = R"({"cmd":"app/version","args":{"x":)" + std::string(depth, '[') +
                              std::string(depth, ']') + "}}";
  ASSERT_LE(payload.size(), Router::kMaxPayloadBytes);
  Settled settled;
  router.invoke_json("main", payload, settled.reply());
  ASSERT_TRUE(settled.outcome.has_value());
  EXPECT_TRUE(settled.outcome->ok);
}

// The reference's number, 17, becomes the id every frame is sent under. The index counts messages
// and the end marker together, so two sends and an end give 0, 1 and 2.
TEST(ChannelTest, FramesCarryIncreasingIndicesThenTheEndMarker) {
  std::vector<std::pair<std::uint32_t, Json>> sent;
  auto channel = Channel::from_argument(
      "__CHANNEL__:17", [&](std::uint32_t id, Json frame) { sent.emplace_back(id, frame); });
  ASSERT_TRUE(channel.has_value());
  channel->send({{"event", "Started"}});
  channel->send({{"event", "Progress"}});
  channel->end();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, 17u);
  EXPECT_EQ(sent[0].second, (Json{{"index", 0}, {"message", {{"event", "Started"}}}}));
  EXPECT_EQ(sent[1].second.at("index"), 1);
  EXPECT_EQ(sent[2].second, (Json{{"index", 2}, {"end", true}}));
}

// These are refused: an empty number, trailing text, a sign, a number too large for uint32,
// another prefix, and a value that is not text.
TEST(ChannelTest, OnlyAWellFormedReferenceNamesAChannel) {
  const auto none = [](std::uint32_t, Json) {};
  for (const Json& value : {Json("__CHANNEL__:"), Json("__CHANNEL__:12x"), Json("__CHANNEL__:-1"),
                            Json("__CHANNEL__:99999999999"), Json("channel:1"), Json(5)}) {
    EXPECT_FALSE(Channel::from_argument(value, none).has_value()) << value.dump();
  }
}

// Tracks live instances through a shared counter, so the test sees when the table releases an
// object.
struct Counted : Resource {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }
  int& alive_;
};

// close returns true once, then false for the same id. After that, get yields nullptr while the
// other entry stays reachable.
TEST(Resources, CloseReleasesTheObjectOnce) {
  int alive = 0;
  ResourceTable table;
  const auto first = table.add(std::make_shared<Counted>(alive));
  const auto second = table.add(std::make_shared<Counted>(alive));
  EXPECT_NE(first, second);
  EXPECT_EQ(alive, 2);
  EXPECT_TRUE(table.close(first));
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(table.close(first));
  EXPECT_EQ(table.get(first), nullptr);
  EXPECT_NE(table.get(second), nullptr);
}

// The sink gets the listener's callback id, 5, and a payload wrapping the event name, the listener
// id and the data. The event "other" has no listener and sends nothing. After unlisten,
// has_listeners is false.
TEST(Events, ListenersReceiveTheirEventsUntilTheyUnlisten) {
  std::vector<std::pair<std::uint32_t, Json>> sent;
  EventHub hub([&](std::uint32_t callback, Json payload) { sent.emplace_back(callback, payload); });
  const auto listener = hub.listen("log://log", 5);
  hub.emit("other", 1);
  hub.emit("log://log", {{"level", 3}});
  hub.unlisten("log://log", listener);
  hub.emit("log://log", {{"level", 4}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 5u);
  EXPECT_EQ(sent[0].second,
            (Json{{"event", "log://log"}, {"id", listener}, {"payload", {{"level", 3}}}}));
  EXPECT_FALSE(hub.has_listeners("log://log"));
}

// Calls that do not carry this launch's page key (a frame of another origin
// posting to the transport, a page the view was led to) are refused before
// their operation is looked at.
TEST(PageKeyGate, RefusesEveryCallWithoutTheKeyBeforeAnyServiceRuns) {
  const PermissionList permissions = main_window_permissions();
  Router router(permissions);
  int opened = 0;
  router.add("opener/open-url", [&opened](const Json&, Reply r) {
    ++opened;
    r.resolve();
  });
  const PageKey key = PageKey::generate();
  router.require_page_key(key);
  // Swaps the last character between '0' and '1', so the wrong key has the right length and
  // differs in one place.
  std::string wrong = key.text();
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string open = R"("cmd":"opener/open-url","args":{"url":"https://orbisk.dev/x"})";
  const std::string refused(kCallerNotAllowed);
  const auto with_key = [&open](const std::string& text) {
    return "{" + open + R"(,"key":")" + text + R"("})";
  };
  // Only the last case carries the key at the top level of the payload; a key inside args is
  // refused. Payloads that are not JSON or not an object get the same caller-refused text, so the
  // key check comes before parsing errors are reported.
  const std::pair<std::string, std::string> cases[] = {
      {"{" + open + "}", refused},                // no key
      {with_key(wrong), refused},                 // a guessed key
      {with_key(key.text().substr(1)), refused},  // too short
      {with_key(""), refused},                    // empty
      {"{" + open + R"(,"key":7})", refused},     // not a text
      {R"({"cmd":"opener/open-url","args":{"url":"https://orbisk.dev/x","key":")" + key.text() +
           R"("}})",
       refused},  // inside the arguments
      {"not JSON", refused},
      {"42", refused},
      {with_key(key.text()), "ok"},  // the interface's own call
  };
  for (const auto& [payload, expected] : cases) {
    Settled settled;
    router.invoke_json("main", payload, settled.reply());
    ASSERT_TRUE(settled.outcome.has_value()) << payload;
    EXPECT_EQ(settled.outcome->ok ? "ok" : settled.outcome->error, expected) << payload;
  }
  // Exactly one case, the keyed one, reached the handler.
  EXPECT_EQ(opened, 1);
}

TEST(PageKeyGate, EachLaunchHasItsOwnKeyWrittenIntoTheBridgeScript) {
  const PageKey first = PageKey::generate();
  const PageKey second = PageKey::generate();
  // A key is 64 characters long, and two generated keys differ.
  EXPECT_EQ(first.text().size(), 64u);
  EXPECT_NE(first.text(), second.text());
  // An empty key matches nothing, not even empty text.
  EXPECT_FALSE(PageKey("").matches(""));
  const std::string script =
      script_with_page_key(R"(const pageKey = "__ORBISK_PAGE_KEY__"; post(pageKey);)", first);
  EXPECT_EQ(script, "const pageKey = \"" + first.text() + "\"; post(pageKey);");
  // Filling the real bridge script inserts the key and leaves no slot marker behind.
  const std::string bridge = script_with_page_key(kInitScript, first);
  EXPECT_NE(bridge.find(first.text()), std::string::npos);
  EXPECT_EQ(bridge.find(kPageKeySlot), std::string::npos);
}

}  // namespace
}  // namespace orbisk
