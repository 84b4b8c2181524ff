// What the shell needs to serve an embedded asset.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "support/error.h"

namespace norla::ui {

// The asset's bytes: its brotli stream decompressed.
Result<std::vector<std::uint8_t>> decompress_asset(const shell::EmbeddedAsset& asset);

// From the path's extension: "text/html" for ".html", "image/png" for ".png",
// "application/octet-stream" for anything else.
std::string_view content_type_for(std::string_view path);

}  // namespace norla::ui
