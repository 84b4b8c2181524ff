#include "shell/gtk/popups.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/background.h"
#include "shell/gtk/command_bridge.h"
#include "shell/gtk/view_policy.h"
#include "shell/gtk/webview_window.h"

namespace norla::shell::gtk {
namespace {

void on_ready_to_show(WebKitWebView* view, gpointer popup) {
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(GTK_WINDOW(popup), geometry.width, geometry.height);
  gtk_widget_show_all(GTK_WIDGET(popup));
}

void on_close(WebKitWebView*, gpointer popup) { gtk_widget_destroy(GTK_WIDGET(popup)); }

}  // namespace

GtkWidget* make_popup(WebKitWebView* opener, const std::shared_ptr<GtkWebviewWindow>& owner) {
  GtkWidget* popup_view = webkit_web_view_new_with_related_view(opener);
  refuse_command_bridge(WEBKIT_WEB_VIEW(popup_view));
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(popup), 800, 600);
  if (const auto& color = owner->options().background_color) set_view_background(WEBKIT_WEB_VIEW(popup_view), *color);
  gtk_container_add(GTK_CONTAINER(popup), popup_view);
  GtkWebviewWindow::attach_view(WEBKIT_WEB_VIEW(popup_view), owner);
  connect_view_policy(WEBKIT_WEB_VIEW(popup_view), owner);
  g_signal_connect(popup_view, "ready-to-show", G_CALLBACK(on_ready_to_show), popup);
  g_signal_connect(popup_view, "close", G_CALLBACK(on_close), popup);
  return popup_view;
}

}  // namespace norla::shell::gtk
