// A mutex-guarded value that remembers when a holder failed while holding
// it, so that callers can skip a table whose content may be half-written.
#pragma once

#include <exception>
#include <mutex>

namespace norla {

template <class T>
class Guarded {
 public:
  // Holds the lock for its lifetime. Destroyed while an exception unwinds
  // through its holder, it marks the value poisoned.
  class Lock {
   public:
    explicit Lock(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), unwinding_(std::uncaught_exceptions()), poisoned_(owner.poisoned_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > unwinding_) owner_.poisoned_ = true;
    }

    // A previous holder failed while holding the lock.
    bool poisoned() const { return poisoned_; }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    Guarded& owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
    bool poisoned_;
  };

  Lock lock() { return Lock(*this); }

  // For tests: the value as if it had never failed.
  void clear_poison() {
    std::lock_guard guard(mutex_);
    poisoned_ = false;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};
};

}  // namespace norla
