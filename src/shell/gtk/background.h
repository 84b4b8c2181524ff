// The colour behind a page: the web view's own, and the window's, which shows
// before the page first draws.
#pragma once

#include "shell/gtk/glib_ownership.h"
#include "shell/types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

void set_view_background(WebKitWebView* view, Color color);

// Paints `window` through `css`, made on the first call and reused after.
void set_window_background(GtkWidget* window, ObjectRef<GtkCssProvider>& css, Color color);

}  // namespace norla::shell::gtk
