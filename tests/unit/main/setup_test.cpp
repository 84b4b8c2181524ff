/*
 * Runs setup_app against the fake shell and checks the order of its steps and which failures end
 * it. The window is built first and the tray last. A window or tray failure is returned as the
 * error, while push that cannot start costs only a line on stderr. The update checks run on their
 * own thread, so the test has to wait for the first one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "main/setup.h"
#include "support/fake_shell.h"

namespace norla {
namespace {

// With run_posted_at_once set, posted work runs inline and no event loop is needed.
std::shared_ptr<testing::FakeApp> make_app() {
  auto app = std::make_shared<testing::FakeApp>();
  app->run_posted_at_once = true;
  return app;
}

// The window's handlers hold the application, as they do in the shell;
// drop them so the fake can go.
void release(const std::shared_ptr<testing::FakeApp>& app) {
  // The cast gives null when there is no main window, and nothing is done then.
  if (auto w = std::dynamic_pointer_cast<testing::FakeWindow>(app->get_webview_window("main"))) w->options = {};
}

TEST(Setup, BuildsTheWindowThenTheTray) {
  auto app = make_app();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(app));
  ::testing::internal::GetCapturedStderr();
  auto calls = app->log.calls();
  // Has to stop the test on failure, because front() and back() need a log that is not empty.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "build_window:main");
  EXPECT_EQ(calls.back(), "build_tray:main");

  auto w = std::dynamic_pointer_cast<testing::FakeWindow>(app->get_webview_window("main"));
  ASSERT_TRUE(w);
  const auto& o = w->options;
  EXPECT_EQ(o.url, "norla-app://localhost/index.html");
  EXPECT_EQ(o.title, "Norla");
  EXPECT_EQ(o.inner_width, 1280);
  EXPECT_EQ(o.inner_height, 820);
  EXPECT_EQ(o.min_width, 800);
  EXPECT_EQ(o.min_height, 560);
  EXPECT_TRUE(o.center);
  EXPECT_EQ(o.background_color, (shell::Color{252, 252, 250, 255}));
  EXPECT_FALSE(o.drag_drop_handler);
  EXPECT_TRUE(o.zoom_hotkeys);
  ASSERT_EQ(o.initialization_scripts.size(), 1u);
  EXPECT_TRUE(o.initialization_scripts[0].main_frame_only);
  // The script is limited to the main frame twice: by the flag above, and by its own first line,
  // which compares window with window.top.
  EXPECT_EQ(o.initialization_scripts[0].source.rfind("if (window.top === window) {", 0), 0u);
  EXPECT_TRUE(o.on_navigation && o.on_new_window && o.on_download);
  release(app);
}

TEST(Setup, PushOffStillStartsTheUpdateChecksAndTheTray) {
  auto app = make_app();  // no app data folder: push cannot start
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(app));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("push is off: ")) << err;
  // One newline means exactly one line, so nothing else may complain during this setup.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(app->log.calls().back(), "build_tray:main");

  // The update thread's first check runs at once.
  bool checked = false;
  for (int i = 0; i < 2000 && !checked; ++i) {
    {
      // The update thread writes this counter, so it is read under the plugin's mutex. The inner
      // block frees the mutex before the sleep; otherwise the thread could be held up while the
      // test waits for it.
      std::lock_guard lock(app->updater_plugin.mutex);
      checked = app->updater_plugin.checks > 0;
    }
    if (!checked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(checked);
  release(app);
}

TEST(Setup, WindowFailureStopsEverythingElse) {
  auto app = make_app();
  app->window_build_error = "no display";
  auto r = setup_app(app);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no display");
  // The log holds the one failed attempt and no build_tray, so setup returned before going on.
  EXPECT_EQ(app->log.calls(), (std::vector<std::string>{"build_window:main"}));
}

TEST(Setup, TrayFailureIsAnError) {
  auto app = make_app();
  app->tray_build_error = "no tray";
  ::testing::internal::CaptureStderr();
  auto r = setup_app(app);
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no tray");
  // The tray fails after the window is built, so the window's handlers still have to be dropped
  // here.
  release(app);
}

}  // namespace
}  // namespace norla
