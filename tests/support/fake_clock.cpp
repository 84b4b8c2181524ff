#include "support/fake_clock.h"

namespace norla::test {

FakeClock::time_point FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeClock::sleep_for(duration d) {
  std::function<void(duration)> hook;
  {
    std::lock_guard lock(mutex_);
    now_ += d;
    sleeps_.push_back(d);
    hook = hook_;
  }
  if (hook) hook(d);
}

void FakeClock::advance(duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

std::vector<FakeClock::duration> FakeClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void FakeClock::on_sleep(std::function<void(duration)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

}  // namespace norla::test
