// Where the application keeps its files on Linux: the XDG folders joined
// with the configured identifier. Nothing here creates a folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/error.h"

namespace norla::shell::gtk {

Result<std::filesystem::path> data_dir(std::string_view identifier);    // $XDG_DATA_HOME/<id>
Result<std::filesystem::path> config_dir(std::string_view identifier);  // $XDG_CONFIG_HOME/<id>
Result<std::filesystem::path> cache_dir(std::string_view identifier);   // $XDG_CACHE_HOME/<id>
Result<std::filesystem::path> downloads_dir();                          // XDG Downloads, else ~/Downloads

// Creates `dir` and its missing parents; folders made here get mode 0700.
Status make_private_dir(const std::filesystem::path& dir);

}  // namespace norla::shell::gtk
