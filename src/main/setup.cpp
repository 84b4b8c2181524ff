/*
 * Brings the application up in order: the main window with its init script, push, the update
 * checks on their own thread, and last the tray icon. main_window_options connects the window's
 * navigation, new-window and download events to the code that decides on them. Only a window or
 * tray icon that cannot be built makes setup_app return an error.
 */
#include "main/setup.h"

#include "app/main_window.h"
#include "app/start_url.h"
#include "download/downloads.h"
#include "main/navigation_policy.h"
#include "main/start_push.h"
#include "main/tray.h"
#include "scripts/init_script.h"
#include "scripts/platform.h"
#include "shell/local_origin.h"
#include "support/thread.h"
#include "update/update_checks.h"

namespace norla {

shell::WebviewWindowOptions main_window_options(const shell::AppHandle& app, std::string init_script) {
  shell::WebviewWindowOptions o;
  o.label = std::string(kMainWindowLabel);
  // The window begins on the built-in page; start_url() below only serves to tell the site's own
  // new windows from others.
  o.url = shell::local_url("index.html");
  o.title = "Norla";
  o.inner_width = 1280;
  o.inner_height = 820;
  o.min_width = 800;
  o.min_height = 560;
  o.center = true;
  o.background_color = shell::Color{252, 252, 250, 255};
  o.drag_drop_handler = false;
  o.zoom_hotkeys = true;
  o.initialization_scripts.push_back({std::move(init_script), true});
  // The handlers outlive this call, so each one holds its own copy of the app handle.
  o.on_navigation = [app](const Url& url, const shell::NavigationRequest& request) {
    return on_navigation(app, url, request);
  };
  o.on_new_window = [app, start = start_url()](const Url& url, const shell::NewWindowFeatures& features) {
    return on_new_window(app, start, url, features);
  };
  o.on_download = [app](shell::WebviewWindow& webview, shell::DownloadEvent& event) {
    return on_download(app, webview, event);
  };
  return o;
}

Status setup_app(shell::AppHandle app) {
  const std::string site_root = site_root_url().href();
  const std::string version = app->package_info().version.text();
  std::string script = compose_init_script(site_root, version, kPlatformName);

  if (auto window = app->build_webview_window(main_window_options(app, std::move(script))); !window) {
    return tl::unexpected(window.error());
  }

  // Returns no status: when push cannot be prepared, the start goes on without it.
  start_push(app);

  spawn_thread([app] { run_update_checks(app); });

  // By now the window exists and the update thread has been started, so an error here does not
  // mean that nothing ran.
  if (auto tray = app->build_tray_icon(tray_icon_options(*app)); !tray) return tl::unexpected(tray.error());
  return {};
}

}  // namespace norla
