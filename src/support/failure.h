// Failure lines on standard error, and fatal errors for broken invariants.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace norla {

// Writes "phrase: error\n" to standard error as one write, so lines of
// different threads never interleave. Line breaks inside either part are
// written as blanks: a failure is always exactly one line.
void report_failure(std::string_view phrase, std::string_view error);

// Writes "line\n" the same way, for lines that have no error part.
void report_line(std::string_view line);

// What unwinds a thread started by spawn_thread or run_with_stack when a
// built-in invariant breaks on it.
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A broken built-in invariant. On a thread started by spawn_thread or
// run_with_stack this throws FatalError, which ends that thread only; on any
// other thread (the main thread) it writes the message as one line and ends
// the process with exit code 101, without unwinding through foreign frames.
[[noreturn]] void fatal(std::string_view message);

// Writes the message as one line and ends the process with exit code 101.
[[noreturn]] void exit_fatal(std::string_view message);

inline constexpr int fatal_exit_code = 101;

}  // namespace norla
