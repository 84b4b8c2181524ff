/*
 * Tests how the window icon is made from a colour bitmap and a mask. Most tests put a fake source
 * in place of the system, so that sizes, bitmaps and failures can be chosen freely, and look at
 * the RGBA pixels that come out. The last three use the icon group embedded in the program: once
 * through the default loader, once through its source at sizes the group does not hold, and once
 * by decoding each image directly.
 */
#include "config/window_icon.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "config/icon_group.h"

namespace norla::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out what a test sets, and records the size it was asked for.
class FakeIconSource : public IconSource {
 public:
  int width = 32, height = 32;
  // Left empty, the source reports that there is no icon.
  std::function<std::optional<IconBitmaps>(std::uint32_t, std::uint32_t)> icon;
  std::uint32_t asked_width = 0, asked_height = 0;

  int system_icon_width() override { return width; }
  int system_icon_height() override { return height; }
  std::optional<IconBitmaps> load_icon_group(std::uint32_t w, std::uint32_t h) override {
    asked_width = w;
    asked_height = h;
    return icon ? icon(w, h) : std::nullopt;
  }
};

// Every pixel the same BGRA value.
Bytes filled(std::uint32_t w, std::uint32_t h, Bytes bgra) {
  Bytes out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), bgra.begin(), bgra.end());
  return out;
}

// The colour bitmap has an alpha of 4 in every pixel, so the mask is not needed for the result.
std::optional<IconBitmaps> plain(std::uint32_t w, std::uint32_t h) {
  return IconBitmaps{false, filled(w, h, {1, 2, 3, 4}), filled(w, h, {0, 0, 0, 0})};
}

TEST(WindowIcon, SizeFallsBackTo32OnEachSideByItself) {
  struct Case {
    // Zero and negative sizes both count as unknown. {0, 48} must give 32 x 48: the side that is
    // known is kept.
    int width, height;
    std::uint32_t want_width, want_height;
  } cases[] = {{0, 0, 32, 32}, {0, 48, 32, 48}, {48, -1, 48, 32}, {-5, -5, 32, 32}, {16, 24, 16, 24}};
  for (const auto& c : cases) {
    // A new source for each case, so that the recorded sizes cannot come from the one before.
    FakeIconSource source;
    source.width = c.width;
    source.height = c.height;
    source.icon = plain;
    auto image = load_default_window_icon(source);
    ASSERT_TRUE(image) << c.width << "x" << c.height;
    EXPECT_EQ(source.asked_width, c.want_width);
    EXPECT_EQ(source.asked_height, c.want_height);
    EXPECT_EQ(image->width, c.want_width);
    EXPECT_EQ(image->height, c.want_height);
    EXPECT_EQ(image->pixels.size(), std::size_t{c.want_width} * c.want_height * 4);
  }
}

TEST(WindowIcon, SwapsBlueAndRedAndKeepsAlpha) {
  FakeIconSource source;
  source.width = source.height = 2;
  source.icon = [](std::uint32_t, std::uint32_t) {
    // B G R A per pixel; the mask says "transparent" but alpha is present, so it is ignored.
    return IconBitmaps{false, {10, 20, 30, 255, 11, 21, 31, 0, 12, 22, 32, 128, 13, 23, 33, 1}, filled(2, 2, {255, 0, 0, 0})};
  };
  auto image = load_default_window_icon(source);
  ASSERT_TRUE(image);
  // The first pixel 10, 20, 30, 255 becomes 30, 20, 10, 255. The second keeps its alpha of 0,
  // because other pixels in the bitmap have some.
  EXPECT_EQ(image->pixels, (Bytes{30, 20, 10, 255, 31, 21, 11, 0, 32, 22, 12, 128, 33, 23, 13, 1}));
}

TEST(WindowIcon, AlphaComesFromTheMaskWhenNoPixelHasAny) {
  FakeIconSource source;
  source.width = source.height = 2;
  source.icon = [](std::uint32_t, std::uint32_t) {
    return IconBitmaps{false, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
                       // black (opaque), white (transparent), black, a mask whose first byte is not 0
                       {0, 0, 0, 0, 255, 255, 255, 0, 0, 9, 9, 9, 1, 0, 0, 0}};
  };
  auto image = load_default_window_icon(source);
  ASSERT_TRUE(image);
  // Only the first byte of each mask pixel decides: 0, 9, 9, 9 is opaque and gives 255, while 1,
  // 0, 0, 0 is transparent and gives 0.
  EXPECT_EQ(image->pixels, (Bytes{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 0}));
}

TEST(WindowIcon, FailuresLeaveNoIcon) {
  // The short bitmaps lack one row. In the short mask case the colour alpha is 0 in every pixel,
  // which forces the mask to be read; with an alpha present, the missing row would not matter.
  struct Case {
    const char* what;
    std::function<std::optional<IconBitmaps>(std::uint32_t, std::uint32_t)> icon;
  } cases[] = {
      {"no icon", nullptr},
      {"monochrome", [](std::uint32_t w, std::uint32_t h) { return IconBitmaps{true, {}, filled(w, h, {0, 0, 0, 0})}; }},
      {"short colour bitmap",
       [](std::uint32_t w, std::uint32_t h) { return IconBitmaps{false, filled(w, h - 1, {1, 2, 3, 4}), filled(w, h, {0, 0, 0, 0})}; }},
      {"short mask without alpha",
       [](std::uint32_t w, std::uint32_t h) { return IconBitmaps{false, filled(w, h, {1, 2, 3, 0}), filled(w, h - 1, {0, 0, 0, 0})}; }},
  };
  for (const auto& c : cases) {
    FakeIconSource source;
    source.icon = c.icon;
    EXPECT_FALSE(load_default_window_icon(source)) << c.what;
  }
  // The mask is only read when it is needed.
  FakeIconSource source;
  // The counterpart of the short mask case: the mask is empty, but the alpha of 4 makes it
  // unnecessary.
  source.icon = [](std::uint32_t w, std::uint32_t h) { return IconBitmaps{false, filled(w, h, {1, 2, 3, 4}), {}}; };
  EXPECT_TRUE(load_default_window_icon(source));
}

// The program's own icon: 32 x 32 from the group, a lime square with rounded,
// transparent corners.
TEST(WindowIcon, EmbeddedGroupGives32PixelIcon) {
  auto image = load_default_window_icon();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 32u);
  ASSERT_EQ(image->height, 32u);
  ASSERT_EQ(image->pixels.size(), 32u * 32 * 4);
  auto pixel = [&](int x, int y) { return Bytes(&image->pixels[(y * 32 + x) * 4], &image->pixels[(y * 32 + x) * 4 + 4]); };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(31, 31)[3], 0);
  // Column 16 of row 2 is pixel 2 * 32 + 16 = 80, at byte 320.
  EXPECT_EQ(pixel(16, 2), (Bytes{0xc4, 0xda, 0x62, 255}));  // RGBA, not BGRA

  // It is the 32 px image of the group as it is.
  const auto& png = embedded_icon_group().at("/32x32.png");
  auto decoded = decode_png_bgra(png.data, png.size);
  ASSERT_TRUE(decoded);
  // The decoder gives BGRA and the window icon is RGBA, so blue and red change places before the
  // comparison.
  for (std::size_t i = 0; i < decoded->pixels.size(); i += 4) std::swap(decoded->pixels[i], decoded->pixels[i + 2]);
  EXPECT_EQ(image->pixels, decoded->pixels);
}

TEST(EmbeddedIconSource, ScalesTheNextLargerImageDown) {
  EmbeddedIconSource source;
  // 20 lies between the 16 and 24 px images and 100 between 64 and 256. 300 is larger than any
  // image in the group and must still come back at the full size asked for.
  for (std::uint32_t size : {20u, 100u, 300u}) {
    auto icon = source.load_icon_group(size, size);
    ASSERT_TRUE(icon) << size;
    ASSERT_EQ(icon->color.size(), std::size_t{size} * size * 4);
    ASSERT_EQ(icon->mask.size(), icon->color.size());
    // Byte offsets of two pixels. For 20 px the centre is (10 * 20 + 10) * 4 = 840.
    const std::size_t corner = 0, centre = (std::size_t{size} / 2 * size + size / 2) * 4;
    EXPECT_EQ(icon->color[corner + 3], 0) << size;
    // In the mask 255 stands for transparent and 0 for opaque, so it agrees with the alpha of 0 in
    // the same corner.
    EXPECT_EQ(icon->mask[corner], 255) << size;
    EXPECT_EQ(icon->mask[centre], 0) << size;
  }
  // Mid-edge of a 20 px icon, taken from the 24 px "n" image: lime, in BGRA.
  auto icon = source.load_icon_group(20, 20);
  ASSERT_TRUE(icon);
  // Row 1, column 10: byte (20 + 10) * 4 = 120.
  EXPECT_EQ(Bytes(&icon->color[(1 * 20 + 10) * 4], &icon->color[(1 * 20 + 10) * 4 + 4]), (Bytes{0x62, 0xda, 0xc4, 255}));
  // A zero side gives no icon here; the fallback to 32 belongs to the loader and not to this
  // source.
  EXPECT_FALSE(source.load_icon_group(0, 32));
}

TEST(EmbeddedIconSource, GroupHoldsSixSquareRgbaPngs) {
  const auto& group = embedded_icon_group();
  ASSERT_EQ(group.size(), 6u);
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 256u}) {
    const std::string key = "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    ASSERT_TRUE(group.count(key)) << key;
    const auto& png = group.at(key);
    // The PNG signature (8 bytes) and the complete IHDR chunk (25 bytes) take 33, so the two
    // header bytes read below exist.
    ASSERT_GT(png.size, 33u);
    EXPECT_EQ(png.data[24], 8) << key;  // bit depth
    EXPECT_EQ(png.data[25], 6) << key;  // colour type: RGBA
    auto image = decode_png_bgra(png.data, png.size);
    ASSERT_TRUE(image) << key;
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
  }
  const std::uint8_t not_png[] = {1, 2, 3};
  // Three bytes are shorter than the signature; the decoder must report this and not read on.
  EXPECT_FALSE(decode_png_bgra(not_png, sizeof not_png));
}

}  // namespace
}  // namespace norla::config
