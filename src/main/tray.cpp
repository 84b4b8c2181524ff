/*
 * Keeps the application within reach after its window is closed: on_window_event hides the main
 * window, and the tray icon or its menu shows it again. Quitting from the tray menu exits the
 * application.
 */
#include "main/tray.h"

#include "app/main_window.h"

namespace norla {

shell::TrayIconOptions tray_icon_options(const shell::Application& app) {
  shell::TrayIconOptions o;
  o.id = std::string(kMainWindowLabel);
  o.tooltip = "Norla";
  o.icon = app.default_window_icon();
  auto open = shell::MenuItem::item("tray-open", "Open Norla", true, "");
  auto quit = shell::MenuItem::item("tray-quit", "Quit Norla", true, "");
  o.menu.items = {std::move(open), std::move(quit)};
  // A left click already shows the window through on_tray_icon_event, so it must not open the menu
  // as well.
  o.menu_on_left_click = false;
  o.on_menu_event = on_tray_menu_event;
  o.on_tray_icon_event = on_tray_icon_event;
  return o;
}

void on_tray_menu_event(shell::Application& app, const shell::MenuEvent& event) {
  if (event.id == "tray-open") {
    show_main_window(app);
  } else if (event.id == "tray-quit") {
    app.exit(0);
  }
}

void on_tray_icon_event(shell::Application& app, const shell::TrayIconEvent& event) {
  // Press and release arrive as separate states; acting on the release alone shows the window once
  // per click.
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Released) {
    show_main_window(app);
  }
}

void on_window_event(shell::WebviewWindow& window, shell::WindowEvent& event) {
  // Other windows, such as a blob window that on_new_window allowed, close as usual.
  if (event.kind == shell::WindowEvent::Kind::CloseRequested && window.label() == kMainWindowLabel) {
    event.prevent_close();
    (void)window.hide();
  }
}

}  // namespace norla
