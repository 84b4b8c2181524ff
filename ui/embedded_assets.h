// The local pages built into the program: "/index.html" and "/logo.png",
// each stored as one brotli stream.
#pragma once

#include "shell/context.h"

namespace norla::ui {

const shell::EmbeddedAssets& embedded_assets();

}  // namespace norla::ui
