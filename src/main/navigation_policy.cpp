#include "main/navigation_policy.h"

// Placeholder until the policies land: web URLs stay, nothing else loads.
namespace norla {

namespace {
bool web_scheme(const Url& url) {
  auto s = url.scheme();
  return s == "http" || s == "https" || s == "blob" || s == "data" || s == "about" || s == "norla-app";
}
}  // namespace

shell::Decision on_navigation(const shell::AppHandle&, const Url& url) {
  return web_scheme(url) ? shell::Decision::Allow : shell::Decision::Deny;
}

shell::Decision on_new_window(const shell::AppHandle&, const Url&, const Url& url, const shell::NewWindowFeatures&) {
  return web_scheme(url) ? shell::Decision::Allow : shell::Decision::Deny;
}

void open_external_link(shell::Application&, const Url&) {}
void print_webview(shell::AppHandle, std::string) {}
void navigate_main_window(shell::AppHandle, Url) {}

}  // namespace norla
