// The application menu as a GtkMenuBar, with its accelerators on the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/types.h"
#include "support/error.h"

namespace norla::shell::gtk {

// "CmdOrCtrl+Shift+G" -> (GDK_KEY_g, GDK_CONTROL_MASK | GDK_SHIFT_MASK).
// Needs no display.
Result<std::pair<guint, GdkModifierType>> parse_accelerator(std::string_view accelerator);

// Every accelerator of the menu parses; the builder's check before any window exists.
Status check_menu(const Menu& menu);

struct MenuBarActions {
  std::function<void(const std::string& id)> on_item;  // a plain item was chosen
  std::function<void()> on_quit;                       // the standard Quit item
  std::string program_name;                            // the About dialog
  std::string version;
};

// Renders `menu` for `window`, whose web view the editing items act on, and adds
// the accelerators to the window (they reach the menu before the web view sees
// the keys). Returns the floating menu bar for the caller to pack.
Result<GtkWidget*> build_menu_bar(const Menu& menu, GtkWindow* window, WebKitWebView* view, MenuBarActions actions);

}  // namespace norla::shell::gtk
