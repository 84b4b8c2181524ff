// A clock for tests: sleeping advances its time at once and is recorded.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "support/clock.h"

namespace norla::test {

class FakeClock final : public norla::Clock {
 public:
  time_point now() const override;
  void sleep_for(duration d) override;

  void advance(duration d);
  std::vector<duration> sleeps() const;
  // Runs after each recorded sleep, outside the lock; it may throw to end
  // a loop under test.
  void on_sleep(std::function<void(duration)> hook);

 private:
  mutable std::mutex mutex_;
  time_point now_{};  // an arbitrary fixed start
  std::vector<duration> sleeps_;
  std::function<void(duration)> hook_;
};

}  // namespace norla::test
