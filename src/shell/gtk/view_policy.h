// A web view's navigation and new-window decisions, asked of its window's
// handlers.
#pragma once

#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

class GtkWebviewWindow;

// Connects `view`'s decisions to `owner`'s on_navigation and on_new_window.
// An allowed page window opens as a pop-up. Main thread.
void connect_view_policy(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner);

}  // namespace norla::shell::gtk
