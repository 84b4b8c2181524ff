/*
 * Turns a proposed path into a free file name in a folder. The path is reduced to a usable last
 * component, split into stem and extension, and then numbered candidates are tried until the
 * caller's check accepts one.
 */
#include "download/download_names.h"

#include <cstdint>
#include <system_error>

namespace norla {

std::string download_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  // A path ending in a slash has an empty file name, and "." and ".." name folders. The UTF-8
  // check matters later, as cut_utf8 relies on well-formed text.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
      name.find('/') != std::string::npos || !is_valid_utf8(name)) {
    return "download";
  }
  return name;
}

NameParts split_download_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension: ".profile" is all stem, while "a.tar.gz" splits
  // into "a.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

namespace {

// Cuts at most to `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. If it continues a character, end moves back to where
  // that character starts: "aé" has three bytes, and a limit of 2 gives "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0u) == 0x80u) --end;
  return text.substr(0, end);
}

}  // namespace

std::string candidate_name(const NameParts& parts, std::size_t n) {
  const std::string suffix = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  std::string_view stem = parts.stem;
  std::string_view extension = parts.extension;
  // Declared outside the block below because stem may become a view into it.
  std::string joined;
  // An extension that leaves no room for the stem is kept as part of it.
  if (extension.size() + suffix.size() + 4 > kMaxDownloadNameBytes) {
    joined = parts.stem + parts.extension;
    stem = joined;
    extension = {};
  }
  // With " (12)" and ".pdf" the stem may have 244 - 5 - 4 = 235 bytes. The test above leaves at
  // least four, room for one character of any length, and keeps the subtraction from wrapping.
  stem = cut_utf8(stem, kMaxDownloadNameBytes - suffix.size() - extension.size());
  std::string name(stem);
  name += suffix;
  name += extension;
  return name;
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken) {
  const NameParts parts = split_download_name(download_file_name(proposed));
  // The loop ends only when taken answers false.
  for (std::size_t n = 0;; ++n) {
    auto candidate = folder / candidate_name(parts, n);
    if (!taken(candidate)) return candidate;
  }
}

bool path_exists_no_follow(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status examines the link itself, where status would follow it to its target.
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace norla
