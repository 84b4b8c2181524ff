/*
 * Builds each failure line in memory and then hands it to standard error, bypassing stdio buffers,
 * which _Exit need not flush. fatal() either throws to unwind a thread marked for it or ends the
 * process through exit_fatal().
 */
#include "support/failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/thread.h"

namespace norla {
namespace {

void append_one_line(std::string& out, std::string_view text) {
  // Replaced one for one, so the reserved sizes hold; "\r\n" becomes two blanks.
  for (char c : text) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
}

void write_all(const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to tell
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void report_failure(std::string_view phrase, std::string_view error) {
  std::string line;
  // The 3 covers ": " and the line feed.
  line.reserve(phrase.size() + error.size() + 3);
  append_one_line(line, phrase);
  line += ": ";
  append_one_line(line, error);
  line += '\n';
  write_all(line);
}

void report_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  append_one_line(line, text);
  line += '\n';
  write_all(line);
}

void fatal(std::string_view message) {
  if (detail::fatal_unwinds_this_thread()) throw FatalError(std::string(message));
  exit_fatal(message);
}

void exit_fatal(std::string_view message) {
  report_line(message);
  // _Exit: static destructors must not run under threads that still use them.
  std::_Exit(fatal_exit_code);
}

}  // namespace norla
