// Browser zoom from the keyboard (Ctrl with +, - and 0) and from Ctrl with
// the wheel, which the web view does not offer by itself.
#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

class GtkWebviewWindow;

// Keys are heard on `window`, wheel turns on `view`; both zoom the view of
// `owner`. Main thread.
void connect_zoom_input(GtkWidget* window, WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner);

}  // namespace norla::shell::gtk
