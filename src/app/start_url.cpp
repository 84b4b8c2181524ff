/*
 * Parses the built-in start URL on first use and derives the site root from it; a failure in
 * either step is fatal.
 */
#include "app/start_url.h"

#include "config/build_settings.h"
#include "support/failure.h"

namespace norla {

const Url& start_url() {
  // A function-local static is initialized once even when several threads arrive together.
  static const Url url = [] {
    auto parsed = Url::parse(config::kSiteUrl);
    if (!parsed) fatal("the built-in start URL does not parse: " + parsed.error().message);
    return *parsed;
  }();
  return url;
}

Url site_root_url() { return site_root_of(start_url()); }

Url site_root_of(const Url& start) {
  auto root = Url::parse("/", &start);
  if (!root) fatal("the site root URL does not resolve: " + root.error().message);
  return *root;
}

}  // namespace norla
