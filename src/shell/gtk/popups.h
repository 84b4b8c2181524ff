// Windows a page opens for itself (window.open of blob: or about: URLs).
#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

class GtkWebviewWindow;

// A web view related to `opener`, so scripting between the two works, in a
// window of its own that shows once the page is ready. It obeys the
// policies of `owner`, the window whose page opened it. Main thread.
GtkWidget* make_popup(WebKitWebView* opener, const std::shared_ptr<GtkWebviewWindow>& owner);

}  // namespace norla::shell::gtk
