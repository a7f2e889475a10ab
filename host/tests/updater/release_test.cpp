/*
 * Table-driven checks of parse_release on update-feed bodies for linux-x86_64. Each case checks
 * which url and signature are picked when a platforms map, top-level fields or both are present,
 * or checks the exact message for a missing, mistyped or unparsable field. A separate test checks
 * that optional fields and unknown keys are kept.
 */
#include <gtest/gtest.h>

#include "release.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

struct ReleaseCase {
  const char* name;
  const char* body;
  const char* url_or_error;  // the chosen url, or the error message
  // Chooses how url_or_error is read: true means the body must throw with exactly that text.
  bool fails;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseRecord : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseRecord, PicksThePlatformEntryOrNamesWhatIsMissing) {
  const ReleaseCase& c = GetParam();
  if (c.fails) {
    try {
      parse_release(c.body, "linux-x86_64");
      // Reached only if parse_release returned; FAIL() records a fatal failure and leaves the
      // test.
      FAIL() << "expected a failure";
    } catch (const UpdaterError& error) {
      EXPECT_STREQ(error.what(), c.url_or_error);
    }
  } else {
    Release release = parse_release(c.body, "linux-x86_64");
    EXPECT_EQ(release.url, c.url_or_error);
    // Every passing body gives the chosen entry this same signature and version. In
    // platforms_win_over_top_level the top-level signature differs, so this line also proves that
    // the signature, not just the url, comes from the platform entry.
    EXPECT_EQ(release.signature, "c2ln");
    EXPECT_EQ(release.version_text, "0.1.87");
  }
}

// The generator at the end turns each case's name into its test name. The error cases run the
// bodies through the same "linux-x86_64" lookup as the passing ones.
INSTANTIATE_TEST_SUITE_P(
    Records, ReleaseRecord,
    ::testing::Values(
        ReleaseCase{"platforms",
                    R"({"version":"0.1.87","platforms":{
                       "darwin-x86_64":{"url":"https://u/mac","signature":"bWFj"},
                       "linux-x86_64":{"url":"https://u/linux","signature":"c2ln"}}})",
                    "https://u/linux", false},
        ReleaseCase{"top_level", R"({"version":"0.1.87","url":"https://u/any","signature":"c2ln"})",
                    "https://u/any", false},
        ReleaseCase{"platforms_win_over_top_level",
                    R"({"version":"0.1.87","url":"https://u/any","signature":"eA==",
                       "platforms":{"linux-x86_64":{"url":"https://u/linux","signature":"c2ln"}}})",
                    "https://u/linux", false},
        ReleaseCase{"missing_platform",
                    R"({"version":"0.1.87","platforms":{
                       "darwin-x86_64":{"url":"https://u/mac","signature":"c2ln"}}})",
                    "update response has no `platforms` entry for linux-x86_64", true},
        ReleaseCase{"missing_url_in_platform",
                    R"({"version":"0.1.87","platforms":{"linux-x86_64":{"signature":"c2ln"}}})",
                    "update response is missing `url` for linux-x86_64", true},
        ReleaseCase{"missing_signature", R"({"version":"0.1.87","url":"https://u/any"})",
                    "update response is missing `signature`", true},
        ReleaseCase{"missing_url", R"({"version":"0.1.87","signature":"c2ln"})",
                    "update response is missing `url`", true},
        ReleaseCase{"missing_version", R"({"url":"https://u/any","signature":"c2ln"})",
                    "update response is missing `version`", true},
        ReleaseCase{"invalid_version",
                    R"({"version":"latest","url":"https://u/any","signature":"c2ln"})",
                    "update response has an invalid version: latest", true},
        ReleaseCase{"not_json", "<html>oops</html>",
                    "failed to deserialize update response: not JSON", true},
        ReleaseCase{"wrong_type", R"({"version":87,"url":"https://u/any","signature":"c2ln"})",
                    "failed to deserialize update response: `version` is not a string", true}),
    [](const auto& info) { return std::string(info.param.name); });

// raw keeps the whole parsed answer, including keys the record does not model, such as "extra".
TEST(ReleaseRecord, KeepsNotesDateAndTheWholeAnswer) {
  Release release = parse_release(
      R"({"version":"0.1.87","notes":"Faster","pub_date":"2026-12-01T10:00:00Z",
          "url":"https://u/any","signature":"c2ln","extra":[1,2]})",
      "linux-x86_64");
  EXPECT_EQ(release.notes, "Faster");
  EXPECT_EQ(release.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release.raw["extra"], nlohmann::json::array({1, 2}));
  // An absent notes field is nullopt, not an empty string.
  EXPECT_EQ(
      parse_release(R"({"version":"0.1.87","url":"u","signature":"s"})", "linux-x86_64").notes,
      std::nullopt);
}

}  // namespace
}  // namespace orbisk::updater
