// Billing at the HTTP level: the plan list, the access verdict in both
// billing modes, checkout through the hosted payment page (pay, cancel,
// replays and forged sessions) and the addresses checkout may return to.
#include <gtest/gtest.h>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

const std::string kReturn = "http://127.0.0.1:8788/payment-verification";

TestService::Options required_billing() {
  TestService::Options o;
  o.billing = BillingMode::required;
  return o;
}

std::string session_of(const Reply& checkout) { return checkout.json.value("sessionId", ""); }

Reply checkout(TestService& svc, const Account& a, const std::string& plan,
               const std::string& return_url = kReturn) {
  return svc.post("/billing/checkout", {{"planId", plan}, {"returnUrl", return_url}}, a.token);
}

std::string status(TestService& svc, const Account& a, const std::string& session = "") {
  auto r = svc.get("/billing/status" + (session.empty() ? "" : "?sessionId=" + session), a.token);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json.value("subscriptionStatus", "");
}

}  // namespace

TEST(Billing, PlansAreServiceDataWithPricesInCents) {
  TestService svc;
  auto r = svc.get("/api/billing/plans");
  ASSERT_EQ(r.status, 200);
  const auto& plans = r.json["plans"];
  ASSERT_EQ(plans.size(), 3U);
  int free = 0;
  for (const auto& p : plans) {
    EXPECT_TRUE(p["price"].is_number_integer()) << p;
    EXPECT_EQ(p["currency"], "USD");
    free += p["isFree"].get<bool>() ? 1 : 0;
    EXPECT_EQ(p["isFree"].get<bool>(), p["price"] == 0) << p;
  }
  EXPECT_EQ(free, 1);
  EXPECT_EQ(plans[1]["price"], 1200);
  EXPECT_EQ(plans[1]["originalPrice"], 1500);
}

TEST(Billing, OpenBillingLetsEveryWorkspaceIn) {
  TestService svc;
  auto a = svc.signup("open@example.test", "Open Co");
  auto r = svc.get("/billing/access", a.token);
  EXPECT_EQ(r.json["allowed"], true);
  EXPECT_EQ(r.json["requiresPlanSelection"], false);
}

TEST(Billing, PayingOnTheCheckoutPageActivatesOnceAndReturnsToTheApp) {
  TestService svc(required_billing());
  auto a = svc.signup("pay@example.test", "Pay Co");
  auto gate = svc.get("/billing/access", a.token);
  EXPECT_EQ(gate.json["requiresPlanSelection"], true);
  EXPECT_EQ(gate.json["allowed"], true) << "an owner may choose the plan";

  auto c = checkout(svc, a, "team");
  ASSERT_EQ(c.status, 200) << c.body;
  EXPECT_EQ(c.json["isFree"], false);
  const auto id = session_of(c);
  ASSERT_GE(id.size(), 24U);
  const std::string url = c.json["checkoutUrl"];
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  EXPECT_TRUE(url.ends_with("/checkout/" + id)) << url;
  EXPECT_EQ(status(svc, a, id), "pending");

  auto page = svc.get("/checkout/" + id);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Team plan"), std::string::npos);
  EXPECT_NE(page.body.find("$12"), std::string::npos);
  EXPECT_NE(page.body.find(">Pay<"), std::string::npos);
  EXPECT_NE(page.body.find(">Cancel<"), std::string::npos);

  auto paid = svc.request("POST", "/checkout/" + id + "/pay");
  ASSERT_EQ(paid.status, 303);
  EXPECT_EQ(paid.header("location"), kReturn + "?session_id=" + id);
  EXPECT_EQ(status(svc, a, id), "active");
  EXPECT_EQ(status(svc, a), "active");
  auto open = svc.get("/billing/access", a.token);
  EXPECT_EQ(open.json["allowed"], true);
  EXPECT_EQ(open.json["requiresPlanSelection"], false);

  // A replayed payment and a late cancel change nothing.
  EXPECT_EQ(svc.request("POST", "/checkout/" + id + "/pay").status, 303);
  EXPECT_EQ(svc.request("POST", "/checkout/" + id + "/cancel").status, 303);
  EXPECT_EQ(status(svc, a, id), "active");
}

TEST(Billing, CancellingLeavesTheWorkspaceGatedAndTheSessionUnpayable) {
  TestService svc(required_billing());
  auto a = svc.signup("cancel@example.test", "Cancel Co");
  const auto id = session_of(checkout(svc, a, "business"));
  auto cancelled = svc.request("POST", "/checkout/" + id + "/cancel");
  ASSERT_EQ(cancelled.status, 303);
  EXPECT_EQ(cancelled.header("location"), kReturn + "?session_id=" + id);
  EXPECT_EQ(status(svc, a, id), "payment_cancelled");
  EXPECT_EQ(svc.request("POST", "/checkout/" + id + "/pay").status, 409);
  EXPECT_EQ(status(svc, a), "none");
  EXPECT_EQ(svc.get("/billing/access", a.token).json["requiresPlanSelection"], true);
}

TEST(Billing, FreePlanEntersAtOnce) {
  TestService svc(required_billing());
  auto a = svc.signup("free@example.test", "Free Co");
  auto c = checkout(svc, a, "free");
  ASSERT_EQ(c.status, 200) << c.body;
  EXPECT_EQ(c.json["isFree"], true);
  EXPECT_EQ(c.json["sessionId"], "");
  EXPECT_EQ(svc.get("/billing/access", a.token).json["requiresPlanSelection"], false);
}

TEST(Billing, ForgedAndForeignSessionsActivateNothing) {
  TestService svc(required_billing());
  auto a = svc.signup("a@example.test", "A Co");
  auto b = svc.signup("b@example.test", "B Co");
  const auto id = session_of(checkout(svc, a, "team"));
  for (const auto* forged : {"cks_forged", "nonsense", "%27%20OR%201%3D1--"}) {
    EXPECT_EQ(svc.request("POST", std::string("/checkout/") + forged + "/pay").status, 404);
    EXPECT_EQ(svc.get(std::string("/checkout/") + forged).status, 404);
  }
  EXPECT_EQ(svc.get("/billing/status?sessionId=" + id, b.token).status, 404);
  EXPECT_EQ(svc.get("/billing/status?sessionId=cks_forged", a.token).status, 404);
  EXPECT_EQ(status(svc, a), "none");
  EXPECT_EQ(status(svc, b), "none");
}

TEST(Billing, CheckoutRefusesBadInput) {
  TestService svc(required_billing());
  auto a = svc.signup("bad@example.test", "Bad Co");
  struct Case {
    const char* plan;
    const char* return_url;
    int status;
  };
  const Case cases[] = {
      {"platinum", kReturn.c_str(), 400},
      {"", kReturn.c_str(), 400},
      {"team", "https://evil.example/payment-verification", 400},
      {"team", "http://evil.example/payment-verification", 400},
      {"team", "http://127.0.0.1:8788@evil.example/payment-verification", 400},
      {"team", "http://user@127.0.0.1:8788/payment-verification", 400},
      {"team", "javascript:alert(1)//127.0.0.1:8788/", 400},
      {"team", "//evil.example/payment-verification", 400},
      {"team", "/payment-verification", 400},
      {"team", "", 400},
      {"team", "orbisk://localhost/payment-verification", 200},
      {"team", "http://localhost:8788/payment-verification", 200},
  };
  for (const auto& c : cases) {
    auto r = checkout(svc, a, c.plan, c.return_url);
    EXPECT_EQ(r.status, c.status) << c.plan << " " << c.return_url << ": " << r.body;
  }
  EXPECT_EQ(svc.post("/billing/checkout", {{"planId", "team"}, {"returnUrl", kReturn}}).status,
            401);
  EXPECT_EQ(status(svc, a), "none");
}

TEST(Billing, MembersWaitForAnOwnerToChoose) {
  TestService svc(required_billing());
  auto owner = svc.signup("owner@example.test", "Team Co");
  ASSERT_EQ(svc.post("/invitations/send", {{"orgId", owner.org_id}, {"emails", {"m@example.test"}}},
                     owner.token)
                .status,
            200);
  std::string invite;
  for (const auto& m : svc.outbox())
    if (m["kind"] == "invitation") invite = m["data"]["token"];
  auto member = svc.signup("m@example.test", "", invite);
  ASSERT_EQ(member.org_id, owner.org_id);
  auto gate = svc.get("/billing/access", member.token);
  EXPECT_EQ(gate.json["allowed"], false);
  EXPECT_EQ(gate.json["requiresPlanSelection"], true);
  EXPECT_EQ(checkout(svc, member, "free").status, 403);
  EXPECT_EQ(status(svc, owner), "none");
}

TEST(Billing, CheckoutPageEscapesTheWorkspaceName) {
  TestService svc(required_billing());
  auto a = svc.signup("x@example.test", "<script>alert(1)</script>");
  const auto id = session_of(checkout(svc, a, "team"));
  auto page = svc.get("/checkout/" + id);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);
}

// Every page the service shows in a browser (the hosted checkout, the development consent
// pages) runs no script, loads nothing from outside, cannot be framed and is never cached.
TEST(ServicePages, AreNeitherScriptedNorFramedNorCached) {
  TestService svc(required_billing());
  auto a = svc.signup("pages@example.test", "Pages Co");
  const auto id = session_of(checkout(svc, a, "team"));
  const struct {
    std::string path;
    int status;
    std::string title;
  } cases[] = {
      {"/checkout/" + id, 200, "<title>Checkout · Team</title>"},
      {"/checkout/no-such-session", 404, "<title>Checkout not found</title>"},
      {"/dev/apps/no-such-app/consent?state=x", 404, "<title>Not found</title>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto page = svc.get(c.path);
    EXPECT_EQ(page.status, c.status);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("content-security-policy"),
              "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    EXPECT_EQ(page.header("x-frame-options"), "DENY");
    EXPECT_EQ(page.header("cache-control"), "no-store");
    EXPECT_EQ(page.header("referrer-policy"), "same-origin");
    EXPECT_TRUE(page.body.starts_with("<!doctype html>")) << page.body;
    EXPECT_NE(page.body.find(c.title), std::string::npos) << page.body;
    EXPECT_TRUE(page.body.ends_with("</main></body></html>")) << page.body;
  }
}

TEST(Billing, ThePaymentPageAddressIsThePublicAddress) {
  auto options = required_billing();
  options.configure = [](Config& c) { c.public_url = "https://chat.example.test"; };
  TestService svc(options);
  auto a = svc.signup("host@example.test", "Host Co");
  auto c = checkout(svc, a, "team");
  ASSERT_EQ(c.status, 200) << c.body;
  EXPECT_EQ(c.json["checkoutUrl"], "https://chat.example.test/checkout/" + session_of(c));
}
