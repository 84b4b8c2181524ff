// URL patterns of the page-to-native grants, and glob patterns over window
// labels. Both are compiled once and matched on every command call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/url.h"

namespace norla {

// "scheme://host/*", "scheme://*.host/*", "scheme://host:port/*" and
// "scheme://host:*/*". The scheme and host match as written (the host in its
// parsed form), "*." in front of the host matches one or more labels before
// it, no port means the scheme's default port, and every path, query and
// fragment matches ("/*", "/" or no path). Other forms are refused.
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view pattern);
  bool matches(const Url& url) const;

 private:
  std::string scheme_;
  std::string host_;
  bool subdomains_ = false;  // "*." in front: the host itself does not match
  bool never_ = false;       // "*." in front of an address
  bool any_port_ = false;
  std::optional<std::uint16_t> port_;  // none: the default port (or no port)
};

// "*" matches any run of characters, "?" any one character; everything else
// matches itself. "main" matches "main" only.
class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;

 private:
  std::string pattern_;
};

}  // namespace norla
