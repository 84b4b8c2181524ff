// The shell serves the embedded pages under a scheme of its own.
#pragma once

#include <string>
#include <string_view>

namespace norla::shell {

inline constexpr std::string_view kLocalScheme = "norla-app";
inline constexpr std::string_view kLocalOrigin = "norla-app://localhost";

// "index.html" -> "norla-app://localhost/index.html"
inline std::string local_url(std::string_view page) {
  std::string s(kLocalOrigin);
  s += '/';
  s += page;
  return s;
}

}  // namespace norla::shell
