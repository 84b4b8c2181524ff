/*
 * Keeps a window's normal position and size across runs. Signal handlers record the geometry while
 * the window is neither maximized nor fullscreen, capture_window_state reads that record, and
 * restore_window_state applies a saved one and prepares the record for states that take effect
 * later. The stored form is JSON keyed by window label, read with tolerance for bad fields and
 * written through a temporary file. track_window_geometry has to run before a restore, or there is
 * no record to hold the normal geometry.
 */
#include "shell/gtk/window_state.h"

#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/gtk/paths.h"
#include "shell/plugins/window_state.h"

namespace norla::shell::gtk {
namespace {

// Bounds the saved integers in both directions. A width of 40000 is ignored as if absent, and then
// the height does not count either.
constexpr int kMaxExtent = 32768;
// A state file of a few windows is a few hundred bytes.
constexpr std::size_t kMaxStateFileBytes = 1 << 20;

// Owned by the window as object data. The numbers are the last normal geometry, so a maximized
// window can be saved with the size it returns to.
struct Tracked {
  int x = 0, y = 0, width = 0, height = 0;
  bool known = false;
  bool maximized = false, fullscreen = false;
  // Restored maximized or fullscreen and not yet so: the first configure
  // events may already carry the monitor's size, which is not the normal one.
  bool pending = false;
  bool fullscreen_wanted = false;  // what `pending` waits for
};

Tracked* tracked(GtkWindow* window) { return static_cast<Tracked*>(g_object_get_data(G_OBJECT(window), "norla-geometry")); }

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (!t->maximized && !t->fullscreen && !t->pending) {
    gtk_window_get_position(GTK_WINDOW(widget), &t->x, &t->y);
    gtk_window_get_size(GTK_WINDOW(widget), &t->width, &t->height);
    t->known = true;
  }
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  t->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  t->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (t->maximized || t->fullscreen) t->pending = false;
  return FALSE;
}

// F11 leaves and enters fullscreen, as in a browser: a window restored
// fullscreen has no title bar to leave it by.
gboolean on_key(GtkWidget* widget, GdkEventKey* key, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  // Lock keys are left out of the mask, so F11 still works with Caps Lock on.
  constexpr auto kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if (key->keyval != GDK_KEY_F11 || (key->state & kModifiers) != 0) return FALSE;
  // A restored fullscreen that is not yet reported counts as fullscreen, so F11 cancels it instead
  // of asking for it again. With pending cleared, normal sizes can be recorded again.
  if (t->fullscreen || (t->pending && t->fullscreen_wanted)) {
    t->pending = false;
    gtk_window_unfullscreen(GTK_WINDOW(widget));
  } else {
    gtk_window_fullscreen(GTK_WINDOW(widget));
  }
  return TRUE;
}

// A missing field, a wrong type or a number out of range leaves out and present untouched, so the
// default stands and one bad field does not spoil the record.
template <class T>
void read_field(const nlohmann::json& record, const char* key, T& out, bool* present = nullptr) {
  auto it = record.find(key);
  if (it == record.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return;
  } else {
    if (!it->is_number_integer()) return;
    auto v = it->get<std::int64_t>();
    if (v < -kMaxExtent || v > kMaxExtent) return;
  }
  out = it->get<T>();
  if (present != nullptr) *present = true;
}

// Any overlap counts: on a single 1920 by 1080 monitor at 0,0 a window at x 1919, y 0 passes and
// one at x 1920 does not. A zero size is taken as 1, since an empty rectangle would intersect
// nothing. With no display the saved position is accepted.
bool on_some_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return true;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    GdkRectangle window{x, y, width > 0 ? width : 1, height > 0 ? height : 1};
    if (gdk_rectangle_intersect(&area, &window, nullptr)) return true;
  }
  return false;
}

}  // namespace

WindowStateFile parse_window_state(std::string_view text) {
  WindowStateFile file;
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return file;
  for (const auto& [label, record] : json.items()) {
    if (!record.is_object()) continue;
    SavedWindowState s;
    bool w = false, h = false, x = false, y = false;
    read_field(record, "width", s.width, &w);
    read_field(record, "height", s.height, &h);
    read_field(record, "x", s.x, &x);
    read_field(record, "y", s.y, &y);
    // Size needs both sides to be positive. Position needs both fields but no sign test, as a
    // window may lie partly left of or above the origin.
    s.has_size = w && h && s.width > 0 && s.height > 0;
    s.has_position = x && y;
    read_field(record, "maximized", s.maximized);
    read_field(record, "visible", s.visible);
    read_field(record, "decorated", s.decorated);
    read_field(record, "fullscreen", s.fullscreen);
    file[label] = s;
  }
  return file;
}

// Unknown size or position is left out rather than written as zero, so parsing finds it unknown
// again.
std::string serialize_window_state(const WindowStateFile& file) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [label, s] : file) {
    nlohmann::json record = {{"maximized", s.maximized},
                             {"visible", s.visible},
                             {"decorated", s.decorated},
                             {"fullscreen", s.fullscreen}};
    if (s.has_size) {
      record["width"] = s.width;
      record["height"] = s.height;
    }
    if (s.has_position) {
      record["x"] = s.x;
      record["y"] = s.y;
    }
    json[label] = record;
  }
  return json.dump(2) + "\n";
}

// A failed open, a read error and a file over the limit give an empty result, as a missing file
// does. The limit is checked after each append, so at most one buffer is held beyond it.
WindowStateFile load_window_state(const std::filesystem::path& path) {
  // Non-blocking and regular files only: a FIFO or a device at the path must
  // neither hold up the start nor be read without end.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[4096];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    ok = text.size() <= kMaxStateFileBytes;
  }
  ::close(fd);
  return ok ? parse_window_state(text) : WindowStateFile{};
}

// Matches the names save_window_state makes: for a state file s.json, s.json.tmp-412 matches,
// while s.json.tmp- and s.json.tmp-4a do not.
bool is_state_temporary(std::string_view name, std::string_view state_file_name) {
  std::string prefix = std::string(state_file_name) + ".tmp-";
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// The new text goes to a temporary file in the same folder and then replaces the old one by
// rename, so a failed write leaves the former file in place. The process id keeps two processes
// off the same temporary.
Status save_window_state(const std::filesystem::path& path, const WindowStateFile& file) {
  if (auto ok = make_private_dir(path.parent_path()); !ok) return ok;
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(getpid());
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << serialize_window_state(file);
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return fail("could not write " + temp.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp, error);
    return fail("could not replace " + path.string());
  }
  return {};
}

// Call it once per window: a second call would free the first record while its handlers still
// point to it.
void track_window_geometry(GtkWindow* window) {
  auto* t = new Tracked();
  g_object_set_data_full(G_OBJECT(window), "norla-geometry", t, [](gpointer p) { delete static_cast<Tracked*>(p); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), t);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), t);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), t);
}

SavedWindowState capture_window_state(GtkWindow* window) {
  SavedWindowState s;
  Tracked* t = tracked(window);
  s.maximized = gtk_window_is_maximized(window) != FALSE;
  // A fullscreen restore still under way is saved as fullscreen, though the window does not report
  // it yet.
  s.fullscreen = t != nullptr && (t->fullscreen || (t->pending && t->fullscreen_wanted));
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
  s.decorated = gtk_window_get_decorated(window) != FALSE;
  if (t != nullptr && t->known) {
    s.x = t->x, s.y = t->y, s.width = t->width, s.height = t->height;
  } else {
    gtk_window_get_position(window, &s.x, &s.y);
    gtk_window_get_size(window, &s.width, &s.height);
  }
  s.has_size = s.width > 0 && s.height > 0;
  s.has_position = true;
  return s;
}

void restore_window_state(GtkWindow* window, const SavedWindowState& s, unsigned flags) {
  int width = 0, height = 0;
  // The default size stands in when no size is restored, so the monitor test and the centering
  // have an extent to work with.
  gtk_window_get_default_size(window, &width, &height);
  if ((flags & kStateSize) != 0 && s.has_size) {
    width = s.width, height = s.height;
    gtk_window_set_default_size(window, width, height);
    gtk_window_resize(window, width, height);
  }
  if ((flags & kStatePosition) != 0 && s.has_position) {
    if (on_some_monitor(s.x, s.y, width, height))
      gtk_window_move(window, s.x, s.y);
    else
      center_on_primary(window, width, height);
  }
  if ((flags & kStateDecorations) != 0) gtk_window_set_decorated(window, s.decorated ? TRUE : FALSE);
  bool maximize = (flags & kStateMaximized) != 0 && s.maximized;
  bool fullscreen = (flags & kStateFullscreen) != 0 && s.fullscreen;
  if (Tracked* t = tracked(window); t != nullptr && (maximize || fullscreen)) {
    // The normal geometry to save and to return to is the restored one.
    gtk_window_get_position(window, &t->x, &t->y);
    t->width = width, t->height = height;
    t->known = true;
    // Set before the requests below, so the configure events they cause do not overwrite the
    // normal geometry.
    t->pending = true;
    t->fullscreen_wanted = fullscreen;
  }
  if (maximize) gtk_window_maximize(window);
  if (fullscreen) gtk_window_fullscreen(window);
  // kStateVisible: the window is shown at start whatever was saved; a hidden
  // window with no tray host would otherwise be out of reach.
}

// For a work area of 1920 by 1040 at 0,40 and a window of 800 by 600 the corner is 560,260. Where
// the display names no primary monitor the first one serves, and with no monitor the window is not
// moved.
void center_on_primary(GtkWindow* window, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace norla::shell::gtk
