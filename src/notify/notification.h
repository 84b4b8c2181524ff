// One toast's record, and showing it. Downloads and push messages both
// arrive here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/application.h"

namespace norla {

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> url;
  std::optional<std::string> campaign_id;
  std::optional<std::filesystem::path> path;
};

// Shows the record as a toast on the calling thread; failures are written
// as one line.
void show_notification(shell::Application& app, const Notification& notification);

}  // namespace norla
