#include "shell/gtk/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <glib-unix.h>
#include <unistd.h>

#include "shell/gtk/glib_ownership.h"
#include "support/failure.h"

namespace norla::shell::gtk {

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string own_executable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

void on_exit_signals(std::function<void()> on_signal) {
  using Handler = std::function<void()>;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, signal,
        +[](gpointer data) -> gboolean {
          (*static_cast<Handler*>(data))();
          return G_SOURCE_CONTINUE;
        },
        new Handler(on_signal), delete_data<Handler>);
  }
}

void start_again(const std::string& executable, std::vector<std::string> args, const std::string& product_name) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (!executable.empty() && argv.size() > 1) execv(executable.c_str(), argv.data());
  report_failure("could not restart " + product_name, std::strerror(errno));
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace norla::shell::gtk
