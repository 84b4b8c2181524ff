// Serves the embedded assets at the local origin (shell/local_origin.h).
#pragma once

#include <string>
#include <string_view>

#include "shell/context.h"
#include "support/error.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace norla::shell::gtk {

struct LocalResponse {
  int status = 404;
  std::string content_type;
  std::string body;
};

// What the local origin answers for `uri`; pure, so it is testable without WebKit.
LocalResponse answer_local_request(const EmbeddedAssets& assets, std::string_view uri);

// Registers the scheme on `context`; `assets` must outlive it.
void register_local_scheme(WebKitWebContext* context, const EmbeddedAssets* assets);

}  // namespace norla::shell::gtk
