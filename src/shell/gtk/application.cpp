/*
 * Runs the GTK application from its first loop task to the end of the process. Windows, tray icons
 * and menus feed their events into the application, which passes them to copies of the listener
 * lists and then to the run callback. Quit requests from any thread meet in quit_loop, which
 * records the outcome on the main thread and stops the loop; run then saves the windows, releases
 * the single instance and exits or starts again. One mutex guards the windows, another the
 * listeners and trays, and neither is held while listeners run.
 */
#include "shell/gtk/application.h"

#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <webkit2/webkit2.h>

#include "shell/gtk/default_menu.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/paths.h"
#include "shell/gtk/process.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/web_context.h"
#include "shell/updater/install.h"
#include "support/failure.h"
#include "support/thread.h"

namespace norla::shell::gtk {
namespace {

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  // GDK reads height rows of width * 4 bytes, so a shorter buffer must not get past here. Widening
  // to size_t first keeps the product from wrapping at 32 bits.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  // g_bytes_new copies the pixels and the pixbuf takes its own reference, so the image need not
  // outlive the icon.
  g_autoptr(GBytes) bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                   static_cast<int>(image.height), static_cast<int>(image.width * 4));
}

}  // namespace

// The executable and command line are taken now and kept for a restart at the end of run.
GtkApp::GtkApp(AppContext context, Plugins plugins, std::vector<MenuEventHandler> menu_listeners,
               std::vector<WindowEventHandler> window_listeners)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      menu_listeners_(std::move(menu_listeners)),
      window_listeners_(std::move(window_listeners)),
      executable_(own_executable()),
      argv_(own_command_line()) {}

GtkApp::~GtkApp() = default;

std::shared_ptr<WebviewWindow> GtkApp::get_webview_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() ? it->second : nullptr;
}

Result<WebKitWebContext*> GtkApp::web_context() {
  // Made once and shared by later windows. A failure is not stored, so the next window tries
  // again. No lock guards this, as its caller has already checked for the main thread.
  if (web_context_ != nullptr) return web_context_;
  // Folders that cannot be known or made leave the web view in memory only.
  auto made = make_web_context(web_context_settings(context_));
  if (!made) return made;
  web_context_ = *made;
  return web_context_;
}

void GtkApp::set_window_state(WindowStateSettings settings) {
  saved_windows_.emplace(context_.configuration.identifier, std::move(settings));
}

Result<std::shared_ptr<WebviewWindow>> GtkApp::build_webview_window(WebviewWindowOptions options) {
  if (!is_main_thread()) return fail("windows are built on the main thread");
  if (get_webview_window(options.label)) return fail("a window labelled \"" + options.label + "\" already exists");
  // Checked before the window exists, so rendering the bar below cannot fail.
  if (auto checked = check_menu(menu_); !checked) return tl::unexpected(checked.error());
  auto context = web_context();
  if (!context) return tl::unexpected(context.error());
  auto made = GtkWebviewWindow::create(*this, *context, std::move(options));
  if (!made) return tl::unexpected(made.error());
  std::shared_ptr<GtkWebviewWindow> window = *made;
  GtkWindow* gtk = window->gtk_window();
  const auto& opts = window->options();
  if (context_.window_icon) {
    if (g_autoptr(GdkPixbuf) icon = pixbuf_of(*context_.window_icon)) gtk_window_set_icon(gtk, icon);
  }
  if (!menu_.items.empty()) {
    if (auto bar = build_menu_bar(menu_, gtk, window->web_view(), menu_bar_actions())) window->set_menu_bar(*bar);
  }
  track_window_geometry(gtk);
  if (opts.center) {
    int w = 0, h = 0;
    gtk_window_get_default_size(gtk, &w, &h);
    center_on_primary(gtk, w, h);
  }
  // Comes after centring, so that a restored position is not overwritten by the centred one.
  if (saved_windows_) saved_windows_->restore(gtk, opts.label);
  {
    std::lock_guard lock(windows_mutex_);
    // Entered before the window is shown, so code that showing triggers can find it by label. The
    // lock is dropped first because get_webview_window takes the same mutex, which is not
    // recursive.
    windows_[opts.label] = window;
  }
  gtk_widget_show(GTK_WIDGET(gtk));
  gtk_window_present(gtk);
  return std::shared_ptr<WebviewWindow>(window);
}

MenuBarActions GtkApp::menu_bar_actions() {
  // The callbacks hold the application weakly: they do not keep it alive, and do nothing once it
  // is gone.
  std::weak_ptr<GtkApp> weak = weak_from_this();
  MenuBarActions actions;
  actions.on_item = [weak](const std::string& id) {
    if (auto app = weak.lock()) app->dispatch_menu_event(MenuEvent{id});
  };
  actions.on_quit = [weak] {
    if (auto app = weak.lock()) app->exit(0);
  };
  actions.program_name = context_.configuration.product_name;
  actions.version = context_.package.version.text();
  return actions;
}

Result<std::shared_ptr<TrayIcon>> GtkApp::build_tray_icon(TrayIconOptions options) {
  if (!is_main_thread()) return fail("tray icons are built on the main thread");
  std::weak_ptr<GtkApp> weak = weak_from_this();
  SniTrayCallbacks callbacks;
  // The tray's menu events go to every menu listener, the application menu's too.
  callbacks.on_menu = [weak](const std::string& id) {
    if (auto app = weak.lock()) app->dispatch_menu_event(MenuEvent{id});
  };
  callbacks.on_event = [weak, handler = options.on_tray_icon_event](const TrayIconEvent& event) {
    if (auto app = weak.lock(); app && handler) handler(*app, event);
  };
  auto made = make_tray_icon(context_.configuration, options, std::move(callbacks));
  if (!made) return made;
  std::shared_ptr<TrayIcon> tray = *made;
  // This lock covers both the listener list and trays_; a listener added here hears menu events
  // from the next dispatch on.
  std::lock_guard lock(listeners_mutex_);
  if (options.on_menu_event) menu_listeners_.push_back(options.on_menu_event);
  trays_.push_back(tray);  // kept until exit
  return tray;
}

void GtkApp::remove_leftovers() {
  if (!instance_) return;
  if (saved_windows_) saved_windows_->remove_leftovers();
  // The executable's folder (a system one, for a system install) and the
  // temporary folder may be large: list them off the main thread.
  if (!executable_.empty()) spawn_thread([exe = executable_] { updater::remove_install_leftovers(exe); });
}

void GtkApp::begin_activation(const std::string& token) {
  if (token.empty()) return;
#ifdef GDK_WINDOWING_WAYLAND
  // Wayland spends the display's token on the next present.
  if (GdkDisplay* display = gdk_display_get_default(); display != nullptr && GDK_IS_WAYLAND_DISPLAY(display))
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
  std::lock_guard lock(windows_mutex_);
  for (const auto& [label, window] : windows_) {
    // On X11 the token's time becomes the window's user time, which the
    // present after it uses.
    if (GtkWindow* gtk = window->gtk_window(); gtk != nullptr && gtk_widget_get_realized(GTK_WIDGET(gtk)))
      gtk_window_set_startup_id(gtk, token.c_str());
  }
  // Sends the queued requests now instead of when the loop next gets to it.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

Status GtkApp::run_on_main_thread(std::function<void()> task) { return post_to_main(std::move(task)); }

bool GtkApp::on_main_thread() const { return is_main_thread(); }

// Both exit and restart end here. The quit state has no lock, so other threads post the change to
// the main thread; the strong pointer keeps the application alive until that task has run.
void GtkApp::quit_loop(int code, bool restart) {
  auto self = shared_from_this();
  auto quit = [self, code, restart] {
    // The first request wins: after exit(0), a later restart() changes neither the code nor the
    // restart flag.
    if (self->quitting_) return;
    self->quitting_ = true;
    self->exit_code_ = code;
    self->restart_ = restart;
    self->emit(RunEvent::Kind::ExitRequested);
    // Before run has made the loop there is nothing to stop; run sees quitting_ and skips the
    // loop.
    if (self->loop_ != nullptr) g_main_loop_quit(self->loop_);
  };
  if (is_main_thread())
    quit();
  else
    (void)post_to_main(quit);
}

void GtkApp::exit(int code) { quit_loop(code, false); }

void GtkApp::restart() { quit_loop(0, true); }

Result<std::filesystem::path> GtkApp::app_data_dir() { return data_dir(context_.configuration.identifier); }

Result<std::filesystem::path> GtkApp::app_config_dir() { return config_dir(context_.configuration.identifier); }

Result<std::filesystem::path> GtkApp::download_dir() { return downloads_dir(); }

Result<Menu> GtkApp::default_menu() { return shell_default_menu(context_.configuration.product_name); }

void GtkApp::emit(RunEvent::Kind kind) {
  if (run_callback_) run_callback_(*this, RunEvent{kind});
}

void GtkApp::window_event(WebviewWindow& window, WindowEvent& event) {
  std::vector<WindowEventHandler> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    // Copied under the lock and called without it, so a listener may build a tray icon, which
    // locks the same mutex.
    listeners = window_listeners_;
  }
  for (auto& listener : listeners) listener(window, event);
  emit(RunEvent::Kind::WindowEvent);
}

void GtkApp::window_destroyed(const std::string& label) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    none_left = windows_.empty();
  }
  // With its last window gone the application has nothing left to show.
  if (none_left) exit(0);
}

void GtkApp::dispatch_menu_event(const MenuEvent& event) {
  std::vector<MenuEventHandler> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = menu_listeners_;
  }
  for (auto& listener : listeners) listener(*this, event);
  emit(RunEvent::Kind::MenuEvent);
}

void GtkApp::save_windows() {
  if (!saved_windows_) return;
  std::vector<std::pair<std::string, GtkWindow*>> open;
  {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_) {
      if (GtkWindow* gtk = window->gtk_window()) open.emplace_back(label, gtk);
    }
  }
  // Saving works on a copied list, so the mutex is not held during it.
  saved_windows_->save(open);
}

void GtkApp::run(SetupCallback setup) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  auto self = shared_from_this();
  // The window state is still written when a signal ends the run.
  on_exit_signals([this] { exit(0); });
  (void)post_to_main([self, setup = std::move(setup)] {
    // Posted rather than called, so setup starts from the main loop and can use it.
    self->emit(RunEvent::Kind::Ready);
    if (!setup) return;
    if (auto ok = setup(self); !ok) {
      report_failure("error while running " + self->context_.configuration.product_name, ok.error().message);
      std::fflush(nullptr);
      // A failed setup ends the process here, skipping the window save and the Exit event. _Exit
      // does not flush stdio, hence the flush before it.
      std::_Exit(1);
    }
  });
  // Skipped if a quit came before the loop began, since that quit had no running loop to stop.
  if (!quitting_) g_main_loop_run(loop_);

  // The order matters from here on: the window state is written before the Exit callback runs, and
  // the instance is released before a restart, or the new process would find it taken and end as a
  // second start.
  save_windows();
  emit(RunEvent::Kind::Exit);
  end_main_loop();
  if (instance_) instance_->release();
  std::fflush(nullptr);
  if (restart_) start_again(executable_, argv_, context_.configuration.product_name);
  // Background threads may still hold shared state: leave without running
  // static destructors under them.
  std::_Exit(exit_code_);
}

}  // namespace norla::shell::gtk
