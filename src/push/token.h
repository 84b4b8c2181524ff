// The device token file "push-token" in the app data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace norla::push {

inline constexpr std::string_view kTokenFileName = "push-token";

// The token a file's content stands for: 64 hex digits of either case once
// Unicode white space is trimmed from both ends. Nothing for any other
// content, text that is not UTF-8 included.
std::optional<std::string> accept_device_token(std::string_view content);

// The token kept in the folder, or a new one written there (the folder is
// made when missing). The error holds the file system's text.
Result<std::string> load_device_token(const std::filesystem::path& folder);

// Replaces the file's content with the bytes through a private temporary
// file in the same folder, so that a crash leaves the old file or the new
// one, never a part of either. The file is readable by its owner only.
Status write_private_file(const std::filesystem::path& file, std::string_view bytes);

// Makes the folder, owner-only, and any missing parent.
Status make_private_folder(const std::filesystem::path& folder);

}  // namespace norla::push
