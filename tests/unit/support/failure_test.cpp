#include "support/failure.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/thread.h"

namespace norla {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(FailureLines, PhraseColonErrorAndOneLineFeed) {
  CaptureStderr();
  report_failure("push registration failed", "Couldn't connect to server");
  report_failure("bad push frame", "line one\nline two\r");
  report_line("push is off: no device token (Is a directory)");
  EXPECT_EQ(GetCapturedStderr(),
            "push registration failed: Couldn't connect to server\n"
            "bad push frame: line one line two \n"
            "push is off: no device token (Is a directory)\n");
}

TEST(FailureLines, LinesOfManyThreadsNeverInterleave) {
  CaptureStderr();
  std::vector<std::thread> threads;
  const std::string long_error(2000, 'e');
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) report_failure("thread " + std::to_string(i), long_error);
    });
  }
  for (auto& t : threads) t.join();
  std::string out = GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    std::string line = out.substr(start, end - start);
    ASSERT_EQ(line.size(), line.find(": ") + 2 + long_error.size()) << line.substr(0, 40);
    ASSERT_TRUE(line.starts_with("thread "));
  }
  EXPECT_EQ(lines, 160u);
}

// Standard error as a pipe, so a line written by another thread can be
// awaited with a bound.
class StderrPipe {
 public:
  StderrPipe() {
    ::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    EXPECT_EQ(::pipe(fds_), 0);
    ::dup2(fds_[1], STDERR_FILENO);
  }
  ~StderrPipe() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  std::string first_line() {
    std::string out;
    while (out.find('\n') == std::string::npos) {
      pollfd p{fds_[0], POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buffer[256];
      ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

TEST(Fatal, OnASpawnedThreadEndsOnlyThatThread) {
  std::atomic<bool> went_on = false;
  StderrPipe err;
  spawn_thread([&] {
    fatal("no system randomness");
    went_on = true;
  });
  EXPECT_EQ(err.first_line(), "no system randomness\n");
  EXPECT_FALSE(went_on);
}

TEST(FatalDeathTest, OnTheMainThreadEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal("valid push path"), testing::ExitedWithCode(101), "^valid push path\n$");
}

TEST(RunWithStack, GivesTheValueOrTheFatalError) {
  auto value = run_with_stack<int>(8u << 20, [] {
    volatile char big[4u << 20];  // would not fit a small default stack
    big[0] = 1;
    return 7 + big[0];
  });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 8);

  auto broken = run_with_stack<int>(1u << 20, []() -> int { fatal("context failed"); });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ThreadFailure::Kind::fatal);
  EXPECT_EQ(broken.error().message, "context failed");

  auto refused = run_with_stack<int>(1, [] { return 0; });  // below the system's minimum
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ThreadFailure::Kind::not_created);
  EXPECT_FALSE(refused.error().message.empty());
}

}  // namespace
}  // namespace norla
