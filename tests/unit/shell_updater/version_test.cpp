/*
 * Checks which version texts parse, into which parts, and that the parsed value prints back as the
 * same text.
 */
#include "shell/updater/version.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace norla::shell::updater {
namespace {

TEST(Version, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } good[] = {
      {"0.6.0", 0, 6, 0, "", ""},
      {"1.22.333", 1, 22, 333, "", ""},
      {"1.0.0-rc.1", 1, 0, 0, "rc.1", ""},
      {"1.0.0-0.3.7+exp.sha-5114f85", 1, 0, 0, "0.3.7", "exp.sha-5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : good) {
    auto v = parse_version(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    // The round trip would expose lost details, such as the zeros of build "001".
    EXPECT_EQ(v->text(), c.text);
  }
  // Leading zeros are refused in numbers and numeric pre-release parts. The last text is one above
  // the largest 64-bit value and must fail instead of wrapping to 0.
  for (const char* bad : {"", "0.6", "0.6.0.0", "01.6.0", "0.6.x", "0..0", "0.6.0-", "0.6.0+", "0.6.0-01",
                          "0.6.0-a..b", "0.6.0-a_b", " 0.6.0", "-1.0.0", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace norla::shell::updater
