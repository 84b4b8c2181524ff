/*
 * Runs the tray handlers against a fake shell and compares the calls it logs with an exact list,
 * so a surplus call fails a test just as a missing one does. The event tests loop over a table and
 * build a fresh fake for each row, which keeps the log of one row out of the next.
 */
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "main/app_menu.h"
#include "main/tray.h"
#include "support/fake_shell.h"

namespace norla {
namespace {

using Calls = std::vector<std::string>;
// Bringing the window forward means these calls in this order; comparing whole vectors makes the
// order part of the check.
const Calls kForward{"show", "unminimize", "set_focus"};

TEST(Tray, ShowMainWindowKeepsOrderAndIgnoresFailures) {
  testing::FakeApp app;
  auto w = app.add_window("main");
  // Two of the three steps fail, yet the full list is expected: a failed call is still logged and
  // must not stop the later ones.
  w->failing["show"] = "no";
  w->failing["unminimize"] = "no";
  show_main_window(app);
  EXPECT_EQ(app.log.calls(), kForward);
}

TEST(Tray, ShowMainWindowWithoutWindowDoesNothing) {
  testing::FakeApp app;
  // A window exists under another label, so falling back to whatever window is there would be
  // caught.
  app.add_window("other");
  show_main_window(app);
  EXPECT_TRUE(app.log.calls().empty());
}

TEST(Tray, MenuEvents) {
  struct Case {
    const char* id;
    Calls calls;
  };
  // Ids must match exactly: a different case or a trailing blank does nothing, and quitting exits
  // with code 0 without touching the window.
  for (const auto& c : {Case{"tray-open", kForward}, Case{"tray-quit", {"exit:0"}}, Case{"home", {}},
                        Case{"find", {}}, Case{"Tray-Open", {}}, Case{"tray-open ", {}}}) {
    testing::FakeApp app;
    app.add_window("main");
    on_tray_menu_event(app, {c.id});
    EXPECT_EQ(app.log.calls(), c.calls) << c.id;
  }
}

TEST(Tray, OnlyALeftReleaseShowsTheWindow) {
  using K = shell::TrayIconEvent::Kind;
  using B = shell::MouseButton;
  using S = shell::ButtonState;
  struct Case {
    K kind;
    B button;
    S state;
    bool shows;
  };
  // Rows after the first change one field of it, so a failure points to the condition that was
  // dropped.
  for (auto c : {Case{K::Click, B::Left, S::Released, true}, Case{K::Click, B::Left, S::Pressed, false},
                 Case{K::Click, B::Right, S::Released, false}, Case{K::Click, B::Middle, S::Released, false},
                 Case{K::DoubleClick, B::Left, S::Released, false}, Case{K::Enter, B::Left, S::Released, false},
                 Case{K::Move, B::Left, S::Released, false}, Case{K::Leave, B::Left, S::Released, false}}) {
    testing::FakeApp app;
    app.add_window("main");
    shell::TrayIconEvent e;
    e.kind = c.kind;
    e.button = c.button;
    e.state = c.state;
    e.id = "main";
    on_tray_icon_event(app, e);
    EXPECT_EQ(app.log.calls(), c.shows ? kForward : Calls{}) << static_cast<int>(c.kind);
  }
}

TEST(Tray, CloseOfMainBecomesHide) {
  using K = shell::WindowEvent::Kind;
  struct Case {
    const char* label;
    K kind;
    bool prevented;
  };
  for (auto c : {Case{"main", K::CloseRequested, true}, Case{"main", K::Destroyed, false},
                 Case{"main", K::Resized, false}, Case{"main", K::Focused, false},
                 Case{"popup", K::CloseRequested, false}, Case{"Main", K::CloseRequested, false}}) {
    testing::FakeWindow w(c.label);
    shell::WindowEvent e;
    e.kind = c.kind;
    on_window_event(w, e);
    EXPECT_EQ(e.close_prevented, c.prevented) << c.label;
    // Hiding and preventing belong together: without the prevention the window would still be
    // closed, without the hide it would stay on screen.
    EXPECT_EQ(w.calls(), c.prevented ? Calls{"hide"} : Calls{}) << c.label;
  }
}

TEST(Tray, OptionsAndNoIcon) {
  testing::FakeApp app;
  auto o = tray_icon_options(app);
  EXPECT_EQ(o.id, "main");
  EXPECT_EQ(o.tooltip, "Norla");
  EXPECT_FALSE(o.icon.has_value());
  EXPECT_FALSE(o.menu_on_left_click);
  ASSERT_EQ(o.menu.items.size(), 2u);
  EXPECT_EQ(o.menu.items[0].id, "tray-open");
  EXPECT_EQ(o.menu.items[0].text, "Open Norla");
  EXPECT_EQ(o.menu.items[1].id, "tray-quit");
  EXPECT_EQ(o.menu.items[1].text, "Quit Norla");
  EXPECT_TRUE(o.menu.items[1].accelerator.empty());

  // The icon comes from the app's context when the options are built; one RGBA pixel is 1 * 1 * 4
  // = 4 bytes.
  app.context_.window_icon = shell::RgbaImage{1, 1, {1, 2, 3, 4}};
  EXPECT_EQ(tray_icon_options(app).icon->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace norla
