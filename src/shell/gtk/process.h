// The process itself: its command line, its executable, the signals that end
// it and starting it again.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace norla::shell::gtk {

// The process's own command line (argv[0] first), from /proc.
std::vector<std::string> own_command_line();
// The running executable's path; empty when it cannot be known.
std::string own_executable();

// Runs `on_signal` on the main loop for SIGTERM, SIGINT and SIGHUP, so the
// session ending or a terminal's Ctrl+C is an ordinary exit.
void on_exit_signals(std::function<void()> on_signal);

// Replaces the process with a new start of `executable` with `args` (argv[0]
// first). Does not return: when that fails, it reports why and exits with 1.
[[noreturn]] void start_again(const std::string& executable, std::vector<std::string> args,
                              const std::string& product_name);

}  // namespace norla::shell::gtk
