// What the main window's web view may load, and where new windows go.
#pragma once

#include <string>

#include "shell/application.h"
#include "support/url.h"

namespace norla {

shell::Decision on_navigation(const shell::AppHandle& app, const Url& url, const shell::NavigationRequest& request);
shell::Decision on_new_window(const shell::AppHandle& app, const Url& start, const Url& url,
                              const shell::NewWindowFeatures& features);

// Opens http, https, mailto and tel URLs with the system's default handler;
// ignores every other scheme.
void open_external_link(shell::Application& app, const Url& url);

// A thread body.
void print_webview(shell::AppHandle app, std::string label);

}  // namespace norla
