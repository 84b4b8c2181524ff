/*
 * Checks that the fake window logs calls by name, even one set to fail, and that lookup by label
 * gives the same window or null.
 */
#include <gtest/gtest.h>

#include "support/fake_shell.h"

namespace norla {
namespace {

TEST(FakeShell, RecordsWindowCallsInOrder) {
  testing::FakeApp app;
  auto w = app.add_window("main");
  w->failing["hide"] = "gone";
  EXPECT_TRUE(w->show());
  EXPECT_FALSE(w->hide());
  EXPECT_EQ(app.log.calls(), (std::vector<std::string>{"show", "hide"}));
  EXPECT_EQ(app.get_webview_window("main"), w);
  EXPECT_EQ(app.get_webview_window("other"), nullptr);
}

}  // namespace
}  // namespace norla
