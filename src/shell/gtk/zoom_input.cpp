#include "shell/gtk/zoom_input.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ownership.h"
#include "shell/gtk/webview_window.h"
#include "shell/gtk/zoom.h"

namespace norla::shell::gtk {
namespace {

using WeakWindow = std::weak_ptr<GtkWebviewWindow>;

struct WheelZoom {
  WeakWindow window;
  double delta = 0;  // smooth scrolling left over from earlier events
};

void zoom(GtkWebviewWindow& w, int direction) {
  WebKitWebView* view = w.web_view();
  if (view == nullptr) return;
  webkit_web_view_set_zoom_level(view, next_zoom_level(webkit_web_view_get_zoom_level(view), direction));
}

// Runs before the focused web view sees the key, which is what lets us
// give it browser zoom keys it does not have.
gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto w = static_cast<WeakWindow*>(data)->lock();
  if (!w || (key->state & GDK_CONTROL_MASK) == 0 || (key->state & (GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0)
    return FALSE;
  switch (key->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom(*w, +1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      zoom(*w, -1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      zoom(*w, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& wheel = *static_cast<WheelZoom*>(data);
  auto w = wheel.window.lock();
  if (!w || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  if (event->direction == GDK_SCROLL_UP) {
    zoom(*w, +1);
  } else if (event->direction == GDK_SCROLL_DOWN) {
    zoom(*w, -1);
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    // Touchpads send many small deltas: one step per whole unit.
    wheel.delta += event->delta_y;
    while (wheel.delta <= -1.0) {
      zoom(*w, +1);
      wheel.delta += 1.0;
    }
    while (wheel.delta >= 1.0) {
      zoom(*w, -1);
      wheel.delta -= 1.0;
    }
  }
  return TRUE;
}

}  // namespace

void connect_zoom_input(GtkWidget* window, WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner) {
  connect_owning(window, "key-press-event", G_CALLBACK(on_key_press), new WeakWindow(owner));
  connect_owning(view, "scroll-event", G_CALLBACK(on_scroll), new WheelZoom{owner});
}

}  // namespace norla::shell::gtk
