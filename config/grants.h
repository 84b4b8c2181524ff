#pragma once

#include <string_view>

#include "shell/permissions.h"

namespace norla::config {

inline constexpr std::string_view kBackgroundColorCommand = "plugin:window|set_background_color";

// The one capability, "titlebar": the background-colour command for the
// window "main" from the local pages, the site and its subdomains over
// https, and local http servers. `site_host` is the start URL's host (with
// its port when it names one).
Result<shell::ResolvedGrants> resolve_grants(std::string_view site_host);

}  // namespace norla::config
