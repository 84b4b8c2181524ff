// Showing a downloaded file selected in its folder.
#pragma once

#include <filesystem>

#include "shell/application.h"

namespace norla {

// A failure (the file moved or deleted since) is written as one line.
void reveal_file(shell::Application& app, const std::filesystem::path& path);

}  // namespace norla
