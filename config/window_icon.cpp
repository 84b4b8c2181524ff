/*
 * Turns an icon from an IconSource into the RGBA image for the window. It asks the source for its
 * size, loads the bitmaps at that size, decides whether alpha comes from the colour bitmap or the
 * mask, and finally swaps blue and red. The overload without a parameter runs the same steps on
 * the built-in icons.
 */
#include "config/window_icon.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "config/icon_group.h"

namespace norla::config {

std::optional<shell::RgbaImage> load_default_window_icon(IconSource& source) {
  // A size the system does not know falls back to the classic 32 pixels.
  int width = source.system_icon_width();
  int height = source.system_icon_height();
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;

  // The product is formed in 64 bits and compared with a quarter of the size_t range, so the byte
  // count cannot wrap where size_t has 32 bits. 32 x 32 gives 1024 pixels and 4096 bytes.
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > std::numeric_limits<std::size_t>::max() / 4) return std::nullopt;
  const std::size_t bytes = static_cast<std::size_t>(pixels) * 4;

  auto icon = source.load_icon_group(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!icon || icon->monochrome || icon->color.size() < bytes) return std::nullopt;

  std::vector<std::uint8_t> rgba(icon->color.begin(), icon->color.begin() + static_cast<std::ptrdiff_t>(bytes));
  bool has_alpha = false;
  // A single nonzero alpha byte is enough for the bitmap's own alpha to be kept and the mask left
  // unread.
  for (std::size_t i = 3; i < bytes; i += 4) {
    if (rgba[i] != 0) {
      has_alpha = true;
      break;
    }
  }
  // An icon without alpha keeps its transparency in the mask.
  if (!has_alpha) {
    if (icon->mask.size() < bytes) return std::nullopt;
    for (std::size_t i = 0; i < bytes; i += 4) rgba[i + 3] = icon->mask[i] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i < bytes; i += 4) std::swap(rgba[i], rgba[i + 2]);

  return shell::RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba)};
}

std::optional<shell::RgbaImage> load_default_window_icon() {
  EmbeddedIconSource source;
  return load_default_window_icon(source);
}

}  // namespace norla::config
