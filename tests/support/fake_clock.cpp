/*
 * Keeps a made-up time that moves only when code sleeps on it or a test advances it; hooks are
 * copied out under mutex_ and called after its release, so a hook may call the clock again.
 */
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

void FakeClock::wait(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                     const std::function<bool()>& ready) {
  while (!ready()) {
    std::function<void()> hook;
    {
      std::lock_guard own(mutex_);
      ++waits_;
      hook = wait_hook_;
    }
    if (!hook) throw std::logic_error("FakeClock: a wait that nothing ends");
    // The caller's lock is released around the hook so that the hook can take the same mutex and
    // change what ready reads; ready is then tested with the lock held again.
    lock.unlock();
    hook();
    lock.lock();
  }
}

void FakeClock::on_wait(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wait_hook_ = std::move(hook);
}

std::size_t FakeClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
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
