/*
 * Serves icons at a requested size from the PNG images built into the program. Each image is
 * decoded to blue-green-red-alpha pixels, the best match for the size is kept and scaled, and a
 * mask is derived from the scaled alpha. Images that do not decode are passed over, and the result
 * is empty only when none is left or a requested side is zero.
 */
#include "config/icon_group.h"

#include <png.h>

#include <cstring>
#include <algorithm>

namespace norla::config {
namespace {

// Each target pixel averages the source pixels it covers, colour weighted by
// alpha so transparent pixels do not darken the edges.
BgraImage scale(const BgraImage& src, std::uint32_t width, std::uint32_t height) {
  if (src.width == width && src.height == height) return src;
  BgraImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Target row y covers the source rows from y0 up to, but not including, y1. From 256 rows to
    // 32, row 1 covers 8 to 15. When enlarging, y0 and the computed end can be equal, and the max
    // then keeps one row, so count is never zero. Columns work the same way.
    const std::uint64_t y0 = std::uint64_t{y} * src.height / height;
    const std::uint64_t y1 = std::max(y0 + 1, std::uint64_t{y + 1} * src.height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t x0 = std::uint64_t{x} * src.width / width;
      const std::uint64_t x1 = std::max(x0 + 1, std::uint64_t{x + 1} * src.width / width);
      std::uint64_t sum[3] = {0, 0, 0}, alpha = 0, count = 0;
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &src.pixels[(sy * src.width + sx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{p[c]} * p[3];
          alpha += p[3];
          ++count;
        }
      }
      std::uint8_t* q = &out.pixels[(std::size_t{y} * width + x) * 4];
      // Adding half the divisor rounds to nearest. An opaque pixel of colour 200 beside a
      // transparent one gives (51000 + 127) / 255 = 200, while the alpha becomes (255 + 1) / 2 =
      // 128.
      for (int c = 0; c < 3; ++c) q[c] = alpha ? static_cast<std::uint8_t>((sum[c] + alpha / 2) / alpha) : 0;
      q[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

}  // namespace

std::optional<BgraImage> decode_png_bgra(const std::uint8_t* data, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
  // The format is set after the header is read and before PNG_IMAGE_SIZE and the final read, since
  // both go by it.
  image.format = PNG_FORMAT_BGRA;
  BgraImage out{image.width, image.height, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<IconBitmaps> EmbeddedIconSource::load_icon_group(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  std::optional<BgraImage> best;
  for (const auto& [path, asset] : embedded_icon_group()) {
    auto image = decode_png_bgra(asset.data, asset.size);
    if (!image) continue;
    // Fitting needs both sides, but candidates are ranked by width alone. For a request of 32 x 32
    // among square images of 16, 48 and 256, the 48 wins in whatever order they come.
    const bool fits = image->width >= width && image->height >= height;
    const bool best_fits = best && best->width >= width && best->height >= height;
    // Prefer the smallest image that is large enough, else the largest there is.
    if (!best || (fits && (!best_fits || image->width < best->width)) || (!fits && !best_fits && image->width > best->width))
      best = std::move(image);
  }
  if (!best) return std::nullopt;

  IconBitmaps icon;
  icon.color = scale(*best, width, height).pixels;
  icon.mask.resize(icon.color.size());
  for (std::size_t i = 0; i < icon.color.size(); i += 4) {
    // Only fully transparent pixels are masked: alpha 0 gives 255, and alpha 1 already gives 0.
    const std::uint8_t bit = icon.color[i + 3] == 0 ? 255 : 0;
    icon.mask[i] = icon.mask[i + 1] = icon.mask[i + 2] = bit;
    icon.mask[i + 3] = 0;
  }
  return icon;
}

}  // namespace norla::config
