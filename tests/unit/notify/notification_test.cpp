/*
 * Covers the way from a notification record to a toast and back: the record becomes an escaped XML
 * document, the fake notifier keeps it with its click callback, and a click is posted to the main
 * thread, where the file is revealed. Failures to show or reveal must come out as one line on
 * standard error.
 */
#include "notify/notification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notify/reveal.h"
#include "support/fake_shell.h"

namespace norla::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ToastDocument, IsTheTwoLineDocumentWithItsTextEscaped) {
  // The five characters special to XML become entities, and an empty body still gets its second
  // text element.
  EXPECT_EQ(toast_document("a & <b> \"c\" 'd'", ""),
            "<toast><visual><binding template=\"ToastGeneric\">"
            "<text id=\"1\">a &amp; &lt;b&gt; &quot;c&quot; &apos;d&apos;</text>"
            "<text id=\"2\"></text></binding></visual></toast>");
  // XML 1.0 forbids the control character 0x01, so U+FFFD (EF BF BD) replaces it; the line feed is
  // allowed and stays.
  EXPECT_EQ(toast_document("", "été\x01\n"),
            "<toast><visual><binding template=\"ToastGeneric\">"
            "<text id=\"1\"></text><text id=\"2\">été\xEF\xBF\xBD\n</text></binding></visual></toast>");
}

TEST(ShowNotification, ShowsUnderTheAppIdAndClicksActOnTheRecordAsShown) {
  auto fake = std::make_shared<FakeApp>();
  auto window = fake->add_window("main");
  Notification n{"Download complete", "r.pdf", std::nullopt, std::nullopt, "/d/r.pdf"};
  show_notification(fake, n);
  // Changed after the toast is shown; the click must still use r.pdf, so the callback needs its
  // own copy of the record.
  n.path = "/d/other.pdf";

  ASSERT_EQ(fake->notifier_plugin.shown.size(), 1u);
  const auto& shown = fake->notifier_plugin.shown[0];
  EXPECT_EQ(shown.app_id, "app.norla.desktop");
  EXPECT_EQ(shown.document, toast_document("Download complete", "r.pdf"));

  // The click waits for the main thread; every click is one task.
  shown.on_activated();
  shown.on_activated();
  // Activation only queues work; nothing is revealed until run_posted runs the two tasks.
  EXPECT_THAT(fake->opener_plugin.revealed, IsEmpty());
  EXPECT_EQ(fake->run_posted(), 2u);
  EXPECT_THAT(fake->opener_plugin.revealed, ElementsAre("/d/r.pdf", "/d/r.pdf"));
  EXPECT_THAT(window->calls(), IsEmpty());

  // After the loop has ended the click is dropped without a word.
  fake->loop_ended = true;
  ::testing::internal::CaptureStderr();
  shown.on_activated();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake->run_posted(), 0u);
  // Drops the stored callbacks so that one holding a shared pointer to the app can't keep it
  // alive.
  fake->notifier_plugin.shown.clear();
}

TEST(ShowNotification, AFailureIsOneLine) {
  auto fake = std::make_shared<FakeApp>();
  fake->notifier_plugin.error = "no notification service";
  ::testing::internal::CaptureStderr();
  show_notification(fake, Notification{"t", "b", {}, {}, {}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not show a notification: no notification service\n");
}

TEST(RevealFile, AFailureIsOneLine) {
  FakeApp fake;
  ::testing::internal::CaptureStderr();
  reveal_file(fake, "/d/a.pdf");
  fake.opener_plugin.error = "not found";
  reveal_file(fake, "/d/gone.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not show the file: not found\n");
  // The failed attempt is recorded too, so both paths appear although one line was written.
  EXPECT_THAT(fake.opener_plugin.revealed, ElementsAre("/d/a.pdf", "/d/gone.pdf"));
}

}  // namespace
}  // namespace norla::testing
