/*
 * Checks two updater helpers. fill_endpoint puts the current version, target and arch into a URL
 * template, accepting each placeholder both as {{name}} and with its braces percent-encoded in
 * either hex case, replacing every occurrence and percent-encoding the values. is_allowed_url
 * accepts https in both modes and plain http only to a loopback host in development; anything else
 * is refused.
 */
#include <gtest/gtest.h>

#include "endpoint.hpp"

namespace orbisk::updater {
namespace {

struct FillCase {
  const char* url_template;
  const char* expected;
};

class EndpointFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(EndpointFill, ReplacesPlainAndEncodedPlaceholders) {
  // The expected outputs show the order of the fields: current_version, then target, then arch.
  Placeholders values{"0.1.86", "linux", "x86_64"};
  EXPECT_EQ(fill_endpoint(GetParam().url_template, values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EndpointFill,
    ::testing::Values(
        FillCase{"http://127.0.0.1:8787/api/desktop/update?current_version={{current_version}}"
                 "&target={{target}}",
                 "http://127.0.0.1:8787/api/desktop/update?current_version=0.1.86&target=linux"},
        FillCase{"https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/{{current_version}}",
                 "https://u.example/linux/x86_64/0.1.86"},
        FillCase{"https://u.example/{{arch}}-{{arch}}", "https://u.example/x86_64-x86_64"},
        FillCase{"https://u.example/static", "https://u.example/static"}));

// '+' and '/' become %2B and %2F, so the version cannot add a query separator or a path step.
TEST(EndpointFill, EncodesValuesSoTheyStayOneQueryValue) {
  Placeholders values{"1.0.0+build/7", "linux", "x86_64"};
  EXPECT_EQ(fill_endpoint("https://u.example/?v={{current_version}}", values),
            "https://u.example/?v=1.0.0%2Bbuild%2F7");
}

struct UrlCase {
  const char* url;
  bool allowed_in_development;
  bool allowed_in_release;
};

class UrlRule : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlRule, HttpsAlwaysPlainHttpOnlyToLoopbackInDevelopment) {
  // The second argument selects development (true) or release (false).
  EXPECT_EQ(is_allowed_url(GetParam().url, true), GetParam().allowed_in_development);
  EXPECT_EQ(is_allowed_url(GetParam().url, false), GetParam().allowed_in_release);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlRule,
    ::testing::Values(UrlCase{"https://updates.example.com/a.tar.gz", true, true},
                      UrlCase{"HTTPS://updates.example.com/a.tar.gz", true, true},
                      UrlCase{"http://127.0.0.1:8787/a.tar.gz", true, false},
                      UrlCase{"http://127.9.8.7/a.tar.gz", true, false},
                      UrlCase{"http://localhost:8787/a.tar.gz", true, false},
                      UrlCase{"http://[::1]:8787/a.tar.gz", true, false},
                      UrlCase{"http://updates.example.com/a.tar.gz", false, false},
                      UrlCase{"http://127.0.0.1.evil.example/a.tar.gz", false, false},
                      UrlCase{"http://128.0.0.1/a.tar.gz", false, false},
                      UrlCase{"ftp://127.0.0.1/a.tar.gz", false, false},
                      UrlCase{"file:///tmp/a.tar.gz", false, false},
                      UrlCase{"not a url", false, false}));

}  // namespace
}  // namespace orbisk::updater
