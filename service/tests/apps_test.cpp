// App integrations at the HTTP and socket level: the catalogue, the consent
// states of a connection flow, each provider's development stand-in (its
// consent page and the parameters it sends back), routes and what a re-save
// keeps, who may route where, removal, and provider events posted into
// channels as app messages.
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <set>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Holds the parameters a redirect carried, split into the query and the fragment; the split
// matters because Trello's return puts its token or error in the fragment while every other
// provider uses the query.
struct Return {
  Params query, fragment;
  // Looks in the query first and then the fragment, so on a key present in both the query value
  // wins; a key in neither gives an empty string.
  std::string value(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return v;
    for (const auto& [k, v] : fragment)
      if (k == key) return v;
    return "";
  }
  // Lists the query keys and then the fragment keys prefixed with "#", each in arrival order, so a
  // test can compare the exact order against lists such as {"trelloState", "#token"}.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& p : query) out.push_back(p.first);
    for (const auto& p : fragment) out.push_back("#" + p.first);
    return out;
  }
};

Params params_of(std::string_view encoded) {
  Params out;
  const std::string address = "http://x/?" + std::string(encoded);
  boost::urls::url_view holder(address);
  for (const auto& p : holder.params()) out.emplace_back(std::string(p.key), std::string(p.value));
  return out;
}

// Parameters the app's return address got, minus those it carried itself ("view").
Return return_of(const std::string& location) {
  // parse_uri needs an absolute URI; on failure the expectation fails the test and an empty Return
  // comes back, so callers see no keys instead of crashing.
  auto parsed = boost::urls::parse_uri(location);
  EXPECT_TRUE(parsed.has_value()) << location;
  Return r;
  if (!parsed) return r;
  for (const auto& p : parsed->params())
    if (p.key != "view") r.query.emplace_back(std::string(p.key), std::string(p.value));
  // The fragment is split with params_of because url_view offers no parameter view of a fragment.
  if (parsed->has_fragment()) r.fragment = params_of(parsed->encoded_fragment());
  return r;
}

// Each test builds its own service, so no installation, route or consent state crosses tests. The
// dev flag goes to the service's Options, and the tests below show it decides whether the
// development consent and event pages exist.
struct Workspace {
  TestService svc;
  Account owner, member;
  std::string general;

  // The owner signs up first and so creates the "Acme" workspace; the member is then added through
  // the owner, and general is looked up with the owner's account.
  explicit Workspace(bool dev = true) : svc(TestService::Options{.dev = dev}) {
    owner = svc.signup("owner@example.test", "Acme");
    member = join("member@example.test");
    general = svc.general_channel(owner);
  }
  Account join(const std::string& email) { return svc.join(owner, email); }
  // The loopback address on the service's own port with view=apps; ReturnAddressMustBeTheAppsOwn
  // shows it is one of the accepted return addresses.
  std::string app_url() const {
    return "http://127.0.0.1:" + std::to_string(svc.port()) + "/?view=apps";
  }

  // Step one of every connection: asks for an install URL with app_url as the return address and
  // hands back the consent state, which ties the consent page and the later completion together. A
  // reply without "state" gives an empty string, and the status check then reports the failure.
  std::string start(const Account& a, const std::string& piece) {
    auto r = svc.post("/chat/apps/" + piece + "/install-url", {{"returnUrl", app_url()}}, a.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json.value("state", "");
  }
  // The consent page's form, as a browser posts it; answers the Location.
  Reply decide(const std::string& piece, const std::string& state, const std::string& decision,
               const std::string& account = "standin-a") {
    // The values are joined without URL encoding, so state, account and decision are sent exactly
    // as given.
    const std::string body = "state=" + state + "&account=" + account + "&decision=" + decision;
    // Writes the request by hand so the body goes as a form, with Content-Length counted from the
    // body's bytes, no account token and Connection: close. The caller reads the redirect from the
    // reply's Location header.
    return svc.raw("POST /dev/apps/" + piece + "/consent HTTP/1.1\r\nHost: " + svc.host() +
                   "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
  // Turns what a provider sent back into the body for /complete. "github" sends installation_id as
  // installationId, "trello" sends the fragment token, and every other piece sends code. The state
  // always comes from the caller, not from the redirect, so a test can pair any state with any
  // grant.
  static json completion(const std::string& piece, const std::string& state, const Return& back) {
    if (piece == "github")
      return {{"state", state}, {"installationId", back.value("installation_id")}};
    if (piece == "trello") return {{"state", state}, {"token", back.value("token")}};
    return {{"state", state}, {"code", back.value("code")}};
  }
  // A whole connection through the stand-in's consent page.
  json connect(const Account& a, const std::string& piece,
               const std::string& account = "standin-a") {
    // Runs start, approval and completion in that order; approval must redirect with 303, and its
    // Location feeds completion. The returned JSON is the installation, whose "id" later saves and
    // events use. A different account value makes a separate connection, as
    // ConsentingForTheSameAccountAgain shows.
    const auto state = start(a, piece);
    const auto page = decide(piece, state, "approve", account);
    EXPECT_EQ(page.status, 303) << page.body;
    auto r = svc.post("/chat/apps/" + piece + "/complete",
                      completion(piece, state, return_of(page.header("location"))), a.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }
  // The installations as the given account sees them; for another member's connection this is a
  // read-only view, as OthersConnectionsShowOnlyTheirRoutesIntoMyChannels shows.
  json installations(const Account& a) {
    return svc.get("/chat/apps/installations", a.token).json["installations"];
  }
  // Creation must answer 201, and the new channel's id comes from channel.id in the reply.
  std::string channel(const Account& creator, const std::string& name, bool is_public = true) {
    auto r = svc.post("/chat/channels", {{"name", name}, {"isPublic", is_public}}, creator.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["channel"]["id"];
  }
};

// The catalogue names providers with underscores (google_drive), while the URL pieces used below
// take hyphens (google-drive).
TEST(Apps, CatalogueNamesTheSixProvidersInOrderAsDevelopmentStandIns) {
  Workspace w;
  auto r = w.svc.get("/chat/apps/catalog", w.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> ids;
  for (const auto& app : r.json["apps"]) {
    ids.push_back(app["provider"]);
    // With --dev every provider reports configured and says so in its description.
    EXPECT_TRUE(app["configured"].get<bool>());
    EXPECT_NE(app["description"].get<std::string>().find("Development stand-in"),
              std::string::npos);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"github", "google_drive", "google_calendar", "vercel",
                                           "railway", "trello"}));
  // The development pages exist: the same probes the test without --dev makes reach them.
  for (const auto& reply :
       {w.svc.get("/dev/apps/github/consent?state=x"), w.decide("github", "x", "approve"),
        w.svc.post("/dev/apps/github/events", {{"installationId", "x"}}, w.owner.token)}) {
    // Each probe is malformed on purpose (state "x", an event without resourceId), so 400 proves
    // the page exists and validated the request.
    EXPECT_EQ(reply.status, 400) << reply.body;
  }
}

// Without --dev there is no stand-in: nothing is configured, nothing connects,
// and none of the development pages exists.
TEST(Apps, WithoutDevNoStandInExists) {
  // Without dev the catalogue still lists all six providers, each unconfigured.
  Workspace w(false);
  const auto catalogue = w.svc.get("/chat/apps/catalog", w.owner.token);
  ASSERT_EQ(catalogue.json["apps"].size(), 6U) << catalogue.body;
  for (const auto& app : catalogue.json["apps"]) {
    EXPECT_FALSE(app["configured"].get<bool>()) << app;
    EXPECT_EQ(app["description"].get<std::string>().find("stand-in"), std::string::npos) << app;
  }
  // The app routes exist without dev and refuse with 409, unlike the development pages, which
  // answer the router's 404.
  EXPECT_EQ(w.svc.post("/chat/apps/github/install-url", {{"returnUrl", w.app_url()}}, w.owner.token)
                .status,
            409);
  EXPECT_EQ(w.svc
                .post("/chat/apps/github/complete",
                      {{"state", "x"}, {"installationId", "41000001"}}, w.owner.token)
                .status,
            409);
  // The router's own answer for a path it does not know (with --dev each of these answers
  // 400: an unknown state, or an event without its resource).
  for (const auto& reply :
       {w.svc.get("/dev/apps/github/consent?state=x"), w.decide("github", "x", "approve"),
        w.svc.post("/dev/apps/github/events", {{"installationId", "x"}}, w.owner.token)}) {
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json.value("error", ""), "Not found") << reply.body;
  }
  // Since nothing could connect, the owner has no installations.
  EXPECT_TRUE(w.installations(w.owner).empty());
}

// Each stand-in sends back exactly what its real provider sends, and the app
// finishes the connection with it.
TEST(Apps, EachStandInReturnsItsProvidersParameters) {
  // approve and deny are the exact keys, in order, that the redirect should carry; fragment keys
  // are written with a leading "#", as Return::keys gives them.
  struct Case {
    std::string piece;
    std::vector<std::string> approve, deny;
  };
  // GitHub and Railway add error_description on a refusal; Trello echoes the state as trelloState
  // in the query and puts token or error in the fragment.
  const std::vector<Case> cases = {
      {"github",
       {"installation_id", "setup_action", "state"},
       {"error", "error_description", "state"}},
      {"google-drive", {"state", "code", "scope", "authuser", "prompt"}, {"error", "state"}},
      {"google-calendar", {"state", "code", "scope", "authuser", "prompt"}, {"error", "state"}},
      {"vercel", {"code", "scope", "state"}, {"error", "state"}},
      {"railway", {"code", "scope", "state"}, {"error", "error_description", "state"}},
      {"trello", {"trelloState", "#token"}, {"trelloState", "#error"}},
  };
  // One workspace serves all six cases, so connections pile up and the last check counts one per
  // case.
  Workspace w;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    const auto page_state = w.start(w.owner, c.piece);
    // Opening the consent page with the state answers 200 and shows the development marker.
    auto page = w.svc.get("/dev/apps/" + c.piece + "/consent?state=" + page_state);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Development stand-in"), std::string::npos);

    // Refusing first proves that a refusal still redirects with 303 and carries only the listed
    // keys.
    const auto denied = w.decide(c.piece, page_state, "deny");
    ASSERT_EQ(denied.status, 303) << denied.body;
    const auto no = return_of(denied.header("location"));
    EXPECT_EQ(no.keys(), c.deny);
    // The state comes back unchanged under the provider's own name for it, which lets the app
    // match the redirect to its flow.
    EXPECT_EQ(no.value(c.piece == "trello" ? "trelloState" : "state"), page_state);
    if (c.piece == "trello") {
      EXPECT_EQ(no.value("error"), "Token request rejected");
    }
    // Denied, the state has no grant: nothing the app could send back connects.
    const auto connected = w.installations(w.owner).size();
    // The guess fills every provider's grant field at once (installation_id, code and the fragment
    // token), so completion picks the one this piece uses; each must be refused with 400 and leave
    // the count unchanged.
    Return guess;
    guess.query = {{"installation_id", "41000001"}, {"code", "x"}};
    guess.fragment = {{"token", "x"}};
    EXPECT_EQ(w.svc
                  .post("/chat/apps/" + c.piece + "/complete",
                        Workspace::completion(c.piece, page_state, guess), w.owner.token)
                  .status,
              400);
    EXPECT_EQ(w.installations(w.owner).size(), connected);

    // Denial does not use the state up: the user may still approve.
    const auto approved = w.decide(c.piece, page_state, "approve");
    ASSERT_EQ(approved.status, 303) << approved.body;
    const auto location = approved.header("location");
    // The redirect goes to the exact address given to start, with its view=apps kept.
    EXPECT_TRUE(location.starts_with(w.app_url())) << location;
    const auto yes = return_of(location);
    EXPECT_EQ(yes.keys(), c.approve);
    EXPECT_EQ(yes.value(c.piece == "trello" ? "trelloState" : "state"), page_state);

    // Completing with what the approval sent back connects; the connecting account may manage it,
    // and the external login names the development account.
    auto done = w.svc.post("/chat/apps/" + c.piece + "/complete",
                           Workspace::completion(c.piece, page_state, yes), w.owner.token);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_TRUE(done.json["canManage"].get<bool>());
    EXPECT_NE(done.json["externalAccountLogin"].get<std::string>().find("development stand-in"),
              std::string::npos);
  }
  // Exactly one connection per provider, so refusals and guesses added none.
  EXPECT_EQ(w.installations(w.owner).size(), cases.size());
}

TEST(Apps, ReturnAddressMustBeTheAppsOwn) {
  Workspace w;
  const std::vector<std::pair<std::string, int>> cases = {
      {w.app_url(), 200},
      {"orbisk://apps/return", 200},
      {"orbisk://apps/return?view=apps", 200},
      {"orbisk://localhost/?view=apps", 400},
      {"orbisk://apps/other", 400},
      {"https://evil.example/?view=apps", 400},
      {"http://evil.example:" + std::to_string(w.svc.port()) + "/", 400},
      {"http://127.0.0.1:" + std::to_string(w.svc.port()) + "/#frag", 400},
      {"http://user@127.0.0.1:" + std::to_string(w.svc.port()) + "/", 400},
      {"orbisk://evil/", 400},
      {"javascript:alert(1)", 400},
      {"/?view=apps", 400},
  };
  // Every case uses GitHub's install URL, and the failing address is printed next to the reply.
  for (const auto& [url, status] : cases) {
    auto r = w.svc.post("/chat/apps/github/install-url", {{"returnUrl", url}}, w.owner.token);
    EXPECT_EQ(r.status, status) << url << " " << r.body;
  }
}

// A replayed, expired, foreign or guessed state connects nothing.
TEST(Apps, ConsentStateRules) {
  // Each fault changes exactly one thing about an otherwise valid completion: the body, the token
  // or the provider piece.
  enum class Fault {
    none,
    replay,
    expired,
    other_user,
    other_workspace,
    other_provider,
    unknown,
    wrong_grant
  };
  // Reuse answers 409, expiry 410, a state of another user, workspace or provider 403, and an
  // unknown state or wrong grant 400.
  const std::vector<std::pair<Fault, int>> cases = {
      {Fault::none, 200},       {Fault::replay, 409},          {Fault::expired, 410},
      {Fault::other_user, 403}, {Fault::other_workspace, 403}, {Fault::other_provider, 403},
      {Fault::unknown, 400},    {Fault::wrong_grant, 400},
  };
  for (const auto& [fault, status] : cases) {
    SCOPED_TRACE(static_cast<int>(fault));
    // A fresh workspace per case keeps a used state, expired rows or an extra organization from
    // one case out of the next.
    Workspace w;
    const auto state = w.start(w.owner, "google-drive");
    const auto page = w.decide("google-drive", state, "approve");
    ASSERT_EQ(page.status, 303);
    // body starts as the correct completion for google-drive, built from the approval's redirect.
    auto body = Workspace::completion("google-drive", state, return_of(page.header("location")));
    std::string token = w.owner.token, piece = "google-drive";
    switch (fault) {
      case Fault::none:
        break;
      case Fault::replay:
        // The first completion succeeds and uses the state up, so posting the same body again is
        // the replay under test.
        ASSERT_EQ(w.svc.post("/chat/apps/google-drive/complete", body, token).status, 200);
        break;
      case Fault::expired: {
        // The guard is held while every consent state's expires_at is set one millisecond into the
        // past, and the block ends before the completion is posted.
        auto guard = w.svc.state().db.lock();
        w.svc.state().db.exec("UPDATE app_consent_states SET expires_at = ?", auth::now_ms() - 1);
        break;
      }
      case Fault::other_user:
        // A member of the same workspace presents the owner's state.
        token = w.member.token;
        break;
      case Fault::other_workspace: {
        // The owner creates a second organization; its token is the same user in another
        // workspace.
        auto other = w.svc.post("/organizations", {{"orgName", "Second"}}, w.owner.token);
        ASSERT_EQ(other.status, 201) << other.body;
        token = other.json["token"];
        break;
      }
      case Fault::other_provider:
        // A state issued for google-drive is presented to Vercel's completion.
        piece = "vercel";
        break;
      case Fault::unknown:
        body["state"] = "not-a-state";
        break;
      case Fault::wrong_grant:
        body["code"] = "guessed";
        break;
    }
    // Counted before the post so a refused completion can be shown to add nothing.
    const auto before = w.installations(w.owner).size();
    auto r = w.svc.post("/chat/apps/" + piece + "/complete", body, token);
    EXPECT_EQ(r.status, status) << r.body;
    // Every refusal tells the user to start again, leaves the owner's count unchanged and gives
    // the member nothing.
    if (status != 200) {
      EXPECT_NE(r.json.value("error", "").find("Start the connection again"), std::string::npos)
          << r.body;
      EXPECT_EQ(w.installations(w.owner).size(), before);
      EXPECT_TRUE(w.installations(w.member).empty());
    }
  }
}

// Each of the five wrong codes answers 400; afterwards the correct code answers 410 like an
// expired state, so the guesses end the state and nothing connects.
TEST(Apps, GuessingTheGrantEndsTheState) {
  Workspace w;
  const auto state = w.start(w.owner, "vercel");
  const auto page = w.decide("vercel", state, "approve");
  auto good = Workspace::completion("vercel", state, return_of(page.header("location")));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(w.svc
                  .post("/chat/apps/vercel/complete", {{"state", state}, {"code", "guess"}},
                        w.owner.token)
                  .status,
              400);
  EXPECT_EQ(w.svc.post("/chat/apps/vercel/complete", good, w.owner.token).status, 410);
  EXPECT_TRUE(w.installations(w.owner).empty());
}

TEST(Apps, ConsentingForTheSameAccountAgainKeepsTheConnectionAndItsRoutes) {
  Workspace w;
  const auto first = w.connect(w.owner, "github");
  // A route is saved first so the re-consent can be shown to keep it.
  auto saved = w.svc.post("/chat/apps/github/subscriptions",
                          {{"installationId", first["id"]},
                           {"channelId", w.general},
                           {"repositoryIds", {"101"}},
                           {"events", {"push"}}},
                          w.owner.token);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const auto state = w.start(w.owner, "github");
  // Approving the same account again makes GitHub's return say setup_action=update.
  const auto again = return_of(w.decide("github", state, "approve").header("location"));
  EXPECT_EQ(again.value("setup_action"), "update");
  auto r = w.svc.post("/chat/apps/github/complete", Workspace::completion("github", state, again),
                      w.owner.token);
  ASSERT_EQ(r.status, 200);
  // The completion returns the same installation id with its one subscription still in place.
  EXPECT_EQ(r.json["id"], first["id"]);
  EXPECT_EQ(r.json["subscriptions"].size(), 1U);
  // Another sample account is another connection.
  EXPECT_NE(w.connect(w.owner, "github", "standin-b")["id"], first["id"]);
  EXPECT_EQ(w.installations(w.owner).size(), 2U);
}

// A re-save that leaves Trello's list ids or Vercel's target out keeps them;
// both come back with every subscription.
TEST(Apps, RoutesReturnAndKeepListIdsAndTarget) {
  // Trello's boards come from the installation's boards listing; the test takes the first board
  // and its first and third lists, and uses the second list later.
  Workspace w;
  const auto trello = w.connect(w.owner, "trello");
  const auto boards =
      w.svc.get("/chat/apps/trello/installations/" + trello["id"].get<std::string>() + "/boards",
                w.owner.token);
  ASSERT_EQ(boards.status, 200) << boards.body;
  const auto board = boards.json["boards"][0];
  const std::string todo = board["lists"][0]["id"], done = board["lists"][2]["id"];
  json body{{"installationId", trello["id"]},
            {"channelId", w.general},
            {"boardId", board["id"]},
            {"listIds", {todo, done}},
            {"events", {"card_created"}}};
  auto r = w.svc.post("/chat/apps/trello/subscriptions", body, w.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  // The save returns the subscriptions; routeId names the route, and passing it back makes later
  // saves update that route.
  const auto sub = r.json["subscriptions"][0];
  EXPECT_EQ(sub["listIds"], json({todo, done}));
  const std::string route = sub["routeId"];

  // change is merged over the base body, and lists is the listIds the reply should then show.
  struct Step {
    json change;
    json lists;
  };
  const std::vector<Step> trello_steps = {
      {{{"events", {"card_moved"}}}, json({todo, done})},  // listIds left out: kept
      {{{"listIds", json::array({todo})}}, json({todo})},  // changed
      {{{"listIds", json::array()}}, json::array()},       // all lists
      {{{"listIds", {todo, board["lists"][1]["id"], done}}},
       json::array()},  // every list ticked = all
  };
  for (const auto& step : trello_steps) {
    // The base body carries routeId, so every save updates the same route.
    json again{{"installationId", trello["id"]},
               {"channelId", w.general},
               {"boardId", board["id"]},
               {"routeId", route},
               {"events", {"card_created"}}};
    // Keys in change overwrite the base, for example events becoming card_moved in the first step.
    for (auto& [k, v] : step.change.items()) again[k] = v;
    auto saved = w.svc.post("/chat/apps/trello/subscriptions", again, w.owner.token);
    ASSERT_EQ(saved.status, 200) << saved.body;
    ASSERT_EQ(saved.json["subscriptions"].size(), 1U);
    EXPECT_EQ(saved.json["subscriptions"][0]["listIds"], step.lists) << step.change;
    // Same route and same subscription id: the save changed the subscription in place and did not
    // make a new one.
    EXPECT_EQ(saved.json["subscriptions"][0]["routeId"], route);
    EXPECT_EQ(saved.json["subscriptions"][0]["id"], sub["id"]);
    // And so does a fresh list.
    EXPECT_EQ(w.installations(w.owner)[0]["subscriptions"][0]["listIds"], step.lists);
  }

  // Two Vercel projects with target preview give two subscriptions, each with the target.
  const auto vercel = w.connect(w.owner, "vercel");
  json vbody{{"installationId", vercel["id"]},
             {"channelId", w.general},
             {"projectIds", {"prj_standin_a_web", "prj_standin_a_docs"}},
             {"events", {"deployment.ready"}},
             {"target", "preview"}};
  r = w.svc.post("/chat/apps/vercel/subscriptions", vbody, w.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  for (const auto& s : r.json["subscriptions"]) EXPECT_EQ(s["target"], "preview");
  // The re-save names the route, drops target and narrows to the docs project; the single
  // remaining subscription keeps target preview.
  vbody["routeId"] = r.json["subscriptions"][0]["routeId"];
  vbody.erase("target");
  vbody["projectIds"] = {"prj_standin_a_docs"};
  r = w.svc.post("/chat/apps/vercel/subscriptions", vbody, w.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.json["subscriptions"].size(), 1U);
  EXPECT_EQ(r.json["subscriptions"][0]["target"], "preview");
  EXPECT_EQ(r.json["subscriptions"][0]["externalResourceId"], "prj_standin_a_docs");
  // An explicit target replaces the kept one.
  vbody["target"] = "production";
  r = w.svc.post("/chat/apps/vercel/subscriptions", vbody, w.owner.token);
  EXPECT_EQ(r.json["subscriptions"][0]["target"], "production");
}

TEST(Apps, SaveRefusesWhatTheConnectionCannotRoute) {
  Workspace w;
  const auto drive = w.connect(w.owner, "google-drive");
  const auto github = w.connect(w.owner, "github");
  // The resource keys come from the Drive connection's own listing, and the test expects six of
  // them.
  std::vector<std::string> six;
  const auto listed = w.svc.get(
      "/chat/apps/google-drive/installations/" + drive["id"].get<std::string>() + "/resources",
      w.owner.token);
  for (const auto& r : listed.json["resources"]) six.push_back(r["resourceKey"]);
  ASSERT_EQ(six.size(), 6U);
  const std::vector<std::string> five(six.begin(), six.begin() + 5);
  struct Case {
    std::string piece;
    json body;
    int status;
  };
  // Five of the listed keys save while all six are refused. A folder id instead of a key, a
  // repository id the connection lacks, no events or an unknown event give 400. An unknown
  // routeId, or a GitHub installation under Vercel, gives 404.
  const std::vector<Case> cases = {
      {"google-drive",
       {{"installationId", drive["id"]},
        {"resourceKeys", five},
        {"events", {"google.workspace.drive.file.v3.added"}}},
       200},
      {"google-drive",
       {{"installationId", drive["id"]},
        {"resourceKeys", six},
        {"events", {"google.workspace.drive.file.v3.added"}}},
       400},
      {"google-drive",
       {{"installationId", drive["id"]},
        {"resourceKeys", {"drive-folder-a1"}},
        {"events", {"google.workspace.drive.file.v3.added"}}},
       400},  // an id, not a key
      {"github",
       {{"installationId", github["id"]}, {"repositoryIds", {101}}, {"events", {"push"}}},
       200},
      {"github",
       {{"installationId", github["id"]}, {"repositoryIds", {"999"}}, {"events", {"push"}}},
       400},
      {"github",
       {{"installationId", github["id"]}, {"repositoryIds", {"101"}}, {"events", json::array()}},
       400},
      {"github",
       {{"installationId", github["id"]}, {"repositoryIds", {"101"}}, {"events", {"deploy"}}},
       400},
      {"github",
       {{"installationId", github["id"]},
        {"repositoryIds", {"101"}},
        {"events", {"push"}},
        {"routeId", "nope"}},
       404},
      {"vercel",
       {{"installationId", github["id"]},
        {"projectIds", {"101"}},
        {"events", {"deployment.ready"}}},
       404},
  };
  for (const auto& c : cases) {
    auto body = c.body;
    // Every case targets general, so the channel is never what gets refused.
    body["channelId"] = w.general;
    auto r = w.svc.post("/chat/apps/" + c.piece + "/subscriptions", body, w.owner.token);
    EXPECT_EQ(r.status, c.status) << body << " " << r.body;
  }
  // Somebody else's connection is not theirs to route.
  EXPECT_EQ(w.svc
                .post("/chat/apps/github/subscriptions",
                      {{"installationId", github["id"]},
                       {"channelId", w.general},
                       {"repositoryIds", {"101"}},
                       {"events", {"push"}}},
                      w.member.token)
                .status,
            404);
}

TEST(Apps, RouteToAChannelTheUserCannotPostInIsRefused) {
  Workspace w;
  // The connection belongs to the member, so only the channel can make a save fail.
  const auto github = w.connect(w.member, "github");
  const auto owners_private = w.channel(w.owner, "secret-plans", false);
  const auto deleted = w.channel(w.member, "old-stuff");
  // Any 2xx counts as deleted.
  ASSERT_EQ(
      w.svc.request("DELETE", "/chat/channels/" + deleted, std::nullopt, w.member.token).status /
          100,
      2);
  // A direct conversation between member and owner; the cases expect its id under channel.id and
  // refuse it like the others.
  auto dm = w.svc.post("/chat/dms", {{"otherUserId", w.owner.user_id}}, w.member.token);
  ASSERT_EQ(dm.status / 100, 2) << dm.body;
  // A channel of another workspace of the owner's, where the member is no member.
  auto second = w.svc.post("/organizations", {{"orgName", "Elsewhere"}}, w.owner.token);
  ASSERT_EQ(second.status, 201) << second.body;
  // A copy of the owner's account with the second workspace's token, so general_channel finds that
  // workspace's general.
  Account owner_elsewhere = w.owner;
  owner_elsewhere.token = second.json["token"];
  const auto elsewhere = w.svc.general_channel(owner_elsewhere);
  ASSERT_FALSE(elsewhere.empty());
  // Only general is accepted; the owner's private channel, a deleted channel, the direct
  // conversation, another workspace's general and an id that names nothing all give 403 with the
  // same message.
  const std::vector<std::pair<std::string, int>> cases = {
      {w.general, 200}, {owners_private, 403},
      {deleted, 403},   {dm.json["channel"]["id"].get<std::string>(), 403},
      {elsewhere, 403}, {"no-such-channel", 403},
  };
  for (const auto& [channel, status] : cases) {
    auto r = w.svc.post("/chat/apps/github/subscriptions",
                        {{"installationId", github["id"]},
                         {"channelId", channel},
                         {"repositoryIds", {"101"}},
                         {"events", {"push"}}},
                        w.member.token);
    EXPECT_EQ(r.status, status) << channel << " " << r.body;
    if (status == 403) {
      EXPECT_EQ(r.json.value("error", ""), "You cannot post in this channel");
    }
  }
  // Only the accepted save added a route, so the member's connection holds one subscription.
  EXPECT_EQ(w.installations(w.member)[0]["subscriptions"].size(), 1U);
}

TEST(Apps, RemovingAConnectionRemovesItsRoutes) {
  Workspace w;
  const auto github = w.connect(w.owner, "github");
  const auto other = w.channel(w.owner, "deploys");
  // Two repositories into two channels, so the removal must clear several rows.
  for (const auto& channel : {w.general, other}) {
    ASSERT_EQ(w.svc
                  .post("/chat/apps/github/subscriptions",
                        {{"installationId", github["id"]},
                         {"channelId", channel},
                         {"repositoryIds", {"101", "102"}},
                         {"events", {"push"}}},
                        w.owner.token)
                  .status,
              200);
  }
  const std::string id = github["id"];
  // The member may see the owner's connection but is refused removal with 403.
  EXPECT_EQ(w.svc.request("DELETE", "/chat/apps/installations/" + id, std::nullopt, w.member.token)
                .status,
            403);
  EXPECT_EQ(
      w.svc.request("DELETE", "/chat/apps/installations/" + id, std::nullopt, w.owner.token).status,
      204);
  // Once the owner removes it, neither account lists it.
  EXPECT_TRUE(w.installations(w.owner).empty());
  EXPECT_TRUE(w.installations(w.member).empty());
  {
    // The guard is held while counting, and the count reads the table directly, so it shows the
    // route rows are gone and not only hidden from the listing.
    auto guard = w.svc.state().db.lock();
    auto row = w.svc.state().db.query("SELECT COUNT(*) FROM app_subscriptions");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.integer(0), 0);
  }
  // A second removal and an event for the removed installation both answer 404.
  EXPECT_EQ(
      w.svc.request("DELETE", "/chat/apps/installations/" + id, std::nullopt, w.owner.token).status,
      404);
  EXPECT_EQ(
      w.svc
          .post("/dev/apps/github/events",
                {{"installationId", id}, {"resourceId", "101"}, {"event", "push"}}, w.owner.token)
          .status,
      404);
}

TEST(Apps, DeletingRoutesAndSubscriptions) {
  Workspace w;
  const auto github = w.connect(w.owner, "github");
  auto saved = w.svc.post("/chat/apps/github/subscriptions",
                          {{"installationId", github["id"]},
                           {"channelId", w.general},
                           {"repositoryIds", {"101", "102"}},
                           {"events", {"push"}}},
                          w.owner.token);
  ASSERT_EQ(saved.status, 200);
  const std::string route = saved.json["subscriptions"][0]["routeId"];
  // Two repositories under one route give two subscriptions sharing the same routeId.
  const std::string first = saved.json["subscriptions"][0]["id"];
  // The member, or the right id under Vercel's path, gets 404; only the owner under GitHub's path
  // deletes.
  EXPECT_EQ(w.svc
                .request("DELETE", "/chat/apps/github/subscriptions/" + first, std::nullopt,
                         w.member.token)
                .status,
            404);
  EXPECT_EQ(w.svc
                .request("DELETE", "/chat/apps/vercel/subscriptions/" + first, std::nullopt,
                         w.owner.token)
                .status,
            404);
  EXPECT_EQ(w.svc
                .request("DELETE", "/chat/apps/github/subscriptions/" + first, std::nullopt,
                         w.owner.token)
                .status,
            204);
  // Deleting one subscription leaves the route's other one.
  EXPECT_EQ(w.installations(w.owner)[0]["subscriptions"].size(), 1U);
  EXPECT_EQ(
      w.svc.request("DELETE", "/chat/apps/github/routes/" + route, std::nullopt, w.member.token)
          .status,
      404);
  // Deleting the route removes what is left, and a second delete answers 404.
  EXPECT_EQ(
      w.svc.request("DELETE", "/chat/apps/github/routes/" + route, std::nullopt, w.owner.token)
          .status,
      204);
  EXPECT_TRUE(w.installations(w.owner)[0]["subscriptions"].empty());
  EXPECT_EQ(
      w.svc.request("DELETE", "/chat/apps/github/routes/" + route, std::nullopt, w.owner.token)
          .status,
      404);
}

// Another member's connection shows read-only, with only the routes into
// channels the viewer belongs to.
TEST(Apps, OthersConnectionsShowOnlyTheirRoutesIntoMyChannels) {
  Workspace w;
  const auto github = w.connect(w.owner, "github");
  // A private channel the owner creates without the member.
  const auto hidden = w.channel(w.owner, "owners-only", false);
  for (const auto& channel : {w.general, hidden})
    ASSERT_EQ(w.svc
                  .post("/chat/apps/github/subscriptions",
                        {{"installationId", github["id"]},
                         {"channelId", channel},
                         {"repositoryIds", {"101"}},
                         {"events", {"push"}}},
                        w.owner.token)
                  .status,
              200);
  const auto seen = w.installations(w.member);
  ASSERT_EQ(seen.size(), 1U);
  // The member sees the connection without management rights, and only the route into general,
  // itself not manageable by them.
  EXPECT_FALSE(seen[0]["canManage"].get<bool>());
  ASSERT_EQ(seen[0]["subscriptions"].size(), 1U);
  EXPECT_EQ(seen[0]["subscriptions"][0]["channelId"], w.general);
  EXPECT_FALSE(seen[0]["subscriptions"][0]["canManage"].get<bool>());
  // The owner still sees both routes.
  EXPECT_EQ(w.installations(w.owner)[0]["subscriptions"].size(), 2U);
  // Listing the connection's repositories is answered with 404 for a member who does not own it.
  EXPECT_EQ(w.svc
                .get("/chat/apps/github/installations/" + github["id"].get<std::string>() +
                         "/repositories",
                     w.member.token)
                .status,
            404);
}

// An injected provider event reaches every routed channel once, live, as an
// app message; routes filter by event, Trello list and Vercel target.
TEST(Apps, ProviderEventsPostAppMessagesIntoRoutedChannels) {
  Workspace w;
  const auto deploys = w.channel(w.owner, "deploys");
  const auto quiet = w.channel(w.owner, "quiet");
  const auto github = w.connect(w.owner, "github");
  // Saves a route and expects 200; an EXPECT failure lets the rest of the test run.
  const auto route = [&](const std::string& piece, json body) {
    auto r = w.svc.post("/chat/apps/" + piece + "/subscriptions", body, w.owner.token);
    EXPECT_EQ(r.status, 200) << r.body;
  };
  // General takes push and issues on 101, and deploys takes push on 101 and 102.
  route("github", {{"installationId", github["id"]},
                   {"channelId", w.general},
                   {"repositoryIds", {"101"}},
                   {"events", {"push", "issues"}}});
  route("github", {{"installationId", github["id"]},
                   {"channelId", deploys},
                   {"repositoryIds", {"101", "102"}},
                   {"events", {"push"}}});
  // A second route into deploys covering push on 101 again, and quiet taking only issues.
  route("github", {{"installationId", github["id"]},
                   {"channelId", deploys},
                   {"repositoryIds", {"101"}},
                   {"events", {"push"}}});
  route("github", {{"installationId", github["id"]},
                   {"channelId", quiet},
                   {"repositoryIds", {"101"}},
                   {"events", {"issues"}}});

  // The socket is authenticated as the member before the event is posted, so the live frames can
  // be read.
  SocketClient socket(w.svc.port());
  ASSERT_TRUE(socket.authenticate(w.member.token));
  // The title holds markup to check how it is shown in the message text.
  auto r = w.svc.post("/dev/apps/github/events",
                      {{"installationId", github["id"]},
                       {"resourceId", 101},
                       {"event", "push"},
                       {"title", "<script>alert(1)</script> fix"}},
                      w.member.token);
  ASSERT_EQ(r.status, 200) << r.body;
  std::set<std::string> reached;
  for (const auto& d : r.json["delivered"]) reached.insert(d["channelId"].get<std::string>());
  EXPECT_EQ(reached, (std::set<std::string>{w.general, deploys}));
  // A push to 101 matches general and both deploys routes yet yields two deliveries to two
  // distinct channels, so deploys is posted to once; quiet only listens for issues.
  EXPECT_EQ(r.json["delivered"].size(), 2U);

  // The member of #general (also in the public #deploys) sees them live.
  std::set<std::string> live;
  // Each frame is an app message: marked as a bot, named GitHub and sent as user app-github. The
  // text names the push and the repository, with the title's angle brackets turned into entities.
  for (int i = 0; i < 2; ++i) {
    auto frame = socket.wait_for("message");
    ASSERT_TRUE(frame.has_value());
    const auto& m = (*frame)["message"];
    EXPECT_TRUE(m["is_bot"].get<bool>());
    EXPECT_EQ(m["bot_name"], "GitHub");
    EXPECT_EQ(m["user_id"], "app-github");
    const std::string text = m["text"];
    EXPECT_NE(text.find("Push"), std::string::npos);
    EXPECT_NE(text.find("standin-a/web"), std::string::npos);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_NE(text.find("&lt;script&gt;"), std::string::npos);
    live.insert((*frame)["channelId"].get<std::string>());
  }
  // The live frames came from the same channels the reply reported as delivered.
  EXPECT_EQ(live, reached);
  // Read again later, the message is still the app's, and unread for its readers.
  auto page = w.svc.get("/chat/channels/" + w.general + "/bootstrap", w.member.token);
  ASSERT_EQ(page.status, 200) << page.body;
  // The last message in general's bootstrap is still the app's message.
  EXPECT_TRUE(page.json["messages"].back()["is_bot"].get<bool>());
  EXPECT_EQ(page.json["messages"].back()["bot_name"], "GitHub");

  // Another repository or an event nobody listens to reaches nobody.
  for (const auto& [resource, event] :
       std::vector<std::pair<std::string, std::string>>{{"103", "push"}, {"101", "pull_request"}}) {
    auto none =
        w.svc.post("/dev/apps/github/events",
                   {{"installationId", github["id"]}, {"resourceId", resource}, {"event", event}},
                   w.owner.token);
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.json["delivered"].empty()) << resource << " " << event;
  }
  EXPECT_EQ(
      w.svc
          .post("/dev/apps/github/events",
                {{"installationId", github["id"]}, {"resourceId", "101"}, {"event", "deploy"}},
                w.owner.token)
          .status,
      400);

  // Trello lists and Vercel targets narrow a route.
  const auto trello = w.connect(w.owner, "trello");
  const auto board =
      w.svc
          .get("/chat/apps/trello/installations/" + trello["id"].get<std::string>() + "/boards",
               w.owner.token)
          .json["boards"][0];
  // The Trello route takes only the board's first list; the Vercel route takes only the production
  // target.
  route("trello", {{"installationId", trello["id"]},
                   {"channelId", w.general},
                   {"boardId", board["id"]},
                   {"listIds", {board["lists"][0]["id"]}},
                   {"events", {"card_created"}}});
  const auto vercel = w.connect(w.owner, "vercel");
  route("vercel", {{"installationId", vercel["id"]},
                   {"channelId", w.general},
                   {"projectIds", {"prj_standin_a_web"}},
                   {"events", {"deployment.ready"}},
                   {"target", "production"}});
  struct Filter {
    std::string piece;
    json event;
    std::size_t delivered;
  };
  // The same event on a routed and an unrouted list, and the same deployment with the routed and
  // an unrouted target: one delivery and none.
  const std::vector<Filter> filters = {
      {"trello",
       {{"installationId", trello["id"]},
        {"resourceId", board["id"]},
        {"event", "card_created"},
        {"listId", board["lists"][0]["id"]}},
       1},
      {"trello",
       {{"installationId", trello["id"]},
        {"resourceId", board["id"]},
        {"event", "card_created"},
        {"listId", board["lists"][1]["id"]}},
       0},
      {"vercel",
       {{"installationId", vercel["id"]},
        {"resourceId", "prj_standin_a_web"},
        {"event", "deployment.ready"},
        {"target", "production"}},
       1},
      {"vercel",
       {{"installationId", vercel["id"]},
        {"resourceId", "prj_standin_a_web"},
        {"event", "deployment.ready"},
        {"target", "preview"}},
       0},
  };
  // Each event is posted through the provider's development events page, and the number of
  // deliveries is compared.
  for (const auto& f : filters) {
    auto d = w.svc.post("/dev/apps/" + f.piece + "/events", f.event, w.owner.token);
    ASSERT_EQ(d.status, 200) << d.body;
    EXPECT_EQ(d.json["delivered"].size(), f.delivered) << f.event;
  }
}

}  // namespace
