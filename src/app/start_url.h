// The product's site: where the main window starts.
#pragma once

#include "support/url.h"

namespace norla {

// The built-in start URL, parsed once.
const Url& start_url();
// The start URL with "/" resolved against it.
Url site_root_url();
// `start` with "/" resolved against it: its scheme and host, path "/".
Url site_root_of(const Url& start);

}  // namespace norla
