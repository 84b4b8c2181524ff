// The default window icon, loaded from the program's icon group.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/context.h"

namespace norla::config {

// One icon of the group as the system hands it out: two bitmaps of
// width x height pixels, 4 bytes each in blue-green-red-alpha order, rows from
// the top. A bitmap shorter than width x height x 4 bytes is a short read.
struct IconBitmaps {
  bool monochrome = false;  // no colour bitmap at all
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;  // first byte of a pixel 0 where the icon is opaque
};

// Where icons come from: the system's icon size and the icon group.
class IconSource {
 public:
  virtual ~IconSource() = default;
  virtual int system_icon_width() = 0;
  virtual int system_icon_height() = 0;
  // The icon group at this size; none when there is no such icon.
  virtual std::optional<IconBitmaps> load_icon_group(std::uint32_t width, std::uint32_t height) = 0;
};

// Empty on every failure: no icon, a monochrome icon, a short read.
std::optional<shell::RgbaImage> load_default_window_icon(IconSource& source);

// From the icon group built into the program.
std::optional<shell::RgbaImage> load_default_window_icon();

}  // namespace norla::config
