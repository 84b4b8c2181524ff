/*
 * Implements the real clock on the standard library's steady clock and thread sleep, and hands out
 * one shared instance.
 */
#include "support/clock.h"

#include <thread>

namespace norla {

Clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

void SteadyClock::sleep_for(duration d) { std::this_thread::sleep_for(d); }

void SteadyClock::wait(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
                       const std::function<bool()>& ready) {
  // Tests ready before blocking and after each wake, so spurious wakes do no harm.
  signal.wait(lock, ready);
}

std::shared_ptr<Clock> steady_clock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace norla
