// Hostile and broken input never crashes the service or loses data; CORS,
// the web build and restarts.
#include <gtest/gtest.h>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// Each malformed request must get a JSON error while the service keeps running; the closing
// /auth/me check shows the signed-up session survived all of it.
TEST(Robustness, BadJsonUnknownRoutesAndMethods) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  // An empty body labelled as JSON is refused with 400, the same status as a body that will not
  // parse.
  auto bad =
      svc.request("POST", "/auth/login", std::nullopt, "", {{"Content-Type", "application/json"}});
  EXPECT_EQ(bad.status, 400);
  // raw sends the bytes as written, so "{bad}" with a matching Content-Length of 5 reaches the
  // JSON parser; the next probe sends valid JSON that is not an object and expects a different
  // message.
  auto raw = svc.raw("POST /auth/login HTTP/1.1\r\nHost: " + svc.host() +
                     "\r\nContent-Type: application/json\r\nContent-Length: 5\r\n\r\n{bad}");
  EXPECT_EQ(raw.status, 400);
  EXPECT_EQ(raw.json["error"], "Invalid JSON body");
  auto array = svc.raw("POST /auth/login HTTP/1.1\r\nHost: " + svc.host() +
                       "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
  EXPECT_EQ(array.json["error"], "JSON body must be an object");
  auto unknown = svc.get("/no/such/route");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json["error"], "Not found");
  // PUT on a route that exists gives 405 rather than 404, so finding the route and checking its
  // method are separate steps.
  auto method = svc.request("PUT", "/auth/login", json::object());
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.json["error"], "Method not allowed");
  // A request line that is not HTTP at all still gets a 400 reply.
  auto garbage = svc.raw("THIS IS NOT HTTP\r\n\r\n");
  EXPECT_EQ(garbage.status, 400);
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 200);
}

TEST(Robustness, OversizedBodiesAndHeaders) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  // Announced too large: refused right after the headers.
  auto big = svc.raw(
      "POST /chat/channels HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "application/json\r\nContent-Length: " +
      std::to_string(11 * 1024 * 1024) + "\r\n\r\n{");
  // The header announces 11 MiB (11 * 1024 * 1024 = 11534336 bytes), yet only "{" follows; the 413
  // therefore comes from the announced length alone.
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.json["error"], "Request body too large");
  // Actually sent too large.
  json body{{"text", std::string(11 * 1024 * 1024, 'a')}};
  // Here the body really carries the 11 MiB string inside a valid message request.
  auto sent =
      svc.request("POST", "/chat/channels/" + svc.general_channel(a) + "/messages", body, a.token);
  EXPECT_EQ(sent.status, 413);
  auto headers = svc.raw(
      "GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20 * 1024, 'h') + "\r\n\r\n");
  // One 20 KiB header (20480 bytes) is enough for a 431, so the header limit sits far below the
  // body limit.
  EXPECT_EQ(headers.status, 431);
  // Just under the limit is fine (it is a long message, refused by the message rule, not by size).
  json large{{"text", std::string(100 * 1024, 'a')}};
  // 100 KiB (102400 bytes) passes the size gate and reaches message validation, so the error names
  // the message rule instead of the body size.
  EXPECT_EQ(
      svc.request("POST", "/chat/channels/" + svc.general_channel(a) + "/messages", large, a.token)
          .json["error"],
      "Message is too long");
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 200);
}

// With development mode off and the web build on, three origins are allowed: the app scheme and
// the web port under both loopback names; all others get a 403 preflight and no allow-origin
// header.
TEST(Robustness, CorsAnswersTheHostAndTheWebPortOnly) {
  TestService::Options o;
  o.dev = false;
  o.with_ui = true;
  TestService svc(o);
  const auto web = "http://127.0.0.1:" + std::to_string(svc.ui_port());
  for (const auto& origin : {std::string("orbisk://localhost"), web,
                             "http://localhost:" + std::to_string(svc.ui_port())}) {
    auto pre = svc.request("OPTIONS", "/auth/login", std::nullopt, "",
                           {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(pre.status, 204) << origin;
    // An allowed origin is echoed back exactly, not answered with a wildcard.
    EXPECT_EQ(pre.header("access-control-allow-origin"), origin);
    // The preflight must list Authorization among the allowed headers, or a browser would block
    // token-bearing requests from that origin.
    EXPECT_NE(pre.header("access-control-allow-headers").find("Authorization"), std::string::npos);
    auto get = svc.request("GET", "/health", std::nullopt, "", {{"Origin", origin}});
    EXPECT_EQ(get.header("access-control-allow-origin"), origin);
  }
  auto evil =
      svc.request("OPTIONS", "/auth/login", std::nullopt, "", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(evil.status, 403);
  EXPECT_EQ(svc.request("GET", "/health", std::nullopt, "", {{"Origin", "https://evil.example"}})
                .header("access-control-allow-origin"),
            "");
  // Port 1 is a loopback port other than the web port, so the loopback address alone does not make
  // an origin allowed.
  EXPECT_EQ(svc.request("GET", "/health", std::nullopt, "", {{"Origin", "http://127.0.0.1:1"}})
                .header("access-control-allow-origin"),
            "")
      << "other loopback ports only in development mode";
}

// Unknown page paths fall back to the index page so client-side routes load, while missing assets
// stay 404 and no path may reach files outside the build folder.
TEST(Robustness, WebBuildWithDeepPathFallbackAndNoEscape) {
  TestService::Options o;
  o.with_ui = true;
  TestService svc(o);
  auto get = [&](const std::string& path) {
    return svc.raw("GET " + path + " HTTP/1.1\r\nHost: " + svc.host(svc.ui_port()) +
                       "\r\nConnection: close\r\n\r\n",
                   svc.ui_port());
  };
  auto index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<div id=root>"), std::string::npos);
  EXPECT_EQ(index.header("content-type"), "text/html; charset=utf-8");
  auto deep = get("/select-workspace?x=1");
  EXPECT_EQ(deep.status, 200);
  EXPECT_NE(deep.body.find("<div id=root>"), std::string::npos);
  auto js = get("/assets/app.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(get("/assets/missing.js").status, 404);
  // Every probe names the same existing file beside the build folder.
  const auto secret = svc.ui_dir().parent_path() / "outside.txt";
  ASSERT_TRUE(std::filesystem::is_regular_file(secret));
  // Probes use plain dot-dot segments, percent-encoded dots and slashes, an encoded backslash and
  // the link names link.txt and linked/; each must fail.
  for (const auto& attack :
       {"/../outside.txt", "/assets/../../outside.txt", "/%2e%2e/outside.txt",
        "/assets/%2e%2e%2f%2e%2e%2foutside.txt", "/..%5coutside.txt", "/..%2foutside.txt",
        "/assets/link.txt", "/linked/outside.txt", "/linked/web/../outside.txt"}) {
    auto r = get(attack);
    // Both the body and the status are checked, so a non-200 page that still leaked the file's
    // text would fail too.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << attack;
    EXPECT_NE(r.status, 200) << attack;
  }
}

TEST(Robustness, RestartKeepsEverything) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  std::int64_t last = 0;
  // Posts 30 messages and keeps the id of the last one, to compare after the restart.
  for (int i = 0; i < 30; ++i) {
    last = svc.post("/chat/channels/" + general + "/messages",
                    {{"text", "<p>" + std::to_string(i) + "</p>"}}, a.token)
               .json["message"]["id"];
  }
  svc.restart();
  EXPECT_EQ(svc.get("/auth/me", a.token).status, 200) << "the token secret survives";
  auto boot = svc.get("/chat/channels/" + general + "/bootstrap", a.token);
  ASSERT_EQ(boot.json["messages"].size(), 30U);
  // latestSeq must equal the last message id, so message ids and the channel sequence are the same
  // numbers.
  EXPECT_EQ(boot.json["latestSeq"], last);
  auto next =
      svc.post("/chat/channels/" + general + "/messages", {{"text", "<p>after</p>"}}, a.token);
  // A new message after the restart must get a larger id, so numbering continues rather than
  // restarting from the stored count.
  EXPECT_GT(next.json["message"]["id"].get<std::int64_t>(), last)
      << "sequence numbers keep growing";
  svc.login("a@example.test");
}

// The demo seed runs at startup and again on restart; the channel count must stay equal, so
// seeding twice adds nothing.
TEST(Robustness, DemoSeedIsIdempotent) {
  TestService::Options o;
  o.seed_demo = true;
  TestService svc(o);
  auto demo = svc.login("demo@orbisk.dev", "orbisk-demo");
  auto channels = svc.get("/chat/channels", demo.token).json["channels"];
  EXPECT_GE(channels.size(), 5U);
  bool dm = false;
  // At least one listed channel must be a direct message.
  for (const auto& c : channels) dm = dm || c["is_dm"] == true;
  EXPECT_TRUE(dm);
  svc.restart();
  EXPECT_EQ(svc.get("/chat/channels", demo.token).json["channels"].size(), channels.size());
  auto sam = svc.login("sam@orbisk.dev", "orbisk-demo");
  // A second demo account belongs to the seeded workspace, which is its first org.
  EXPECT_EQ(svc.get("/user/orgs", sam.token).json["orgs"][0]["name"], "Orbisk Demo");
}

}  // namespace
