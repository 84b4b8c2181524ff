/*
 * Compares pairs of parsed versions and checks the sign of the result, in both directions,
 * together with the yes-or-no answer the updater needs. Equal precedence must not count as newer,
 * even if the build metadata differs.
 */
#include "shell/updater/semver_order.h"

#include <gtest/gtest.h>

#include "shell/updater/version.h"

namespace norla::shell::updater {
namespace {

struct Case {
  const char* candidate;
  const char* running;
  int order;  // candidate against running
};

TEST(SemverOrder, PrecedenceAgainstTheRunningVersion) {
  // Within a pre-release, a numeric part ranks below a textual one (alpha.1 before alpha.beta),
  // numbers compare by value (beta.2 before beta.11), and a longer list wins when the rest is
  // equal.
  const Case cases[] = {
      {"0.6.0", "0.6.0", 0},
      {"0.5.9", "0.6.0", -1},
      {"0.6.1", "0.6.0", 1},
      {"0.10.0", "0.6.0", 1},  // numbers, not text
      {"0.6.0", "0.10.0", -1},
      {"1.0.0", "0.6.0", 1},
      {"1.0.0-beta", "0.6.0", 1},
      {"1.0.0-beta", "1.0.0", -1},  // a pre-release is below its release
      {"0.6.0+build.7", "0.6.0", 0},  // build metadata is ignored
      {"0.6.1+build", "0.6.0+zzz", 1},
      // The pre-release chain of the standard's example.
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta", "1.0.0-beta.2", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-rc.1", "1.0.0-rc.1", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.candidate);
    auto b = parse_version(c.running);
    ASSERT_TRUE(a && b) << c.candidate << " " << c.running;
    auto order = semver_order(*a, *b);
    // Reduces the ordering to -1, 0 or 1 so that it can be compared with the table.
    int got = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(got, c.order) << c.candidate << " vs " << c.running;
    EXPECT_EQ(is_newer(*a, *b), c.order > 0) << c.candidate << " vs " << c.running;
    // Swapping the arguments must negate the result.
    auto back = semver_order(*b, *a);
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order) << c.running << " vs " << c.candidate;
  }
}

}  // namespace
}  // namespace norla::shell::updater
