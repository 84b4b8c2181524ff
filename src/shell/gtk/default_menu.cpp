/*
 * Builds the fallback menu bar from standard items, so each entry carries an action kind instead
 * of a handler of its own.
 */
#include "shell/gtk/default_menu.h"

namespace norla::shell::gtk {

Menu shell_default_menu(const std::string& product_name) {
  using I = MenuItem;
  using S = StandardItem;
  Menu menu;
  // The third argument is the accelerator, and items without one show none. The app builder
  // refuses a menu with an accelerator that does not parse, so a mistyped one stops startup. An
  // empty product name gives plain "About", with no trailing space.
  menu.items = {
      I::submenu("File", true,
                 {I::standard_item(S::CloseWindow, "Close Window"), I::standard_item(S::Quit, "Quit", "CmdOrCtrl+Q")}),
      I::submenu("Edit", true,
                 {I::standard_item(S::Undo, "Undo", "CmdOrCtrl+Z"), I::standard_item(S::Redo, "Redo", "CmdOrCtrl+Shift+Z"),
                  I::separator(), I::standard_item(S::Cut, "Cut", "CmdOrCtrl+X"),
                  I::standard_item(S::Copy, "Copy", "CmdOrCtrl+C"), I::standard_item(S::Paste, "Paste", "CmdOrCtrl+V"),
                  I::standard_item(S::SelectAll, "Select All", "CmdOrCtrl+A")}),
      I::submenu("Window", true, {I::standard_item(S::Minimize, "Minimize"), I::standard_item(S::Maximize, "Maximize")}),
      I::submenu("Help", true,
                 {I::standard_item(S::About, product_name.empty() ? "About" : "About " + product_name)}),
  };
  return menu;
}

}  // namespace norla::shell::gtk
