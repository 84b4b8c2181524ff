/*
 * Builds a GTK window around one web view and lets callers drive it, while GTK and WebKit signals
 * report back to a WindowHost. create() makes the object; build() assembles the widgets, connects
 * the handlers and starts the first load. Calls that need an answer go through on_main, query or
 * call_async_on_main, whereas navigate, eval and print are posted and report no outcome. Signal
 * handlers hold weak references and queued work a strong one, so the object can outlive its
 * widgets. The destroy handler clears the widget pointers, and a null window_ or view_ marks a
 * closed window.
 */
#include "shell/gtk/webview_window.h"

#include <cmath>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/background.h"
#include "shell/gtk/command_bridge.h"
#include "shell/gtk/cookies.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/view_policy.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/zoom_input.h"

namespace norla::shell::gtk {
namespace {

constexpr const char* kWindowKey = "shell-window";

using WeakWindow = std::weak_ptr<GtkWebviewWindow>;

// Turns a handler's user data back into the window. The result is a strong reference, so the
// object stays alive through the handler even if the host lets go of it meanwhile; null means it
// is already gone.
std::shared_ptr<GtkWebviewWindow> lock(gpointer data) { return static_cast<WeakWindow*>(data)->lock(); }

}  // namespace

// Signal handlers with access to the window's members.
struct WindowSignals {
  // TRUE stops GTK from destroying the window, which is how a host that sets close_prevented keeps
  // it open. FALSE lets the close go on, and the destroy handler follows.
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto w = lock(data);
    if (!w) return FALSE;
    WindowEvent event;
    event.kind = WindowEvent::Kind::CloseRequested;
    w->host_.window_event(*w, event);
    return event.close_prevented ? TRUE : FALSE;
  }

  static void destroy(GtkWidget*, gpointer data) {
    auto w = lock(data);
    if (!w) return;
    // The pointers are cleared before the host hears of it, so a call made from its handlers finds
    // a closed window instead of widgets being torn down. The host gets the Destroyed event first
    // and the label last.
    w->window_ = nullptr;
    w->view_ = nullptr;
    w->box_ = nullptr;
    w->menu_bar_ = nullptr;
    w->css_.reset();
    WindowEvent event;
    event.kind = WindowEvent::Kind::Destroyed;
    w->host_.window_event(*w, event);
    w->host_.window_destroyed(w->options_.label);
  }

  static gboolean focus_change(GtkWidget*, GdkEventFocus* focus, gpointer data) {
    if (auto w = lock(data)) {
      WindowEvent event;
      event.kind = focus->in ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused;
      w->host_.window_event(*w, event);
    }
    return FALSE;
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto w = lock(data);
    // At the earlier stages of a load the view still shows the old document; the commit is when
    // the new one replaces it.
    if (!w || event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    w->committed_uri_ = uri != nullptr ? uri : "";
  }

  // A web page that cannot be loaded never leaves the window on the engine's
  // bare error page: the window's own first page is shown instead, and when
  // that page started the load it stays and its own timers decide.
  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto w = lock(data);
    if (!w || uri == nullptr) return FALSE;
    // These errors do not mean that a page was unreachable: the load was stopped, refused or
    // turned into a download, so the current page can stay.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
      return FALSE;
    if (!g_str_has_prefix(uri, "https:") && !g_str_has_prefix(uri, "http:")) return FALSE;
    // A first page that is itself a web page has nothing to fall back on;
    // loading it again would only fail again, at once and for ever.
    if (w->options_.url == uri) return FALSE;
    // If page A has replaced the first page and a load of B fails, the first page is loaded; if
    // the first page is still the committed one, nothing is loaded. TRUE keeps the engine's error
    // page away in both cases. Before a first commit committed_uri_ is empty, so the first page is
    // loaded then too.
    if (w->committed_uri_ != w->options_.url) webkit_web_view_load_uri(view, w->options_.url.c_str());
    return TRUE;
  }
};

GtkWebviewWindow::GtkWebviewWindow(WindowHost& host, WebviewWindowOptions options)
    : host_(host), options_(std::move(options)) {}

GtkWebviewWindow::~GtkWebviewWindow() = default;

Result<std::shared_ptr<GtkWebviewWindow>> GtkWebviewWindow::create(WindowHost& host, WebKitWebContext* context,
                                                                   WebviewWindowOptions options) {
  if (!is_main_thread()) return fail("windows are built on the main thread");
  // build() calls shared_from_this, which needs a shared_ptr to own the object already, so
  // creation takes two steps. The private constructor also rules out make_shared.
  std::shared_ptr<GtkWebviewWindow> w(new GtkWebviewWindow(host, std::move(options)));
  if (auto ok = w->build(context); !ok) return tl::unexpected(ok.error());
  return w;
}

Status GtkWebviewWindow::build(WebKitWebContext* context) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  add_command_bridge_scripts(content);
  for (const auto& script : options_.initialization_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  // Both properties can be set at construction alone, so the manager with the scripts and the
  // shared context go in here.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  view_ = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, options_.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(std::lround(options_.inner_width)),
                              static_cast<int>(std::lround(options_.inner_height)));
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed at the end with expansion, the view fills what is left, and a menu bar packed at the
  // start later lands above it.
  gtk_box_pack_end(GTK_BOX(box_), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  if (options_.min_width || options_.min_height) {
    GdkGeometry hints{};
    // The hint needs both sides, so a missing one becomes 1: a min_width of 400.5 alone gives 401
    // by 1.
    hints.min_width = static_cast<int>(std::lround(options_.min_width.value_or(1)));
    hints.min_height = static_cast<int>(std::lround(options_.min_height.value_or(1)));
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (options_.background_color) apply_background(*options_.background_color);

  // Everything is connected before the load below, so its first events and failures are not
  // missed. The signal handlers here get weak references, since a strong one held by a widget
  // would keep the object alive as long as the widget.
  auto self = shared_from_this();
  attach_view(view_, self);
  connect_view_policy(view_, self);
  attach_command_bridge(view_, self, host_.command_grants());
  trust_extra_certificate(view_);
  connect_owning(window_, "delete-event", G_CALLBACK(WindowSignals::delete_event), new WeakWindow(self));
  connect_owning(window_, "destroy", G_CALLBACK(WindowSignals::destroy), new WeakWindow(self));
  connect_owning(window_, "focus-in-event", G_CALLBACK(WindowSignals::focus_change), new WeakWindow(self));
  connect_owning(window_, "focus-out-event", G_CALLBACK(WindowSignals::focus_change), new WeakWindow(self));
  if (options_.zoom_hotkeys) connect_zoom_input(window_, view_, self);
  connect_owning(view, "load-changed", G_CALLBACK(WindowSignals::load_changed), new WeakWindow(self));
  connect_owning(view, "load-failed", G_CALLBACK(WindowSignals::load_failed), new WeakWindow(self));
  // The contents are made visible but the top-level window is not, so the page can load before
  // show() maps it.
  gtk_widget_show(box_);
  gtk_widget_show(view);
  webkit_web_view_load_uri(view_, options_.url.c_str());
  return {};
}

void GtkWebviewWindow::apply_background(Color color) {
  if (view_ != nullptr) set_view_background(view_, color);
  if (window_ != nullptr) set_window_background(window_, css_, color);
}

GtkWindow* GtkWebviewWindow::gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

std::shared_ptr<GtkWebviewWindow> GtkWebviewWindow::from_view(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  auto* weak = static_cast<WeakWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  return weak != nullptr ? weak->lock() : nullptr;
}

// The view owns the weak reference and frees it when it is finalized or marked again, so a later
// call replaces the owner.
void GtkWebviewWindow::attach_view(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner) {
  g_object_set_data_full(G_OBJECT(view), kWindowKey, new WeakWindow(owner), delete_data<WeakWindow>);
}

void GtkWebviewWindow::set_menu_bar(GtkWidget* bar) {
  if (window_ == nullptr || bar == nullptr) return;
  if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
  menu_bar_ = bar;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  // Shown before it is measured, since containers leave hidden children out of their size.
  gtk_widget_show_all(bar);
  int height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &height);
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(window_), &w, &h);
  // With a default size of 800 by 600 and a bar 30 high, the default becomes 800 by 630, and below
  // a minimum height of 400 becomes 430; the widths stay.
  gtk_window_set_default_size(GTK_WINDOW(window_), w, h + height);
  if (options_.min_width || options_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options_.min_width.value_or(1)));
    hints.min_height = static_cast<int>(std::lround(options_.min_height.value_or(1))) + height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

void GtkWebviewWindow::request_close() {
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

// The test for a closed window runs inside the main-thread call, because the window may be
// destroyed while the call is queued. An op can therefore use window_ without a check of its own.
Status GtkWebviewWindow::on_main(std::function<Status(GtkWebviewWindow&)> op) {
  auto self = shared_from_this();
  return call_on_main<void>([self, op = std::move(op)]() -> Status {
    if (self->window_ == nullptr) return fail("the window is closed");
    return op(*self);
  });
}

template <class T>
Result<T> GtkWebviewWindow::query(std::function<Result<T>(GtkWebviewWindow&)> op) {
  auto self = shared_from_this();
  return call_on_main<T>([self, op = std::move(op)]() -> Result<T> {
    if (self->window_ == nullptr) return fail("the window is closed");
    return op(*self);
  });
}

Status GtkWebviewWindow::show() {
  return on_main([](GtkWebviewWindow& w) -> Status {
    gtk_widget_show(w.window_);
    gtk_window_present(GTK_WINDOW(w.window_));
    return {};
  });
}

Status GtkWebviewWindow::hide() {
  return on_main([](GtkWebviewWindow& w) -> Status {
    gtk_widget_hide(w.window_);
    return {};
  });
}

Status GtkWebviewWindow::unminimize() {
  return on_main([](GtkWebviewWindow& w) -> Status {
    gtk_window_deiconify(GTK_WINDOW(w.window_));
    return {};
  });
}

Status GtkWebviewWindow::set_focus() {
  return on_main([](GtkWebviewWindow& w) -> Status {
    // The current event's time lets the window manager grant the focus.
    gtk_window_present_with_time(GTK_WINDOW(w.window_), gtk_get_current_event_time());
    return {};
  });
}

// This is the flag that show() and hide() change; a minimized window still counts as visible.
Result<bool> GtkWebviewWindow::is_visible() {
  return query<bool>([](GtkWebviewWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window_) != FALSE; });
}

Result<bool> GtkWebviewWindow::is_focused() {
  return query<bool>([](GtkWebviewWindow& w) -> Result<bool> { return gtk_window_is_active(GTK_WINDOW(w.window_)) != FALSE; });
}

// The text is copied, as the caller's string may end before the posted work runs. A closed window
// is skipped silently, so the status tells nothing about the load.
Status GtkWebviewWindow::navigate(std::string_view url) {
  auto self = shared_from_this();
  return post_to_main([self, url = std::string(url)] {
    if (self->view_ != nullptr) webkit_web_view_load_uri(self->view_, url.c_str());
  });
}

// No callback is passed, so a result or an error in the script is dropped; eval_with_result is the
// one that reports them.
Status GtkWebviewWindow::eval(std::string_view script) {
  auto self = shared_from_this();
  return post_to_main([self, script = std::string(script)] {
    if (self->view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

// The answer arrives as JSON: a script ending in 2 + 3 gives 5, and one ending in a string gives
// it with its quotes. A value with no JSON form, such as undefined, gives an empty string. A
// closed window or a script that throws reaches done as a failure.
Status GtkWebviewWindow::eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) {
  using Done = std::function<void(Result<std::string>)>;
  auto self = shared_from_this();
  return post_to_main([self, script = std::string(script), done = std::move(done)]() mutable {
    if (self->view_ == nullptr) return done(fail("the window is closed"));
    webkit_web_view_evaluate_javascript(
        self->view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // WebKit carries the callback as a bare pointer, so it lives on the heap and this
          // unique_ptr frees it on whichever path returns.
          std::unique_ptr<Done> answer(static_cast<Done*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) return (*answer)(fail(error != nullptr ? error->message : "no value"));
          g_autofree char* json = jsc_value_to_json(value, 0);
          (*answer)(std::string(json != nullptr ? json : ""));
        },
        new Done(std::move(done)));
  });
}

Status GtkWebviewWindow::print() {
  auto self = shared_from_this();
  return post_to_main([self] {
    if (self->view_ == nullptr) return;
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(self->view_);
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(self->window_));
  });
}

// The cookie manager belongs to the context's data store, so the answer is not limited to the
// current page. The reply is given in a second callback once WebKit has the list, which is why it
// is moved to the heap.
Result<std::vector<Cookie>> GtkWebviewWindow::cookies() {
  auto self = shared_from_this();
  using Reply = std::function<void(Result<std::vector<Cookie>>)>;
  return call_async_on_main<std::vector<Cookie>>([self](Reply reply) {
    if (self->view_ == nullptr) return reply(fail("the window is closed"));
    WebKitWebContext* context = webkit_web_view_get_context(self->view_);
    WebKitCookieManager* manager =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    auto* heap = new Reply(std::move(reply));
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Reply> answer(static_cast<Reply*>(data));
          g_autoptr(GError) error = nullptr;
          GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          if (error != nullptr) return (*answer)(fail(error->message));
          // Converted before the list and its cookies are freed.
          std::vector<Cookie> cookies = cookies_from(list);
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*answer)(std::move(cookies));
        },
        heap);
  });
}

Status GtkWebviewWindow::set_background_color(Color color) {
  return on_main([color](GtkWebviewWindow& w) -> Status {
    // Stored as well as applied, so options() reports the current color.
    w.options_.background_color = color;
    w.apply_background(color);
    return {};
  });
}

}  // namespace norla::shell::gtk
