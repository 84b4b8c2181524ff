// One toast's record, and showing it. Downloads and push messages both
// arrive here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/application.h"

namespace norla {

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> url;          // push: followed on a click
  std::optional<std::string> campaign_id;  // push: its opening is reported on a click
  std::optional<std::filesystem::path> path;  // successful download: shown in its folder on a click
};

Notification clone_notification(const Notification& notification);

// The toast's XML document: the title and the body as its two text lines.
std::string toast_document(std::string_view title, std::string_view body);

// Shows the record as a toast on the calling thread; a failure is written as
// one line and not retried.
void show_notification(const shell::AppHandle& app, Notification notification);

}  // namespace norla
