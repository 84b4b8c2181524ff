// The program's icon group: PNG images built into the program, and the icon
// source that hands them out the way the system would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/window_icon.h"
#include "shell/context.h"

namespace norla::config {

// "/16x16.png" ... "/256x256.png", each a PNG as it is (generated at build time).
const shell::EmbeddedAssets& embedded_icon_group();

// A decoded PNG: width x height pixels, blue-green-red-alpha, top row first.
struct BgraImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
std::optional<BgraImage> decode_png_bgra(const std::uint8_t* data, std::size_t size);

// Reports the system icon size of 32 x 32 and loads the icon group at a
// requested size: the image of that size, or the smallest larger one scaled
// down (the largest one when none is large enough).
class EmbeddedIconSource final : public IconSource {
 public:
  int system_icon_width() override { return 32; }
  int system_icon_height() override { return 32; }
  std::optional<IconBitmaps> load_icon_group(std::uint32_t width, std::uint32_t height) override;
};

}  // namespace norla::config
