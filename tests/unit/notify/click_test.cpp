/*
 * Feeds notification records to the click handler and checks four outlets: the window's calls,
 * links handed to the opener, reported campaigns and revealed files. The table test runs each
 * record against a fresh fake app with a main window, and the second test makes the outlets fail
 * and expects silence.
 */
#include "notify/click.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_shell.h"

namespace norla::testing {
namespace {

using ::testing::ElementsAreArray;

const std::vector<std::string> kForward = {"show", "unminimize", "set_focus"};

// Rows list their values in this field order, and window_calls is compared as the complete list,
// with the forward calls included.
struct ClickCase {
  const char* what;
  Notification record;
  bool push_on;
  std::vector<std::string> window_calls;  // after show, unminimize, set_focus unless revealed
  std::vector<std::string> opened;
  std::vector<std::string> reports;
  std::vector<std::string> revealed;
};

// Leaves the last field, the file path, empty; a path would make the click reveal a file instead
// of following the url.
Notification push(std::optional<std::string> url, std::optional<std::string> campaign = std::nullopt) {
  return Notification{"Title", "Body", std::move(url), std::move(campaign), std::nullopt};
}

std::vector<std::string> with_forward(std::vector<std::string> more) {
  auto calls = kForward;
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// A path wins over everything else: the first row also has a url and a campaign, yet the file is
// revealed, nothing is reported and the window stays untouched. The other rows bring the window
// forward before anything else happens.
TEST(NotificationClick, ActionTable) {
  const std::vector<ClickCase> cases = {
      {"successful download", {"Download complete", "a.pdf", "/x", "c", "/d/a.pdf"}, true, {}, {}, {}, {"/d/a.pdf"}},
      {"failed download", {"Download failed", "a.pdf", {}, {}, {}}, true, kForward, {}, {}, {}},
      {"campaign without url", push(std::nullopt, "c1"), true, kForward, {}, {"c1"}, {}},
      {"empty campaign counts", push(std::nullopt, ""), true, kForward, {}, {""}, {}},
      {"campaign with url", push("/news", "c2"), true, with_forward({"navigate:https://norla.app/news"}), {}, {"c2"}, {}},
      {"site path", push("/x?q=1#f"), true, with_forward({"navigate:https://norla.app/x?q=1#f"}), {}, {}, {}},
      {"trimmed", push("  /x\t\n"), true, with_forward({"navigate:https://norla.app/x"}), {}, {}, {}},
      {"unicode blanks", push("\u3000/x\u00A0\u2029"), true, with_forward({"navigate:https://norla.app/x"}), {}, {}, {}},
      {"only blanks", push("   "), true, kForward, {}, {}, {}},
      {"two slashes", push("//evil/x"), true, kForward, {}, {}, {}},
      {"default port", push("https://norla.app:443/p"), true, with_forward({"navigate:https://norla.app/p"}), {}, {}, {}},
      {"other scheme same host", push("http://norla.app/p"), true, kForward, {"http://norla.app/p"}, {}, {}},
      {"other site", push("https://example.com/a"), true, kForward, {"https://example.com/a"}, {}, {}},
      {"mail address", push("mailto:a@example.com"), true, kForward, {}, {}, {}},
      {"not a url", push("not a url"), true, kForward, {}, {}, {}},
      {"backslash after slash", push("/\\evil.example/x"), true, kForward, {"https://evil.example/x"}, {}, {}},
      {"tab after slash", push("/\t/evil.example"), true, kForward, {"https://evil.example/"}, {}, {}},
      {"push off", push("/x", "c3"), false, kForward, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp app;
    auto window = app.add_window("main");
    std::vector<std::string> reports;
    // The callback writes into reports by reference, so reports is declared first and outlives the
    // state.
    PushClick state{*Url::parse("https://norla.app/"), [&](std::string id) { reports.push_back(std::move(id)); }};
    // A null state means push is off: that row has both a url and a campaign, and neither is used.
    on_notification_click(app, c.record, c.push_on ? &state : nullptr);
    EXPECT_THAT(window->calls(), ElementsAreArray(c.window_calls));
    EXPECT_THAT(app.opener_plugin.opened, ElementsAreArray(c.opened));
    EXPECT_THAT(reports, ElementsAreArray(c.reports));
    std::vector<std::string> revealed;
    for (const auto& p : app.opener_plugin.revealed) revealed.push_back(p.string());
    EXPECT_THAT(revealed, ElementsAreArray(c.revealed));
  }
}

TEST(NotificationClick, FailuresAreSilentAndAMissingWindowIsNoError) {
  FakeApp app;
  // Met by the second click alone, since its url leads to another site.
  app.opener_plugin.error = "no browser";
  PushClick state{*Url::parse("https://norla.app/"), [](std::string) {}};
  ::testing::internal::CaptureStderr();
  on_notification_click(app, push("/x"), &state);  // no window "main"
  on_notification_click(app, push("https://example.com/"), &state);
  auto window = app.add_window("main");
  window->failing["navigate"] = "refused";
  window->failing["show"] = "refused";
  on_notification_click(app, push("/x"), &state);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The window was added after the first two clicks, so this is the third click's list: neither
  // the failed show nor the failed navigate cuts it short.
  EXPECT_THAT(window->calls(), ElementsAreArray(with_forward({"navigate:https://norla.app/x"})));
}

}  // namespace
}  // namespace norla::testing
