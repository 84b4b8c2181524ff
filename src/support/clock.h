// The seam through which timed waits go, so tests can run them instantly.
#pragma once

#include <chrono>
#include <memory>

namespace norla {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  virtual void sleep_for(duration d) = 0;
};

// The steady clock, sleeping for real. Stateless; safe on every thread.
class SteadyClock final : public Clock {
 public:
  time_point now() const override;
  void sleep_for(duration d) override;
};

// The process's one real clock.
std::shared_ptr<Clock> steady_clock();

}  // namespace norla
