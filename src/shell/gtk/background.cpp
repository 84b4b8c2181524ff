/*
 * Converts a colour of 0-255 parts into fractions for the web view, where 51 becomes 0.2, and into
 * a CSS rule for the window.
 */
#include "shell/gtk/background.h"

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace norla::shell::gtk {

void set_view_background(WebKitWebView* view, Color color) {
  GdkRGBA rgba{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
  webkit_web_view_set_background_color(view, &rgba);
}

void set_window_background(GtkWidget* window, ObjectRef<GtkCssProvider>& css, Color color) {
  // The provider is attached only to the window of the first call, so each window needs its own
  // `css`. Loading replaces the earlier rule, so rules do not pile up.
  if (!css) {
    css.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  char text[96];
  std::snprintf(text, sizeof text, "window { background-color: rgba(%u,%u,%u,%.3f); }", unsigned{color.r},
                unsigned{color.g}, unsigned{color.b}, color.a / 255.0);
  gtk_css_provider_load_from_data(css.get(), text, -1, nullptr);
}

}  // namespace norla::shell::gtk
