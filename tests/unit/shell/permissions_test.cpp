/*
 * Checks which pages may call which command from which window. The grants resolved for the site's
 * host are matched against a call, and an empty list from allowed_grants means refusal. Most rows
 * of the table differ from an allowed call in one respect, so a failing row points at the rule
 * that moved.
 */
#include <gtest/gtest.h>

#include "config/grants.h"
#include "shell/local_origin.h"

namespace norla::shell {
namespace {

TEST(CommandAccess, OneCommandFromTheLocalPagesTheSiteAndLocalServers) {
  auto grants = config::resolve_grants("norla.app");
  ASSERT_TRUE(grants);
  // Pins the whole set, so that granting one more command fails here until this test is changed
  // too.
  ASSERT_EQ(grants->allowed.size(), 1u);
  EXPECT_EQ(grants->allowed.at("plugin:window|set_background_color").size(), 5u);
  EXPECT_TRUE(grants->denied.empty());
  EXPECT_FALSE(grants->app_permissions);

  auto local = Url::parse(std::string(kLocalOrigin) + "/");
  ASSERT_TRUE(local);
  const Url& local_origin = *local;

  struct Case {
    const char* page;
    const char* command;
    const char* window;
    bool allowed;
  };
  const char* const kCmd = "plugin:window|set_background_color";
  // Port 443 is the default of https and equals no port, while 8443 does not. app.norla.app and
  // a.b.norla.app pass, but evilnorla.app does not, as no dot comes before the site's name. Local
  // servers are matched by http with or without a port, never by https. Window labels and command
  // names are compared with their letter case.
  const Case cases[] = {
      {"norla-app://localhost/index.html", kCmd, "main", true},
      {"https://norla.app/", kCmd, "main", true},
      {"https://norla.app/a/b?q=1#frag", kCmd, "main", true},
      {"https://norla.app:443/x", kCmd, "main", true},
      {"http://norla.app/", kCmd, "main", false},
      {"https://norla.app:8443/", kCmd, "main", false},
      {"https://app.norla.app/settings", kCmd, "main", true},
      {"https://a.b.norla.app/", kCmd, "main", true},
      {"https://evilnorla.app/", kCmd, "main", false},
      {"https://norla.app.evil.example/", kCmd, "main", false},
      {"http://localhost:5173/", kCmd, "main", true},
      {"http://localhost/", kCmd, "main", true},
      {"http://127.0.0.1/", kCmd, "main", true},
      {"http://127.0.0.1:8080/x", kCmd, "main", true},
      {"https://localhost:5173/", kCmd, "main", false},
      {"https://127.0.0.1/", kCmd, "main", false},
      {"https://example.com/", kCmd, "main", false},
      {"https://norla.app/", kCmd, "Main", false},
      {"https://norla.app/", kCmd, "other", false},
      {"norla-app://localhost/index.html", kCmd, "popup", false},
      {"norla-app://elsewhere/index.html", kCmd, "main", false},
      {"other-app://localhost/index.html", kCmd, "main", false},
      {"https://norla.app/", "plugin:dialog|message", "main", false},
      {"norla-app://localhost/index.html", "plugin:dialog|message", "main", false},
      {"https://norla.app/", "plugin:window-state|save_window_state", "main", false},
      {"https://norla.app/", "PLUGIN:WINDOW|SET_BACKGROUND_COLOR", "main", false},
      {"https://norla.app/", "plugin:window|set_background_Color", "main", false},
      {"https://norla.app/", "set_background_color", "main", false},
  };
  for (const auto& c : cases) {
    auto page = Url::parse(c.page);
    ASSERT_TRUE(page) << c.page;
    // The call holds a pointer into page, which therefore has to outlive it. The window's name
    // fills two fields.
    CommandCall call{c.command, c.window, c.window, &*page};
    EXPECT_EQ(!allowed_grants(*grants, call, local_origin).empty(), c.allowed) << c.page << " " << c.command << " "
                                                                               << c.window;
  }
}

TEST(CommandAccess, RefusalNamesTheCommand) {
  EXPECT_NE(refusal_message("plugin:dialog|message").find("plugin:dialog|message"), std::string::npos);
}

}  // namespace
}  // namespace norla::shell
