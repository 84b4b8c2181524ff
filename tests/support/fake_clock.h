// A clock for tests: sleeping advances its time at once and is recorded.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/clock.h"

namespace norla::test {

class FakeClock final : public norla::Clock {
 public:
  time_point now() const override;
  void sleep_for(duration d) override;
  // Runs the wait hook until `ready` holds; without a hook nothing could end
  // the wait, so it throws.
  void wait(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
            const std::function<bool()>& ready) override;

  void advance(duration d);
  std::vector<duration> sleeps() const;
  // Runs after each recorded sleep, outside the lock; it may throw to end
  // a loop under test.
  void on_sleep(std::function<void(duration)> hook);
  // Runs, outside every lock, each time a wait finds itself not ready: it
  // stands for what happens meanwhile (advance the time, signal, throw).
  void on_wait(std::function<void()> hook);
  std::size_t waits() const;

 private:
  mutable std::mutex mutex_;
  time_point now_{};  // an arbitrary fixed start
  std::vector<duration> sleeps_;
  std::function<void(duration)> hook_;
  std::function<void()> wait_hook_;
  std::size_t waits_ = 0;
};

}  // namespace norla::test
