// The one web context of the application: its data folders, the local
// origin, downloads and the extra trusted certificate of development builds.
#pragma once

#include <filesystem>

#include "shell/context.h"
#include "support/error.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

struct WebContextSettings {
  std::filesystem::path data_dir;   // cookies, storage
  std::filesystem::path cache_dir;  // caches
  const EmbeddedAssets* assets = nullptr;
  ExtraCertificate extra_certificate;
};

// The application's settings: its own folders (left empty where they cannot
// be known), its assets and the extra certificate. `context` outlives the result.
WebContextSettings web_context_settings(const AppContext& context);

// Main thread only. The context lives as long as the process. When either
// folder is empty or cannot be made, the context keeps its data in memory
// and says so in one line.
Result<WebKitWebContext*> make_web_context(const WebContextSettings& settings);

// Lets a page of a trusted host whose certificate the extra CA issued load
// after WebKit first refused it.
void trust_extra_certificate(WebKitWebView* view);

}  // namespace norla::shell::gtk
