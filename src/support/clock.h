// The seam through which timed waits go, so tests can run them instantly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace norla {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  virtual void sleep_for(duration d) = 0;
  // Blocks until `ready` holds, woken through `signal`. `lock` is held on
  // entry and on return and guards what `ready` reads.
  virtual void wait(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
                    const std::function<bool()>& ready) = 0;
};

// The steady clock, sleeping for real. Stateless; safe on every thread.
class SteadyClock final : public Clock {
 public:
  time_point now() const override;
  void sleep_for(duration d) override;
  void wait(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
            const std::function<bool()>& ready) override;
};

// The process's one real clock.
std::shared_ptr<Clock> steady_clock();

}  // namespace norla
