// Small units: the router's matching and errors, query parsing, tokens.
#include <gtest/gtest.h>

#include "auth/crypto.hpp"
#include "http/router.hpp"

using namespace orbisk;

TEST(Router, MatchesPatternsAndDecodesParameters) {
  http::Router r;
  r.get("/orgs/{orgId}/members", [](http::Request& q) {
    return http::Response::ok({{"org", q.param("orgId")}});
  });
  r.post("/boom", [](http::Request&) -> http::Response { throw std::runtime_error("kaput"); });
  r.post("/typed", [](http::Request& q) {
    return http::Response::ok({{"n", q.json().at("n").get<int>()}});
  });
  std::string route;
  http::Request q{"GET", "/orgs/a%20b/members", {}, {}, {}, {}};
  auto res = r.dispatch(q, route);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(route, "/orgs/{orgId}/members");
  EXPECT_EQ(nlohmann::json::parse(res.body)["org"], "a b");
  http::Request slash{"GET", "/orgs/a%2Fb/members", {}, {}, {}, {}};
  EXPECT_EQ(nlohmann::json::parse(r.dispatch(slash, route).body)["org"], "a/b");
  http::Request boom{"POST", "/boom", {}, {}, {}, {}};
  auto internal = r.dispatch(boom, route);
  EXPECT_EQ(internal.status, 500);
  EXPECT_EQ(nlohmann::json::parse(internal.body)["error"], "Internal server error");
  http::Request typed{
      "POST", "/typed", {}, {{"content-type", "application/json"}}, R"({"n":"text"})", {}};
  EXPECT_EQ(r.dispatch(typed, route).status, 400);
}

TEST(Query, ParsesAndDecodes) {
  auto q = http::parse_query("a=1&b=x%20y&c=&d&e=a+b");
  EXPECT_EQ(q["a"], "1");
  EXPECT_EQ(q["b"], "x y");
  EXPECT_EQ(q["c"], "");
  EXPECT_EQ(q["d"], "");
  EXPECT_EQ(q["e"], "a b");
  EXPECT_EQ(http::percent_decode("50%", false), "50%");
  EXPECT_EQ(http::percent_decode("%zz%41", false), "%zzA");
}

TEST(Tokens, SignVerifyAndRefuseChanges) {
  auth::init_crypto();
  auth::Secret secret{};
  secret.fill(7);
  auth::Claims c{"user-1", "org-1", 100, 200, "jti-1"};
  const auto token = auth::sign_token(c, secret);
  auto back = auth::verify_token(token, secret);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sub, "user-1");
  EXPECT_EQ(back->org_id, "org-1");
  EXPECT_EQ(back->exp, 200);
  auth::Secret other = secret;
  other[0] = 8;
  EXPECT_FALSE(auth::verify_token(token, other));
  auto flipped = token;
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(auth::verify_token(flipped, secret));
  EXPECT_FALSE(auth::verify_token(token + ".x", secret));
}

TEST(Passwords, Argon2idHashesVerify) {
  auth::init_crypto();
  auth::set_fast_hashing(true);
  const auto hash = auth::hash_password("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0U);
  EXPECT_TRUE(auth::verify_password(hash, "correct horse"));
  EXPECT_FALSE(auth::verify_password(hash, "wrong horse"));
}
