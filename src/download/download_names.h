// Unique file names for downloads in the Downloads folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace norla {

// Longest file name the file systems we save to accept, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// While the transfer runs the web view writes "<name>.wkdownload" (11 bytes
// more), so the final name leaves room for that suffix.
inline constexpr std::size_t kPartialSuffixBytes = 11;
inline constexpr std::size_t kMaxDownloadNameBytes = kMaxFileNameBytes - kPartialSuffixBytes;

// The final component of the path as text, or "download" when it has none
// that can stand as a file name of its own.
std::string download_file_name(const std::filesystem::path& path);

struct NameParts {
  std::string stem;
  std::string extension;  // "." and the last extension, or ""; "notes." keeps "."
};
NameParts split_download_name(std::string_view name);

// The candidate for n = 0 ("stem.ext") and n >= 1 ("stem (n).ext"), its stem
// shortened on a character boundary so that the name, with the web view's
// temporary suffix, fits in one component.
std::string candidate_name(const NameParts& parts, std::size_t n);

// The first candidate in the folder that is not taken.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken);

// Anything is there, a dangling symbolic link included.
bool path_exists_no_follow(const std::filesystem::path& path);

}  // namespace norla
