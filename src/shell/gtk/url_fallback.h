// Until the shared URL parser is part of the build, a minimal stand-in that
// only splits off the scheme. Removed once support/url.h is present.
#pragma once

#if __has_include("support/url.h")
#include "support/url.h"
#else
#include <string>
#include <string_view>

#include "support/error.h"

namespace norla {
class Url {
 public:
  static Result<Url> parse(std::string_view input, const Url* = nullptr) {
    auto colon = input.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail("invalid URL: " + std::string(input));
    Url u;
    u.href_ = std::string(input);
    for (char c : input.substr(0, colon)) u.scheme_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return u;
  }
  const std::string& href() const { return href_; }
  const std::string& scheme() const { return scheme_; }

 private:
  std::string href_, scheme_;
};
}  // namespace norla
#endif
