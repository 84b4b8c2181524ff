/*
 * Tests what happens to an address when the page navigates or asks for a new window. on_navigation
 * goes by the scheme: web addresses load, mailto and tel go to the system's opener, and the
 * norla-print and norla-download addresses are commands that are carried out but never loaded.
 * on_new_window also compares the address with the start URL, to choose between the main window,
 * the opener and a sign-in notice. Printing and navigating from these two run on a thread, so
 * tests wait for the call log, while toasts, dialogs and opened links are checked at once.
 */
#include "main/navigation_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "download/download_tables.h"
#include "notify/notification.h"
#include "support/fake_shell.h"

namespace norla::testing {
namespace {

// A navigation of the main frame, as the engine reports one of a page.
const shell::NavigationRequest kMainFrame{true, false};

using shell::Decision;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A failed parse is reported but does not stop the test, so about:blank is returned instead of
// dereferencing a missing value.
Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *Url::parse("about:blank");
}

// Work handed to a thread shows up in the call log; bounded wait.
bool wait_for_calls(const FakeWindow& window, std::size_t count) {
  // Polls about every millisecond, up to 2000 times, so a call that never comes costs about two
  // seconds or a little more. It returns as soon as there are enough calls, so extra ones need a
  // check of their own.
  for (int i = 0; i < 2000 && window.calls().size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return window.calls().size() >= count;
}

class Policies : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global, and its poison is lifted before it is locked and filled. The guard ends
    // with SetUp, so the test body can lock the table again.
    FINISHED_DOWNLOADS.clear_poison();
    auto finished = lock_finished_downloads();
    finished->clear();
    (*finished)["00000000000000aa"] = {"/d/good.pdf", true};
    (*finished)["00000000000000bb"] = {"/d/bad.pdf", false};
  }
  void TearDown() override {
    fake->notifier_plugin.shown.clear();
    // A test may leave the table poisoned, as RevealSkipsAPoisonedTable does, so this has to come
    // before the table is cleared.
    FINISHED_DOWNLOADS.clear_poison();
    lock_finished_downloads()->clear();
  }

  // The order of these members matters: app and window are both initialized from fake, so it must
  // be declared first.
  std::shared_ptr<FakeApp> fake = std::make_shared<FakeApp>();
  shell::AppHandle app = fake;
  std::shared_ptr<FakeWindow> window = fake->add_window("main");
  Url start = url("https://norla.app/");
};

TEST_F(Policies, NavigationBySchemeOnly) {
  struct Case {
    std::string url;
    Decision decision;
    std::vector<std::string> opened;
  };
  // Parsing lower-cases the scheme, which is why HTTPS: is allowed and MAILTO: reaches the opener
  // as mailto:. A scheme that is not known is refused and opened nowhere.
  for (const auto& c : std::vector<Case>{
           {"HTTPS://Other.Example/x", Decision::Allow, {}},
           {"http://127.0.0.1:9/", Decision::Allow, {}},
           {"blob:https://norla.app/1234", Decision::Allow, {}},
           {"data:text/html,hi", Decision::Allow, {}},
           {"about:blank", Decision::Allow, {}},
           {"norla-app://localhost/index.html", Decision::Allow, {}},
           {"MAILTO:a@example.com", Decision::Deny, {"mailto:a@example.com"}},
           {"tel:+3312345", Decision::Deny, {"tel:+3312345"}},
           {"ftp://example.com/f", Decision::Deny, {}},
           {"file:///etc/passwd", Decision::Deny, {}},
           {"javascript:alert(1)", Decision::Deny, {}},
           {"unknown-scheme:x", Decision::Deny, {}},
       }) {
    SCOPED_TRACE(c.url);
    fake->opener_plugin.opened.clear();
    EXPECT_EQ(on_navigation(app, url(c.url), kMainFrame), c.decision);
    EXPECT_THAT(fake->opener_plugin.opened, ElementsAreArray(c.opened));
  }
  // Checked once after the loop, since none of these addresses may print, navigate the window or
  // show a toast.
  EXPECT_THAT(window->calls(), IsEmpty());
  EXPECT_THAT(fake->notifier_plugin.shown, IsEmpty());
}

TEST_F(Policies, APrintAddressPrintsOncePerNavigation) {
  // The scheme matches in any case, and what follows it ("now?x=1" or nothing) makes no
  // difference.
  EXPECT_EQ(on_navigation(app, url("NoRlA-PrInT:now?x=1"), kMainFrame), Decision::Deny);
  EXPECT_EQ(on_navigation(app, url("norla-print:"), kMainFrame), Decision::Deny);
  ASSERT_TRUE(wait_for_calls(*window, 2));
  // The wait above ends at the second call. This pause gives a surplus print time to show up
  // before the exact comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_THAT(window->calls(), ElementsAre("print", "print"));
}

TEST_F(Policies, OnlyTheMainFrameReachesPrintingDownloadsAndTheSystemsHandlers) {
  struct Frame {
    const char* what;
    shell::NavigationRequest request;
    bool acts;
  };
  // In each request the first value says whether it is the main frame, if known, and the second
  // whether there was a gesture. The gesture counts only when the frame is unknown; it does not
  // help a known subframe.
  const std::vector<Frame> frames{
      {"main frame", {true, false}, true},
      {"subframe", {false, false}, false},
      {"subframe, with a gesture", {false, true}, false},
      {"frame unknown, with a gesture", {std::nullopt, true}, true},
      {"frame unknown, no gesture", {std::nullopt, false}, false},
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.what);
    window->clear_calls();
    fake->opener_plugin.opened.clear();
    fake->notifier_plugin.shown.clear();
    // One address for each kind of action. They are denied whatever the frame, so the frame only
    // decides whether the action behind them happens.
    for (const char* address : {"norla-print:now", "norla-download:notify/00000000000000aa",
                                "norla-download:reveal/00000000000000aa", "mailto:a@example.com", "tel:+3312345"}) {
      // Emptied for each address, so the count below belongs to the reveal address alone.
      fake->opener_plugin.revealed.clear();
      EXPECT_EQ(on_navigation(app, url(address), frame.request), Decision::Deny) << address;
      if (std::string_view(address).find("reveal") != std::string_view::npos) {
        EXPECT_EQ(fake->opener_plugin.revealed.size(), frame.acts ? 1u : 0u);
      }
    }
    // A subframe's web pages load as before.
    EXPECT_EQ(on_navigation(app, url("https://other.example/"), frame.request), Decision::Allow);
    if (frame.acts) {
      ASSERT_TRUE(wait_for_calls(*window, 1));
    }
    // Printing is done on a thread. Without this pause, a print wrongly started for a subframe
    // could come after the check and go unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    using Texts = std::vector<std::string>;
    EXPECT_EQ(window->calls(), frame.acts ? Texts{"print"} : Texts{});
    EXPECT_EQ(fake->opener_plugin.opened, frame.acts ? Texts({"mailto:a@example.com", "tel:+3312345"}) : Texts{});
    // Only the notify address gives a toast, so an acting frame ends with exactly one.
    EXPECT_EQ(fake->notifier_plugin.shown.size(), frame.acts ? 1u : 0u);
  }
}

TEST(PrintWebview, FailureLineAndMissingWindow) {
  auto fake = std::make_shared<FakeApp>();
  ::testing::internal::CaptureStderr();
  print_webview(fake, "main");  // no window: nothing
  auto window = fake->add_window("main");
  window->failing["print"] = "no printer";
  // Unlike a print address, a direct call needs no wait: the print has been tried and the line
  // written when it returns. The failed attempt still counts as a call.
  print_webview(fake, "main");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not print: no printer\n");
  EXPECT_THAT(window->calls(), ElementsAre("print"));
}

TEST_F(Policies, DownloadAddresses) {
  struct Case {
    std::string url;
    std::vector<std::string> toasts;  // documents
    std::vector<std::string> revealed;
  };
  // The part after the scheme must be exactly notify/ or reveal/ and a known id. Another case,
  // leading slashes or anything after the id make it match nothing. A failed download can be
  // notified but not revealed, so bb gives a toast and no file.
  for (const auto& c : std::vector<Case>{
           {"norla-download:notify/00000000000000aa", {toast_document("Download complete", "good.pdf")}, {}},
           {"norla-download:notify/00000000000000bb", {toast_document("Download failed", "bad.pdf")}, {}},
           {"norla-download:notify/", {}, {}},
           {"norla-download:notify/00000000000000cc", {}, {}},
           {"norla-download:notify", {}, {}},
           {"norla-download:Notify/00000000000000aa", {}, {}},
           {"norla-download://notify/00000000000000aa", {}, {}},
           {"norla-download:/00000000000000aa", {}, {}},
           {"norla-download:reveal/00000000000000aa", {}, {"/d/good.pdf"}},
           {"norla-download:reveal/00000000000000bb", {}, {}},
           {"norla-download:reveal/00000000000000aa/x", {}, {}},
           {"norla-download:show/00000000000000aa", {}, {}},
       }) {
    SCOPED_TRACE(c.url);
    fake->notifier_plugin.shown.clear();
    fake->opener_plugin.revealed.clear();
    EXPECT_EQ(on_navigation(app, url(c.url), kMainFrame), Decision::Deny);
    std::vector<std::string> documents;
    for (const auto& shown : fake->notifier_plugin.shown) documents.push_back(shown.document);
    EXPECT_THAT(documents, ElementsAreArray(c.toasts));
    std::vector<std::string> revealed;
    for (const auto& p : fake->opener_plugin.revealed) revealed.push_back(p.string());
    EXPECT_THAT(revealed, ElementsAreArray(c.revealed));
  }
  // Neither notify nor reveal uses up an entry, so the same address can be followed again.
  EXPECT_EQ(lock_finished_downloads()->size(), 2u);
}

TEST_F(Policies, RevealSkipsAPoisonedTable) {
  try {
    auto held = lock_finished_downloads();
    // Leaving the block by an exception destroys the guard during unwinding, and that is what
    // poisons the table.
    throw std::runtime_error("failed while holding");
  } catch (const std::runtime_error&) {
  }
  // Both commands are still denied as navigations, but with the table poisoned the id is not
  // looked up, so nothing is revealed or shown.
  EXPECT_EQ(on_navigation(app, url("norla-download:reveal/00000000000000aa"), kMainFrame), Decision::Deny);
  EXPECT_EQ(on_navigation(app, url("norla-download:notify/00000000000000aa"), kMainFrame), Decision::Deny);
  EXPECT_THAT(fake->opener_plugin.revealed, IsEmpty());
  EXPECT_THAT(fake->notifier_plugin.shown, IsEmpty());
}

TEST_F(Policies, NewWindows) {
  struct Case {
    std::string url;
    Decision decision;
    bool notice;
    std::vector<std::string> opened;
    std::string navigated;  // in the main window, from a thread
  };
  for (const auto& c : std::vector<Case>{
           {"https://any.example/api/auth/user/v1/google", Decision::Deny, true, {}, ""},
           {"http://localhost:3000/api/auth/user/v1/apple?next=%2F#x", Decision::Deny, true, {}, ""},
           {"https://norla.app/api/auth/user/v1/google/", Decision::Deny, false, {},
            "https://norla.app/api/auth/user/v1/google/"},
           {"https://other.example/api/auth/user/v1/Apple", Decision::Deny, false,
            {"https://other.example/api/auth/user/v1/Apple"}, ""},
           {"about:blank", Decision::Allow, false, {}, ""},
           {"blob:https://norla.app/1234", Decision::Allow, false, {}, ""},
           {"https://norla.app/page?q=1", Decision::Deny, false, {}, "https://norla.app/page?q=1"},
           {"https://norla.app:443/p", Decision::Deny, false, {}, "https://norla.app/p"},
           {"http://norla.app/p", Decision::Deny, false, {"http://norla.app/p"}, ""},
           {"https://example.com/", Decision::Deny, false, {"https://example.com/"}, ""},
           {"mailto:a@example.com", Decision::Deny, false, {"mailto:a@example.com"}, ""},
           {"data:text/html,<p>hi", Decision::Deny, false, {}, ""},
           {"file:///tmp/x", Decision::Deny, false, {}, ""},
       }) {
    SCOPED_TRACE(c.url);
    fake->opener_plugin.opened.clear();
    fake->dialog_plugin.shown.clear();
    // The window's calls are recorded in this log, so clearing it keeps one case's navigation out
    // of the next.
    fake->log.clear();
    EXPECT_EQ(on_new_window(app, start, url(c.url), {}), c.decision);
    EXPECT_EQ(fake->dialog_plugin.shown.size(), c.notice ? 1u : 0u);
    EXPECT_THAT(fake->opener_plugin.opened, ElementsAreArray(c.opened));
    if (!c.navigated.empty()) {
      ASSERT_TRUE(wait_for_calls(*window, 1));
      EXPECT_THAT(window->calls(), ElementsAre("navigate:" + c.navigated));
    } else {
      EXPECT_THAT(window->calls(), IsEmpty());
    }
  }
}

TEST_F(Policies, EverySignInRequestGetsItsOwnNotice) {
  ::testing::internal::CaptureStderr();
  on_new_window(app, start, url("https://norla.app/api/auth/user/v1/google"), {});
  // The same address again must give a second notice; an earlier one does not hold it back.
  on_new_window(app, start, url("https://norla.app/api/auth/user/v1/google"), {});
  // From here the dialog fails. The request is still denied, nothing is written to stderr, and the
  // list of shown notices stays at two.
  fake->dialog_plugin.error = "loop ended";
  EXPECT_EQ(on_new_window(app, start, url("https://norla.app/api/auth/user/v1/apple"), {}), Decision::Deny);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ASSERT_EQ(fake->dialog_plugin.shown.size(), 2u);
  for (const auto& notice : fake->dialog_plugin.shown) {
    EXPECT_EQ(notice.title, "Norla login");
    EXPECT_EQ(notice.message, "Google and Apple login are not ready on this system. Please use your email.");
    EXPECT_EQ(notice.kind, shell::MessageKind::Info);
    EXPECT_FALSE(notice.ok_label);
    EXPECT_FALSE(notice.cancel_label);
  }
  fake->dialog_plugin.callbacks[0](true);  // the answer is ignored
}

TEST(OpenExternalLink, OnlyFourSchemesAndAFailureLine) {
  FakeApp app;
  app.opener_plugin.error = "no handler";
  ::testing::internal::CaptureStderr();
  // The ftp address is turned away before the opener is asked, so it leaves neither an entry nor a
  // line, even though the opener is set to fail.
  open_external_link(app, url("ftp://example.com/"));
  open_external_link(app, url("https://example.com/a b"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not open link: no handler\n");
  // The address is passed on in its parsed form, with the space as %20, and the attempt is
  // recorded although it failed.
  EXPECT_THAT(app.opener_plugin.opened, ElementsAre("https://example.com/a%20b"));
}

TEST(NavigateMainWindow, DropsTheUrlWithoutAWindowAndIgnoresFailures) {
  auto fake = std::make_shared<FakeApp>();
  ::testing::internal::CaptureStderr();
  // The address is not kept for later: the window added below never sees /a.
  navigate_main_window(*fake, url("https://norla.app/a"));
  auto window = fake->add_window("main");
  window->failing["navigate"] = "refused";
  // A refused navigation writes nothing, whereas a failed print or link writes a line.
  navigate_main_window(*fake, url("https://norla.app/b"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(window->calls(), ElementsAre("navigate:https://norla.app/b"));
}

}  // namespace
}  // namespace norla::testing
