/*
 * Extends the shell's default menu with find commands and a "Go" submenu, and carries out clicks
 * on them. The two halves meet in the item ids: build_app_menu assigns them, and on_menu_event
 * looks them up in kActions, then runs that row's script in the main window or loads the built-in
 * page. An id without a row is ignored here.
 */
#include "main/app_menu.h"

#include <array>
#include <string_view>

#include "app/main_window.h"
#include "shell/local_origin.h"
#include "support/failure.h"
#include "support/url.h"

namespace norla {

namespace {

// Each id must equal the one given to its item in build_app_menu, or the click does nothing.
struct MenuAction {
  std::string_view id;
  std::string_view script;  // empty: navigate home
};

// The count has to follow the rows: one row too many does not compile, one too few leaves a row
// with an empty id. The "?." in the find scripts makes them do nothing on a page without
// __norlaFind.
constexpr std::array<MenuAction, 7> kActions{{
    {"home", ""},
    {"back", "history.back()"},
    {"forward", "history.forward()"},
    {"reload", "location.reload()"},
    {"find", "window.__norlaFind?.open()"},
    {"find_next", "window.__norlaFind?.step(1)"},
    {"find_previous", "window.__norlaFind?.step(-1)"},
}};

}  // namespace

Result<shell::Menu> build_app_menu(shell::Application& app) {
  auto menu = app.default_menu();
  if (!menu) return menu;

  for (auto& top : menu->items) {
    // With no submenu titled exactly "Edit" the find commands are left out, while "Go" is still
    // added.
    if (top.kind != shell::MenuItem::Kind::Submenu || top.text != "Edit") continue;
    top.items.push_back(shell::MenuItem::separator());
    top.items.push_back(shell::MenuItem::item("find", "Find\u2026", true, "CmdOrCtrl+F"));
    top.items.push_back(shell::MenuItem::item("find_next", "Find Next", true, "CmdOrCtrl+G"));
    top.items.push_back(shell::MenuItem::item("find_previous", "Find Previous", true, "CmdOrCtrl+Shift+G"));
    break;
  }

  menu->items.push_back(shell::MenuItem::submenu("Go", true,
                                                 {
                                                     shell::MenuItem::item("home", "Home", true, "CmdOrCtrl+Shift+H"),
                                                     shell::MenuItem::item("back", "Back", true, "CmdOrCtrl+["),
                                                     shell::MenuItem::item("forward", "Forward", true, "CmdOrCtrl+]"),
                                                     shell::MenuItem::item("reload", "Reload", true, "CmdOrCtrl+R"),
                                                 }));
  return menu;
}

void on_menu_event(shell::Application& app, const shell::MenuEvent& event) {
  auto window = app.get_webview_window(kMainWindowLabel);
  if (!window) return;
  for (const auto& action : kActions) {
    if (event.id != action.id) continue;
    Status done;
    if (action.script.empty()) {
      auto home = Url::parse(shell::local_url("index.html"));
      // This URL comes from a constant of the program, so failing to parse ends it, whereas a
      // failed navigate or eval is only reported.
      if (!home) fatal("the built-in loading page URL does not parse: " + home.error().message);
      done = window->navigate(home->href());
    } else {
      done = window->eval(action.script);
    }
    if (!done) report_failure("menu action failed", done.error().message);
    return;
  }
}

}  // namespace norla
