// A click on a toast: handed to the main thread, then acted on with the
// record as it was when the toast was shown.
#pragma once

#include <optional>

#include "notify/notification.h"
#include "shell/application.h"

namespace norla {

// Called on the main thread: copies the record and posts the action as a
// task of its own; a failed post drops the click.
void on_toast_activated(const shell::AppHandle& app, const Notification& notification,
                        const std::optional<PushClick>& push);

// The click action, main thread only; push is null for a toast that did not
// come from push.
void on_notification_click(shell::Application& app, const Notification& notification, const PushClick* push);

}  // namespace norla
