// A download's life as the window's download handler hears of it: asked
// where to save it, then told once how it ended.
#pragma once

#include <memory>

typedef struct _WebKitDownload WebKitDownload;

namespace norla::shell::gtk {

class GtkWebviewWindow;

// Follows `download`, which `window`'s web view started. Main thread.
void track_download(WebKitDownload* download, std::weak_ptr<GtkWebviewWindow> window);

}  // namespace norla::shell::gtk
