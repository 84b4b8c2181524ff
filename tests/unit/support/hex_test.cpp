#include "support/hex.h"

#include <gtest/gtest.h>

#include <set>

namespace norla {
namespace {

TEST(Hex, LowercaseTwoDigitsPerByteHighHalfFirst) {
  const std::uint8_t bytes[] = {0x00, 0x0a, 0xa0, 0xff, 0x7f};
  EXPECT_EQ(hex_lower(std::span<const std::uint8_t>(bytes)), "000aa0ff7f");
  EXPECT_EQ(hex_lower(std::string_view("Az")), "417a");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

TEST(RandomHex, LengthAlphabetAndFreshness) {
  EXPECT_EQ(random_hex(0), "");
  std::set<std::string> seen;
  for (std::size_t n : {1u, 8u, 32u, 300u}) {
    std::string text = random_hex(n);
    EXPECT_EQ(text.size(), 2 * n);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    seen.insert(text);
  }
  for (int i = 0; i < 20; ++i) seen.insert(random_hex(32));
  EXPECT_EQ(seen.size(), 24u);
}

}  // namespace
}  // namespace norla
