// The web view's cookies as the shell's plain records.
#pragma once

#include <vector>

#include "shell/types.h"

typedef struct _GList GList;

namespace norla::shell::gtk {

// `soup_cookies` is a list of SoupCookie*, as the cookie manager returns it;
// the list stays the caller's.
std::vector<Cookie> cookies_from(const GList* soup_cookies);

}  // namespace norla::shell::gtk
