// The tray icon and close-to-hide.
#pragma once

#include "shell/application.h"
#include "shell/builder.h"

namespace norla {

// The item ids set here are the ones on_tray_menu_event compares, so change both together.
shell::TrayIconOptions tray_icon_options(const shell::Application& app);

void on_tray_menu_event(shell::Application& app, const shell::MenuEvent& event);
void on_tray_icon_event(shell::Application& app, const shell::TrayIconEvent& event);
// Turns closing the main window into hiding it.
void on_window_event(shell::WebviewWindow& window, shell::WindowEvent& event);

}  // namespace norla
