/*
 * Looks the window up by its label on every call instead of keeping a handle, so each function
 * copes with the window being absent: actions then do nothing, and the question of being in front
 * is answered with false.
 */
#include "app/main_window.h"

namespace norla {

bool is_main_window_label(std::string_view label) { return label == kMainWindowLabel; }

void show_main_window(shell::Application& app) {
  auto window = app.get_webview_window(kMainWindowLabel);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void navigate_main_window(shell::Application& app, const Url& url) {
  if (auto window = app.get_webview_window(kMainWindowLabel)) (void)window->navigate(url.href());
}

bool main_window_in_front(shell::Application& app) {
  auto window = app.get_webview_window(kMainWindowLabel);
  if (!window) return false;
  auto visible = window->is_visible();
  // The first test catches an error and the second reads the answer, which may be dereferenced
  // only after the first has passed.
  if (!visible || !*visible) return false;
  auto focused = window->is_focused();
  return focused && *focused;
}

}  // namespace norla
