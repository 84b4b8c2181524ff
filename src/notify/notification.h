// One toast's record, and showing it. Downloads and push messages both
// arrive here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/application.h"
#include "support/url.h"

namespace norla {

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> url;          // push: followed on a click
  std::optional<std::string> campaign_id;  // push: its opening is reported on a click
  std::optional<std::filesystem::path> path;  // successful download: shown in its folder on a click
};

// What a click on a push toast needs of push, given with the toast.
struct PushClick {
  Url site_root;
  // Starts the report of a campaign's opening; does not wait for it.
  std::function<void(std::string campaign_id)> report_opened;
};

Notification clone_notification(const Notification& notification);

// The toast's XML document: the title and the body as its two text lines.
std::string toast_document(std::string_view title, std::string_view body);

// Shows the record as a toast on the calling thread; a failure is written as
// one line and not retried. A push toast brings what its click needs.
void show_notification(const shell::AppHandle& app, Notification notification,
                       std::optional<PushClick> push = std::nullopt);

}  // namespace norla
