#include "notify/reveal.h"

#include "support/failure.h"

namespace norla {

void reveal_file(shell::Application& app, const std::filesystem::path& path) {
  if (auto revealed = app.opener().reveal_item(path); !revealed) {
    report_failure("could not show the file", revealed.error().message);
  }
}

}  // namespace norla
