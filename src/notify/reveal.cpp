/*
 * Has the shell's opener show a file, with a callback that reports a failure.
 */
#include "notify/reveal.h"

#include "support/failure.h"

namespace norla {

void reveal_file(shell::Application& app, const std::filesystem::path& path) {
  app.opener().reveal_item(path, [](const Error& error) { report_failure("could not show the file", error.message); });
}

}  // namespace norla
