/*
 * Checks how build_app_menu extends the application's default menu with find items and a Go
 * submenu, and how on_menu_event turns an item's id into one call on the main window. The two
 * halves meet only through the ids: those set on the built items have to be the ones the event
 * handler knows.
 */
#include <gtest/gtest.h>

#include "main/app_menu.h"
#include "support/fake_shell.h"

namespace norla {
namespace {

// Lists one level only, without going into submenus. Separators show as "-" so that their position
// can be compared too.
std::vector<std::string> texts(const std::vector<shell::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.kind == shell::MenuItem::Kind::Separator ? "-" : i.text);
  return out;
}

TEST(AppMenu, AddsFindItemsToEditAndAppendsGo) {
  testing::FakeApp app;
  auto menu = build_app_menu(app);
  ASSERT_TRUE(menu);
  EXPECT_EQ(texts(menu->items), (std::vector<std::string>{"File", "Edit", "Window", "Help", "Go"}));
  const auto& edit = menu->items[1].items;
  // Must stop the test when it fails: with fewer than four items, edit.end() - 4 would point
  // before the start.
  ASSERT_GE(edit.size(), 4u);
  // Only the last four items are looked at, because the find items go after whatever the default
  // Edit menu already holds.
  auto tail = std::vector<shell::MenuItem>(edit.end() - 4, edit.end());
  EXPECT_EQ(texts(tail), (std::vector<std::string>{"-", "Find\u2026", "Find Next", "Find Previous"}));
  EXPECT_EQ(tail[1].id, "find");
  EXPECT_EQ(tail[1].accelerator, "CmdOrCtrl+F");
  EXPECT_EQ(tail[2].accelerator, "CmdOrCtrl+G");
  EXPECT_EQ(tail[3].id, "find_previous");
  EXPECT_EQ(tail[3].accelerator, "CmdOrCtrl+Shift+G");

  const auto& go = menu->items[4];
  EXPECT_TRUE(go.enabled);
  std::vector<std::string> ids, accels;
  for (const auto& i : go.items) {
    ids.push_back(i.id);
    accels.push_back(i.accelerator);
  }
  EXPECT_EQ(texts(go.items), (std::vector<std::string>{"Home", "Back", "Forward", "Reload"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"home", "back", "forward", "reload"}));
  EXPECT_EQ(accels, (std::vector<std::string>{"CmdOrCtrl+Shift+H", "CmdOrCtrl+[", "CmdOrCtrl+]", "CmdOrCtrl+R"}));
}

TEST(AppMenu, WithoutEditOnlyGoIsAdded) {
  testing::FakeApp app;
  shell::Menu m;
  // Neither item may be taken for the Edit menu: this one is a submenu with the wrong case, the
  // next has the right text but is not a submenu.
  m.items.push_back(shell::MenuItem::submenu("edit", true, {}));
  m.items.push_back(shell::MenuItem::item("Edit", "Edit", true, ""));  // an item, not a submenu
  app.default_menu_value = m;
  auto menu = build_app_menu(app);
  ASSERT_TRUE(menu);
  EXPECT_EQ(texts(menu->items), (std::vector<std::string>{"edit", "Edit", "Go"}));
  EXPECT_TRUE(menu->items[0].items.empty());
}

TEST(AppMenu, EventActions) {
  struct Case {
    const char* id;
    const char* call;  // nullptr: nothing
  };
  // The find scripts use ?. so that a page without __norlaFind does nothing instead of throwing.
  // Ids match exactly, so "Home" is ignored, and tray ids have no effect here.
  for (auto c : {Case{"home", "navigate:norla-app://localhost/index.html"}, Case{"back", "eval:history.back()"},
                 Case{"forward", "eval:history.forward()"}, Case{"reload", "eval:location.reload()"},
                 Case{"find", "eval:window.__norlaFind?.open()"}, Case{"find_next", "eval:window.__norlaFind?.step(1)"},
                 Case{"find_previous", "eval:window.__norlaFind?.step(-1)"}, Case{"tray-open", nullptr},
                 Case{"tray-quit", nullptr}, Case{"Home", nullptr}, Case{"", nullptr}}) {
    // A new application for each id keeps the log free of the calls of earlier cases.
    testing::FakeApp app;
    app.add_window("main");
    on_menu_event(app, {c.id});
    EXPECT_EQ(app.log.calls(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.id;
  }
}

TEST(AppMenu, FailedRequestWritesOneLine) {
  testing::FakeApp app;
  app.add_window("main")->failing["eval"] = "web view gone";
  ::testing::internal::CaptureStderr();
  // The window's error text is put after a fixed prefix, and the failure goes no further than this
  // one line.
  on_menu_event(app, {"reload"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "menu action failed: web view gone\n");
}

TEST(AppMenu, NoWindowNoAction) {
  testing::FakeApp app;
  ::testing::internal::CaptureStderr();
  // A missing window is not an error: the event is dropped without a line.
  on_menu_event(app, {"reload"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app.log.calls().empty());
}

}  // namespace
}  // namespace norla
