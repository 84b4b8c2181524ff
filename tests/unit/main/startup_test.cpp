/*
 * Covers what is fixed before and around setup: the order in which configure_builder registers
 * things, which window label counts as the main one, what a second start does, and how the site
 * root is derived from the start URL.
 */
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/start_url.h"
#include "main/run.h"
#include "support/fake_shell.h"

namespace norla {
namespace {

TEST(Startup, RegistersPluginsThenHandlersInOrder) {
  testing::FakeBuilder builder;
  configure_builder(builder);
  EXPECT_EQ(builder.order, (std::vector<std::string>{"plugin:single-instance", "plugin:dialog", "plugin:updater",
                                                     "plugin:opener", "plugin:window-state", "menu", "menu-listener",
                                                     "window-listener", "setup"}));
  // The indexes 4 and 3 rely on the order checked above. If another plugin stood there, std::get
  // would throw.
  auto& ws = std::get<shell::WindowStatePluginSpec>(builder.plugins[4]).settings;
  EXPECT_EQ(ws.state_flags, 0x3Fu);
  EXPECT_EQ(ws.filename, ".window-state.json");
  EXPECT_TRUE(ws.filter("main"));
  EXPECT_FALSE(std::get<shell::OpenerPluginSpec>(builder.plugins[3]).open_links_from_pages);
}

TEST(Startup, OnlyTheExactLabelMainIsTheMainWindow) {
  struct Case {
    const char* label;
    bool main;
  };
  // Each near miss differs in one way: case, an extra or missing letter, no text, or a leading
  // space.
  for (auto c : {Case{"main", true}, Case{"Main", false}, Case{"MAIN", false}, Case{"main2", false},
                 Case{"mai", false}, Case{"", false}, Case{" main", false}}) {
    EXPECT_EQ(is_main_window_label(c.label), c.main) << c.label;
  }
}

TEST(Startup, SecondInstanceBringsTheWindowForward) {
  testing::FakeApp app;
  app.add_window("main");
  // The arguments and the working directory have no effect; the existing window is only shown,
  // restored and focused.
  on_second_instance(app, {"norla", "--anything"}, "/tmp");
  EXPECT_EQ(app.log.calls(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

// Only the scheme, host and port of the start URL survive: its path, query
// and fragment never reach the site root.
TEST(Startup, SiteRootKeepsOnlyTheStartUrlsOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://norla.app", "https://norla.app/"},
      {"https://norla.app/", "https://norla.app/"},
      {"https://norla.app/app/notes?tab=1#top", "https://norla.app/"},
      {"https://127.0.0.1:8443/onboarding", "https://127.0.0.1:8443/"},
  };
  // A port that is not the default belongs to the origin, so 8443 stays while /onboarding goes.
  // The root ends in a slash even if the start URL has none.
  for (auto [start, root] : cases) EXPECT_EQ(site_root_of(*Url::parse(start)).href(), root) << start;
}

}  // namespace
}  // namespace norla
