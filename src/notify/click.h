// A click on a toast: handed to the main thread, then acted on with the
// record as it was when the toast was shown.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "notify/notification.h"
#include "shell/application.h"
#include "support/url.h"

namespace norla {

// Runs on the notification service's thread: copies the record and posts
// the click to the main thread; a failed post drops the click.
void on_toast_activated(const shell::AppHandle& app, const Notification& notification);

// Main thread only.
void on_notification_click(const shell::AppHandle& app, Notification notification);

// What a click needs of push when push is on.
struct ClickPush {
  Url site_root;
  // Starts the report of a campaign's opening; does not wait for it.
  std::function<void(std::string campaign_id)> report_opened;
};

// The click action itself; push is null when push is off.
void act_on_click(shell::Application& app, const Notification& notification, const ClickPush* push);

}  // namespace norla
