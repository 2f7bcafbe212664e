/*
 * Parses pairs of versions and compares them in both directions, then checks that malformed texts
 * are refused with the text quoted in the error.
 */
#include "shell/updater/semver.h"

#include <gtest/gtest.h>

namespace vexmar::updater {
namespace {

// Turns an ordering into -1, 0 or 1, so that it can be compared with the table and printed on
// failure.
int sign_of(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

struct OrderCase {
  const char* a;
  const char* b;
  int expected;
};

TEST(SemVer, OrdersByPrecedence) {
  const OrderCase cases[] = {
      {"0.1.3", "0.1.3", 0},
      {"0.1.4", "0.1.3", 1},
      {"0.2.0", "0.1.3", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.2", "0.1.3", -1},
      {"0.1.10", "0.1.9", 1},  // numeric, not textual
      {"v0.1.4", "0.1.3", 1},
      {"0.1.3+build.7", "0.1.3", 0},
      {"0.1.4-beta.1", "0.1.3", 1},
      {"0.1.3-rc.1", "0.1.3", -1},  // a pre-release ranks below its release
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric identifiers rank below text
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
  };
  for (const auto& c : cases) {
    auto a = parse_semver(c.a);
    auto b = parse_semver(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    EXPECT_EQ(sign_of(compare_semver(*a, *b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, and 0 stays 0. This catches a comparison that is
    // right in one direction only.
    EXPECT_EQ(sign_of(compare_semver(*b, *a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(SemVer, RefusesMalformedVersions) {
  // The last text is above 18446744073709551615, the largest 64-bit number, so it must be refused
  // and not wrap around. "01.2.3" and "1.2.3-01" fail for their leading zeros.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01",
                           "1.2.3+", " 1.2.3", "1.2.-3", "99999999999999999999.0.0"}) {
    auto parsed = parse_semver(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), std::string("Invalid version: ") + text);
  }
}

}  // namespace
}  // namespace vexmar::updater
