/*
 * Decides what happens to each navigation and new window of the main window. Web and local pages
 * load in place, while norla-print and norla-download URLs are commands: they are carried out and
 * then denied as navigations. Other URLs go to open_external_link, which passes on a short list of
 * schemes. Printing and loading a page in the main window run on threads of their own, so the
 * decision does not wait for them.
 */
#include "main/navigation_policy.h"

#include <optional>
#include <string_view>

#include "app/main_window.h"
#include "download/download_tables.h"
#include "download/downloads.h"
#include "download/handoff.h"
#include "notify/reveal.h"
#include "shell/local_origin.h"
#include "support/failure.h"
#include "support/thread.h"

namespace norla {

namespace {

constexpr std::string_view kPrintScheme = "norla-print";

// Asked before the frame check in on_navigation, so frames inside a page may load these schemes
// too.
bool stays_in_window(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "blob" || scheme == "data" || scheme == "about" ||
         scheme == shell::kLocalScheme;
}

void reveal_download(shell::Application& app, const std::string& id) {
  std::optional<std::filesystem::path> path;
  {
    auto finished = lock_finished_downloads();
    if (finished.poisoned()) return;
    auto it = finished->find(id);
    // A failed download has an entry as well, but nothing is revealed for it. The path is copied
    // out so that the lock is free before the file is shown.
    if (it == finished->end() || !it->second.ok) return;
    path = it->second.path;
  }
  reveal_file(app, *path);
}

// "notify/<id>" and "reveal/<id>"; anything else does nothing.
void dispatch_download(const shell::AppHandle& app, const Url& url) {
  const std::string path = url.pathname();
  // Split at the first slash: "reveal/ab12" gives the action "reveal" and the id "ab12".
  const auto slash = path.find('/');
  if (slash == std::string::npos) return;
  const std::string_view action = std::string_view(path).substr(0, slash);
  const std::string id = path.substr(slash + 1);
  if (action == "notify") {
    notify_download(app, id);
  } else if (action == "reveal") {
    reveal_download(*app, id);
  }
}

// Printing, the download commands and the system's handlers are the main
// frame's: a frame of another page must not reach them. Where the web view
// cannot tell frames apart, only a person's gesture lets them through.
bool from_main_frame(const shell::NavigationRequest& request) {
  // When the web view can name the frame its answer is final, so a gesture inside a subframe does
  // not help.
  if (request.is_main_frame) return *request.is_main_frame;
  return request.is_user_gesture;
}

bool is_sign_in_path(std::string_view path) {
  return path == "/api/auth/user/v1/google" || path == "/api/auth/user/v1/apple";
}

void show_sign_in_notice(shell::Application& app) {
  shell::MessageDialogOptions notice;
  notice.title = "Norla login";
  notice.message = "Google and Apple login are not ready on this system. Please use your email.";
  (void)app.dialog().show(std::move(notice), [](bool) {});
}

}  // namespace

shell::Decision on_navigation(const shell::AppHandle& app, const Url& url, const shell::NavigationRequest& request) {
  const std::string& scheme = url.scheme();
  if (stays_in_window(scheme)) return shell::Decision::Allow;
  // Everything below acts outside the page, so requests from other frames stop here.
  if (!from_main_frame(request)) return shell::Decision::Deny;
  if (scheme == kPrintScheme) {
    spawn_thread([app] { print_webview(app, std::string(kMainWindowLabel)); });
  } else if (scheme == kDownloadScheme) {
    dispatch_download(app, url);
  } else {
    // Only mailto and tel links get anywhere from here, since http and https were already allowed
    // above.
    open_external_link(*app, url);
  }
  return shell::Decision::Deny;
}

shell::Decision on_new_window(const shell::AppHandle& app, const Url& start, const Url& url,
                              const shell::NewWindowFeatures&) {
  // Tested before the origin, so that these sign-in paths bring up the notice and are not loaded
  // in the main window or the browser.
  if (is_sign_in_path(url.pathname())) {
    show_sign_in_notice(*app);
    return shell::Decision::Deny;
  }
  // The content of such a window comes from the page that opens it, so the URL alone would be of
  // no use to the system browser.
  if (url.scheme() == "blob" || url.scheme() == "about") return shell::Decision::Allow;
  if (same_origin(url, start)) {
    spawn_thread([app, url] { navigate_main_window(*app, url); });
  } else {
    open_external_link(*app, url);
  }
  return shell::Decision::Deny;
}

void open_external_link(shell::Application& app, const Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
  if (auto opened = app.opener().open_url(url.href()); !opened) {
    report_failure("could not open link", opened.error().message);
  }
}

void print_webview(shell::AppHandle app, std::string label) {
  // Looked up by label on this thread, because the window may be gone by the time it runs.
  auto window = app->get_webview_window(label);
  if (!window) return;
  if (auto printed = window->print(); !printed) report_failure("could not print", printed.error().message);
}

}  // namespace norla
