// Precedence and strict parsing of semantic versions.
#include "semver/semver.hpp"

#include <gtest/gtest.h>

namespace orbisk {
namespace {

// One pair of version texts in which the first must rank strictly below the second.
struct OrderCase {
  const char* lower;
  const char* higher;
};

class SemVerOrder : public ::testing::TestWithParam<OrderCase> {};

// Both texts must parse, and the order is checked in both directions and against operator==.
TEST_P(SemVerOrder, LowerSortsBelowHigher) {
  auto lower = SemVer::parse(GetParam().lower);
  auto higher = SemVer::parse(GetParam().higher);
  ASSERT_TRUE(lower.has_value());
  ASSERT_TRUE(higher.has_value());
  EXPECT_LT(*lower, *higher);
  EXPECT_GT(*higher, *lower);
  EXPECT_FALSE(*lower == *higher);
}

// The pairs check that core numbers compare as numbers ("0.1.9" below "0.1.10"), that a
// pre-release sorts below its release, that more identifiers rank higher, and that numeric
// identifiers compare by value ("beta.2" below "beta.11").
INSTANTIATE_TEST_SUITE_P(
    Precedence, SemVerOrder,
    ::testing::Values(OrderCase{"0.1.86", "0.1.87"}, OrderCase{"0.1.86", "0.2.0"},
                      OrderCase{"0.9.99", "1.0.0"}, OrderCase{"0.1.9", "0.1.10"},
                      OrderCase{"1.0.0-alpha", "1.0.0"}, OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"},
                      OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                      OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"}, OrderCase{"1.0.0-rc.1", "1.0.0"},
                      OrderCase{"2.0.0", "10.0.0"}));

TEST(SemVer, BuildMetadataDoesNotChangePrecedence) {
  // The build suffix is parsed but ignored by ==, which goes through the three-way comparison.
  EXPECT_EQ(*SemVer::parse("0.1.86+linux.5"), *SemVer::parse("0.1.86"));
}

TEST(SemVer, RejectsWhatIsNotASemanticVersion) {
  // Rejected: the wrong number of core parts, leading zeros, non-digit or prefixed cores, an empty
  // pre-release or build, a zero-led numeric pre-release, a trailing space and a major above 64
  // bits.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-",
                           "1.2.3-01", "1.2.3+", "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace orbisk
