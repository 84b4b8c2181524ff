// Small file helpers for tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace norla::testing {

// The whole file, or the empty text when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  std::string out(size, 0);
  std::ifstream in(path, std::ios::binary);
  in.read(out.data(), static_cast<std::streamsize>(size));
  if (!in) return {};
  return out;
}

}  // namespace norla::testing
