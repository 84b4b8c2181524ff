// The product's site, and the one window's label.
#pragma once

#include <string_view>

#include "support/url.h"

namespace norla {

inline constexpr std::string_view kMainWindowLabel = "main";

// The built-in start URL, parsed once.
const Url& start_url();
// The start URL with "/" resolved against it.
Url site_root_url();
// `start` with "/" resolved against it: its scheme and host, path "/".
Url site_root_of(const Url& start);

bool is_main_window_label(std::string_view label);

}  // namespace norla
