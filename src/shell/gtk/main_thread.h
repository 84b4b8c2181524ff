// The GTK main loop as the rest of the shell reaches it from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "support/error.h"

namespace norla::shell::gtk {

// Records the calling thread as the main thread.
void mark_main_thread();
bool is_main_thread();

// Queues `task` on the default main context; it runs on the main thread at a
// later iteration. Fails once the loop has ended.
Status post_to_main(std::function<void()> task);

// Marks the loop as ended: later posts fail and threads waiting in
// call_on_main give up instead of waiting forever.
void end_main_loop();

namespace detail {
// Posts `task` and blocks until it ran or the loop ended; false when it never ran.
bool post_and_wait(std::function<void()> task);
}

// Runs `fn` on the main thread and returns its result: directly on the main
// thread, otherwise posted, with the caller waiting for the answer.
template <class T>
Result<T> call_on_main(std::function<Result<T>()> fn) {
  if (is_main_thread()) return fn();
  auto out = std::make_shared<std::optional<Result<T>>>();
  if (!detail::post_and_wait([fn = std::move(fn), out] { out->emplace(fn()); }) || !out->has_value())
    return fail("the event loop has ended");
  return std::move(**out);
}

}  // namespace norla::shell::gtk

namespace norla::shell::gtk {

namespace detail {
// Posts `start`, which must call `done` exactly once (maybe later, from an
// asynchronous callback); waits until then or until the loop ends.
bool post_and_wait_async(std::function<void(std::function<void()> done)> start);
}

// Like call_on_main for work that answers through a callback. Background
// threads only: the main thread never waits, since it is the one that answers.
template <class T>
Result<T> call_async_on_main(std::function<void(std::function<void(Result<T>)> reply)> start) {
  if (is_main_thread()) return fail("the main thread cannot wait for its own answer");
  auto out = std::make_shared<std::optional<Result<T>>>();
  bool ok = detail::post_and_wait_async([start = std::move(start), out](std::function<void()> done) {
    start([out, done = std::move(done)](Result<T> r) {
      out->emplace(std::move(r));
      done();
    });
  });
  if (!ok || !out->has_value()) return fail("the event loop has ended");
  return std::move(**out);
}

}  // namespace norla::shell::gtk
