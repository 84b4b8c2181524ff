// Downloads of the main window: destinations, tracking, and telling the user.
#pragma once

#include <string_view>

#include "shell/application.h"

namespace norla {

// Attached to the window "main"; always lets the download go on.
shell::Decision on_download(const shell::AppHandle& app, shell::WebviewWindow& webview, shell::DownloadEvent& event);

// The toast of a finished download; nothing for an id it does not know.
// The caller must not hold the lock of FINISHED_DOWNLOADS.
void notify_download(const shell::AppHandle& app, std::string_view id);

}  // namespace norla
