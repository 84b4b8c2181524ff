/*
 * Drives the update checks with a fake application and a fake clock, so the six-hour waits show up
 * as recorded sleeps. For the loop tests, a hook in the updater plugin notes the time, advances
 * the clock and hands out the next scripted result. Afterwards the tests compare check times,
 * sleeps, stderr text and dialogs. An installed update ends the loop, so a script normally
 * finishes with one.
 */
#include "update/update_checks.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_shell.h"

namespace norla {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;

// An update whose install outcome is fixed at construction: an error text makes it fail, none
// makes it succeed. The counter is optional and must outlive the object.
struct FakePending : shell::PendingUpdate {
  explicit FakePending(std::string v, std::optional<std::string> error = {}, int* installs = nullptr)
      : version_(std::move(v)), error_(std::move(error)), installs_(installs) {}
  const std::string& version() const override { return version_; }
  Status download_and_install(std::function<void(std::uint64_t, std::optional<std::uint64_t>)>,
                              std::function<void()>) override {
    // Counted before the error is looked at, so a failed attempt counts too. Neither callback is
    // called.
    if (installs_) ++*installs_;
    if (error_) return fail(*error_);
    return {};
  }
  std::string version_;
  std::optional<std::string> error_;
  int* installs_;
};

using CheckResult = Result<std::unique_ptr<shell::PendingUpdate>>;

// Each check takes 90 s of the fake clock and gives the next scripted result.
struct Schedule {
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  test::FakeClock clock;
  std::deque<std::function<CheckResult()>> results;
  std::vector<Clock::time_point> starts;

  Schedule() {
    // The hook keeps a pointer to this object, so a Schedule must not be copied or moved once
    // built.
    app->updater_plugin.on_check = [this]() -> CheckResult {
      starts.push_back(clock.now());
      // Advancing after the start is noted separates a check's start from its end, so the tests
      // can tell which of the two the wait is measured from.
      clock.advance(90s);
      // Throwing gets control out of a loop that would otherwise keep checking; run() turns it
      // into a test failure.
      if (results.empty()) throw std::runtime_error("checked more often than scripted");
      auto next = std::move(results.front());
      results.pop_front();
      return next();
    };
  }
  // Without this, the application and its stored callbacks would keep each other alive.
  ~Schedule() { app->dialog_plugin.callbacks.clear(); }  // they hold the app

  std::string run() {
    ::testing::internal::CaptureStderr();
    // Catching here lets the stderr capture be closed even when the script runs out.
    try {
      run_update_checks(app, clock);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return ::testing::internal::GetCapturedStderr();
  }
};

// A null pointer in a successful result means there is nothing to install, which is different from
// an error.
CheckResult no_update() { return std::unique_ptr<shell::PendingUpdate>(); }
CheckResult update(std::string v) { return std::unique_ptr<shell::PendingUpdate>(std::make_unique<FakePending>(v)); }

TEST(UpdateChecks, ChecksAtOnceThenSixHoursAfterEachCheckEndsUntilAnInstall) {
  Schedule s;
  auto start = s.clock.now();
  s.results = {no_update, [] { return CheckResult(tl::unexpected(Error{"manifest: 503 Service Unavailable"})); },
               [] {
                 // An install error is a failed check like any other.
                 return CheckResult(std::unique_ptr<shell::PendingUpdate>(
                     std::make_unique<FakePending>("0.7.0", "the update's signature does not match the package")));
               },
               [] { return update("0.7.0"); }};
  auto err = s.run();

  ASSERT_EQ(s.starts.size(), 4u);
  EXPECT_EQ(s.starts[0], start);
  // Starts lie 90 + 21600 = 21690 s apart, because the six hours run from the end of a check. This
  // holds after failures as well.
  for (std::size_t i = 1; i < s.starts.size(); ++i) EXPECT_EQ(s.starts[i] - s.starts[i - 1], 90s + 21600s) << i;
  EXPECT_EQ(s.clock.sleeps(), (std::vector<Clock::duration>(3, 21600s))) << "no sleep after the install";
  EXPECT_EQ(err,
            "update check failed: manifest: 503 Service Unavailable\n"
            "update check failed: the update's signature does not match the package\n");
  EXPECT_EQ(s.app->updater_plugin.checks, 4);
  ASSERT_EQ(s.app->dialog_plugin.shown.size(), 1u);
}

TEST(UpdateChecks, AnInstalledUpdateAsksToRestart) {
  Schedule s;
  s.results = {[] { return update("0.7.0-rc.1"); }};
  EXPECT_EQ(s.run(), "");

  ASSERT_EQ(s.app->dialog_plugin.shown.size(), 1u);
  const auto& q = s.app->dialog_plugin.shown[0];
  EXPECT_EQ(q.title, "Update ready");
  EXPECT_EQ(q.message, "Norla 0.7.0-rc.1 is installed. Restart Norla to use it.");
  EXPECT_EQ(q.kind, shell::MessageKind::Info);
  EXPECT_EQ(q.ok_label, "Restart now");
  EXPECT_EQ(q.cancel_label, "Later");

  // "Later" (or closing the dialog) leaves the application running.
  s.app->dialog_plugin.callbacks[0](false);
  // Calling the stored callback stands in for the user's answer; false must leave the log empty.
  EXPECT_TRUE(s.app->log.calls().empty());
  s.app->dialog_plugin.callbacks[0](true);
  EXPECT_EQ(s.app->log.calls(), std::vector<std::string>{"restart"});
  EXPECT_EQ(s.app->updater_plugin.checks, 1) << "this process checks no more";
}

TEST(UpdateChecks, AQuestionThatCannotBeShownIsDropped) {
  Schedule s;
  s.app->dialog_plugin.error = "the event loop has ended";
  s.results = {[] { return update("0.7.0"); }};
  // The failed dialog is not reported on stderr, and the loop still ends, because the update is
  // already installed.
  EXPECT_EQ(s.run(), "");
  EXPECT_TRUE(s.clock.sleeps().empty());
  EXPECT_EQ(s.app->updater_plugin.checks, 1);
}

TEST(UpdateChecks, NoUpdateOrAFailedCheckDownloadsNothingAndAsksNothing) {
  int installs = 0;
  auto app = std::make_shared<FakeApp>();
  app->updater_plugin.on_check = [] { return no_update(); };
  auto r = check_for_update(app);
  ASSERT_TRUE(r);
  // Two levels: r tells whether the check failed, and *r is false when nothing was installed.
  EXPECT_FALSE(*r);

  app->updater_plugin.on_check = [&] {
    return CheckResult(std::unique_ptr<shell::PendingUpdate>(std::make_unique<FakePending>("0.7.0", "no space", &installs)));
  };
  r = check_for_update(app);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no space");
  // The install was tried once and not repeated after its error.
  EXPECT_EQ(installs, 1);
  EXPECT_TRUE(app->dialog_plugin.shown.empty());
}

}  // namespace
}  // namespace norla
