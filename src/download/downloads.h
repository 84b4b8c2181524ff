// Downloads of the main window: destinations, tracking, and telling the user.
#pragma once

#include "shell/application.h"

namespace norla {

shell::Decision on_download(shell::WebviewWindow& webview, shell::DownloadEvent& event);

}  // namespace norla
