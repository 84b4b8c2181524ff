// Threads whose broken invariants end only themselves.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "support/failure.h"

namespace norla {

// Starts a detached thread running body. A FatalError raised on it writes
// its message as one line and ends that thread only. When the thread cannot
// be created the process ends with "failed to spawn thread" (exit code 101).
void spawn_thread(std::function<void()> body);

// Why run_with_stack returned no value.
struct ThreadFailure {
  enum class Kind { not_created, fatal };
  Kind kind;
  std::string message;  // the system's error text, or the fatal message
};

// Runs body on a new thread with a stack of stack_bytes and waits for it.
// Gives the body's value, or how the thread failed: not created (the
// system's error text) or ended by a fatal error (its message, not yet
// written anywhere).
template <class T>
tl::expected<T, ThreadFailure> run_with_stack(std::size_t stack_bytes, std::function<T()> body);

namespace detail {

bool fatal_unwinds_this_thread();
// Runs body on a joined thread with the given stack size; body must not
// throw. Gives the system's error text when the thread cannot be created.
std::optional<std::string> run_joined(std::size_t stack_bytes, std::function<void()> body);
// Marks the calling thread as one whose FatalError unwinds to its top.
void mark_fatal_unwinds();

}  // namespace detail

template <class T>
tl::expected<T, ThreadFailure> run_with_stack(std::size_t stack_bytes, std::function<T()> body) {
  std::optional<T> value;
  std::optional<std::string> fatal_message;
  auto created = detail::run_joined(stack_bytes, [&] {
    detail::mark_fatal_unwinds();
    try {
      value.emplace(body());
    } catch (const FatalError& e) {
      fatal_message = e.message();
    }
  });
  if (created) return tl::unexpected(ThreadFailure{ThreadFailure::Kind::not_created, std::move(*created)});
  if (fatal_message) return tl::unexpected(ThreadFailure{ThreadFailure::Kind::fatal, std::move(*fatal_message)});
  return std::move(*value);
}

}  // namespace norla
