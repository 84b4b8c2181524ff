/*
 * Checks how RGBA pixels become ARGB bytes, and that a pixel buffer of the wrong length is
 * refused.
 */
#include "shell/gtk/tray_sni.h"

#include <gtest/gtest.h>

namespace norla::shell::gtk {
namespace {

TEST(Argb32Pixels, ReordersRgbaToNetworkOrderArgb) {
  RgbaImage image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xFF}};
  auto argb = argb32_pixels(image);
  ASSERT_TRUE(argb);
  EXPECT_EQ(*argb, (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xFF, 0xA0, 0xB0, 0xC0}));
}

TEST(Argb32Pixels, RejectsPixelsThatDoNotFitTheSize) {
  // 2x2 needs 16 bytes, not 12; 0x80000000 * 4 would wrap to 0 in 32 bits and match the empty
  // buffer.
  for (const RgbaImage& image :
       {RgbaImage{2, 2, std::vector<std::uint8_t>(12)}, RgbaImage{0, 0, {}}, RgbaImage{0x80000000u, 1, {}}}) {
    EXPECT_FALSE(argb32_pixels(image));
  }
}

}  // namespace
}  // namespace norla::shell::gtk
