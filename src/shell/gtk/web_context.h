// The one web context of the application: its data folders, the local
// origin, downloads and the extra trusted certificate of development builds.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/context.h"
#include "support/error.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

struct WebContextSettings {
  std::filesystem::path data_dir;   // cookies, storage
  std::filesystem::path cache_dir;  // caches
  const EmbeddedAssets* assets = nullptr;
  std::string extra_ca_file;               // empty: the system store only
  std::vector<std::string> trusted_hosts;  // where the extra certificate is accepted
};

// Main thread only. The context lives as long as the process. When either
// folder is empty or cannot be made, the context keeps its data in memory
// and says so in one line.
Result<WebKitWebContext*> make_web_context(const WebContextSettings& settings);

// Lets a page of a trusted host whose certificate the extra CA issued load
// after WebKit first refused it.
void trust_extra_certificate(WebKitWebView* view);

// The hosts of the given absolute URLs (for the extra certificate).
std::vector<std::string> hosts_of(const std::vector<std::string>& urls);

}  // namespace norla::shell::gtk
