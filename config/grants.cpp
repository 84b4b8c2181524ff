/*
 * Builds the grants for one command: first one for local pages, then one for each remote URL
 * pattern, all bound to the window pattern "main". The first pattern that does not compile ends
 * the call with its error, so the caller gets the full set or none.
 */
#include "config/grants.h"

#include <string>

namespace norla::config {

Result<shell::ResolvedGrants> resolve_grants(std::string_view site_host) {
  const std::string host(site_host);
  const std::string remote[] = {
      "https://" + host + "/*",
      "https://*." + host + "/*",
      "http://localhost:*/*",
      "http://127.0.0.1:*/*",
  };

  // Each grant takes ownership of its window pattern by move, so a new one is compiled for every
  // grant.
  auto window = [] { return GlobPattern::compile("main"); };

  std::vector<shell::CommandGrant> grants;
  {
    auto w = window();
    if (!w) return tl::unexpected(w.error());
    shell::CommandGrant local;
    local.window_patterns.push_back(std::move(*w));
    local.origin.local = true;
    grants.push_back(std::move(local));
  }
  for (const auto& text : remote) {
    auto w = window();
    if (!w) return tl::unexpected(w.error());
    auto pattern = UrlPattern::compile(text);
    if (!pattern) return fail("the URL pattern " + text + " does not compile: " + pattern.error().message);
    shell::CommandGrant g;
    g.window_patterns.push_back(std::move(*w));
    g.origin.pattern = std::move(*pattern);
    grants.push_back(std::move(g));
  }

  shell::ResolvedGrants resolved;
  resolved.allowed.emplace(std::string(kBackgroundColorCommand), std::move(grants));
  return resolved;
}

}  // namespace norla::config
