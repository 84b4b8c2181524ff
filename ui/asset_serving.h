// What the shell needs to serve an embedded asset.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/context.h"
#include "support/error.h"

namespace norla::ui {

// The asset's bytes: its brotli stream decompressed.
Result<std::vector<std::uint8_t>> decompress_asset(const shell::EmbeddedAsset& asset);

}  // namespace norla::ui
