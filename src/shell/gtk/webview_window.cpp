#include "shell/gtk/webview_window.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/command_bridge.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/paths.h"
#include "support/url.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/zoom.h"

namespace norla::shell::gtk {
namespace {

constexpr const char* kWindowKey = "norla-window";

using WeakWindow = std::weak_ptr<GtkWebviewWindow>;

WeakWindow* new_weak(const std::shared_ptr<GtkWebviewWindow>& w) { return new WeakWindow(w); }
void free_weak(gpointer data, GClosure*) { delete static_cast<WeakWindow*>(data); }
void free_weak_data(gpointer data) { delete static_cast<WeakWindow*>(data); }

std::shared_ptr<GtkWebviewWindow> lock(gpointer data) { return static_cast<WeakWindow*>(data)->lock(); }

// Downloads report "failed" and then "finished"; the handler hears of the end once.
struct DownloadState {
  WeakWindow window;
  bool failed = false;
  bool reported = false;
};

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

void report_download_end(WebKitDownload* download, DownloadState& state, bool success) {
  if (state.reported) return;
  state.reported = true;
  auto window = state.window.lock();
  if (!window || !window->options().on_download) return;
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Finished;
  event.url = download_url(download);
  if (const char* dest = webkit_download_get_destination(download); dest != nullptr && *dest != '\0') {
    // Older WebKit reported a file URI here; today it is a path.
    if (g_str_has_prefix(dest, "file://")) {
      if (char* path = g_filename_from_uri(dest, nullptr, nullptr)) {
        event.path = std::filesystem::path(path);
        g_free(path);
      }
    } else {
      event.path = std::filesystem::path(dest);
    }
  }
  event.success = success;
  window->options().on_download(*window, event);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  auto window = state.window.lock();
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Requested;
  event.url = download_url(download);
  std::string name = suggested != nullptr && *suggested != '\0' ? suggested : "download";
  auto folder = downloads_dir();
  event.destination = folder ? *folder / name : std::filesystem::path(name);
  Decision decision = Decision::Allow;
  if (window && window->options().on_download) decision = window->options().on_download(*window, event);
  if (decision == Decision::Deny) {
    state.reported = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  // WebKit fails a download whose folder is missing (a new account may have
  // no Downloads folder yet).
  if (event.destination.has_parent_path()) g_mkdir_with_parents(event.destination.parent_path().c_str(), 0755);
  webkit_download_set_destination(download, event.destination.c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

void on_download_finished(WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  report_download_end(download, state, !state.failed);
}

std::string uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr && *uri != '\0' ? uri : "about:blank";
}

GdkRGBA to_rgba(Color c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

void connect_policy(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner);

}  // namespace

// Signal handlers with access to the window's members.
struct WindowSignals {
  static Decision navigation(GtkWebviewWindow& w, WebKitNavigationAction* action) {
    if (!w.options_.on_navigation) return Decision::Allow;
    auto url = Url::parse(uri_of(action));
    if (!url) return Decision::Deny;
    // WebKitGTK does not say which frame navigates.
    NavigationRequest request;
    request.is_main_frame = std::nullopt;
    request.is_user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    return w.options_.on_navigation(*url, request);
  }

  static Decision new_window(GtkWebviewWindow& w, const std::string& uri) {
    if (!w.options_.on_new_window) return Decision::Allow;
    auto url = Url::parse(uri);
    if (!url) return Decision::Deny;
    return w.options_.on_new_window(*url, NewWindowFeatures{});
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto w = lock(data);
    if (!w) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      if (navigation(*w, webkit_navigation_policy_decision_get_navigation_action(nav)) == Decision::Allow)
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      std::string uri = uri_of(webkit_navigation_policy_decision_get_navigation_action(nav));
      if (new_window(*w, uri) == Decision::Allow) {
        // WebKit follows an allowed request with "create"; it is not asked twice.
        w->approved_new_window_ = uri;
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    return FALSE;  // responses: WebKit's own choice between showing and downloading
  }

  static GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto w = lock(data);
    if (!w) return nullptr;
    std::string uri = uri_of(action);
    bool approved = !w->approved_new_window_.empty() && w->approved_new_window_ == uri;
    w->approved_new_window_.clear();
    if (!approved && new_window(*w, uri) == Decision::Deny) return nullptr;
    return make_popup(view, w);
  }

  // The page's own window (window.open of blob: or about:), related to its
  // opener so scripting between them works; it obeys the opener's policies.
  static GtkWidget* make_popup(WebKitWebView* opener, const std::shared_ptr<GtkWebviewWindow>& owner) {
    GtkWidget* popup_view = webkit_web_view_new_with_related_view(opener);
    refuse_command_bridge(WEBKIT_WEB_VIEW(popup_view));
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(popup), 800, 600);
    if (owner->options_.background_color) {
      GdkRGBA rgba = to_rgba(*owner->options_.background_color);
      webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(popup_view), &rgba);
    }
    gtk_container_add(GTK_CONTAINER(popup), popup_view);
    g_object_set_data_full(G_OBJECT(popup_view), kWindowKey, new_weak(owner), free_weak_data);
    connect_policy(WEBKIT_WEB_VIEW(popup_view), owner);
    g_signal_connect(popup_view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer win) {
                       GdkRectangle geometry{};
                       webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(v), &geometry);
                       if (geometry.width > 0 && geometry.height > 0)
                         gtk_window_resize(GTK_WINDOW(win), geometry.width, geometry.height);
                       gtk_widget_show_all(GTK_WIDGET(win));
                     }),
                     popup);
    g_signal_connect(popup_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer win) {
                       gtk_widget_destroy(GTK_WIDGET(win));
                     }),
                     popup);
    return popup_view;
  }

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
    w->window_ = nullptr;
    w->view_ = nullptr;
    w->box_ = nullptr;
    w->menu_bar_ = nullptr;
    if (w->css_ != nullptr) {
      g_object_unref(w->css_);
      w->css_ = nullptr;
    }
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

  static void zoom(GtkWebviewWindow& w, int direction) {
    if (w.view_ == nullptr) return;
    webkit_web_view_set_zoom_level(w.view_, next_zoom_level(webkit_web_view_get_zoom_level(w.view_), direction));
  }

  // Runs before the focused web view sees the key, which is what lets us
  // give it browser zoom keys it does not have.
  static gboolean key_press(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto w = lock(data);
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

  static gboolean scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto w = lock(data);
    if (!w || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    if (event->direction == GDK_SCROLL_UP) {
      zoom(*w, +1);
    } else if (event->direction == GDK_SCROLL_DOWN) {
      zoom(*w, -1);
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      // Touchpads send many small deltas: one step per whole unit.
      w->wheel_delta_ += event->delta_y;
      while (w->wheel_delta_ <= -1.0) {
        zoom(*w, +1);
        w->wheel_delta_ += 1.0;
      }
      while (w->wheel_delta_ >= 1.0) {
        zoom(*w, -1);
        w->wheel_delta_ -= 1.0;
      }
    }
    return TRUE;
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto w = lock(data);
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
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
      return FALSE;
    if (!g_str_has_prefix(uri, "https:") && !g_str_has_prefix(uri, "http:")) return FALSE;
    if (w->committed_uri_ != w->options_.url) webkit_web_view_load_uri(view, w->options_.url.c_str());
    return TRUE;
  }
};

namespace {

void connect_policy(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner) {
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(WindowSignals::decide_policy), new_weak(owner), free_weak,
                        GConnectFlags{});
  g_signal_connect_data(view, "create", G_CALLBACK(WindowSignals::create), new_weak(owner), free_weak,
                        GConnectFlags{});
}

}  // namespace

GtkWebviewWindow::GtkWebviewWindow(WindowHost& host, WebviewWindowOptions options)
    : host_(host), options_(std::move(options)) {}

GtkWebviewWindow::~GtkWebviewWindow() = default;

Result<std::shared_ptr<GtkWebviewWindow>> GtkWebviewWindow::create(WindowHost& host, WebKitWebContext* context,
                                                                   WebviewWindowOptions options) {
  if (!is_main_thread()) return fail("windows are built on the main thread");
  std::shared_ptr<GtkWebviewWindow> w(new GtkWebviewWindow(host, std::move(options)));
  if (auto ok = w->build(context); !ok) return tl::unexpected(ok.error());
  return w;
}

Status GtkWebviewWindow::build(WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_command_bridge_scripts(content);
  for (const auto& script : options_.initialization_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  view_ = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, options_.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(std::lround(options_.inner_width)),
                              static_cast<int>(std::lround(options_.inner_height)));
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box_), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  if (options_.min_width || options_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options_.min_width.value_or(1)));
    hints.min_height = static_cast<int>(std::lround(options_.min_height.value_or(1)));
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (options_.background_color) apply_background(*options_.background_color);

  auto self = shared_from_this();
  g_object_set_data_full(G_OBJECT(view), kWindowKey, new_weak(self), free_weak_data);
  connect_policy(view_, self);
  attach_command_bridge(view_, self, host_.command_grants());
  trust_extra_certificate(view_);
  g_signal_connect_data(window_, "delete-event", G_CALLBACK(WindowSignals::delete_event), new_weak(self), free_weak,
                        GConnectFlags{});
  g_signal_connect_data(window_, "destroy", G_CALLBACK(WindowSignals::destroy), new_weak(self), free_weak,
                        GConnectFlags{});
  g_signal_connect_data(window_, "focus-in-event", G_CALLBACK(WindowSignals::focus_change), new_weak(self), free_weak,
                        GConnectFlags{});
  g_signal_connect_data(window_, "focus-out-event", G_CALLBACK(WindowSignals::focus_change), new_weak(self),
                        free_weak, GConnectFlags{});
  if (options_.zoom_hotkeys) {
    g_signal_connect_data(window_, "key-press-event", G_CALLBACK(WindowSignals::key_press), new_weak(self), free_weak,
                          GConnectFlags{});
    g_signal_connect_data(view, "scroll-event", G_CALLBACK(WindowSignals::scroll), new_weak(self), free_weak,
                          GConnectFlags{});
  }
  g_signal_connect_data(view, "load-changed", G_CALLBACK(WindowSignals::load_changed), new_weak(self), free_weak,
                        GConnectFlags{});
  g_signal_connect_data(view, "load-failed", G_CALLBACK(WindowSignals::load_failed), new_weak(self), free_weak,
                        GConnectFlags{});
  gtk_widget_show(box_);
  gtk_widget_show(view);
  webkit_web_view_load_uri(view_, options_.url.c_str());
  return {};
}

void GtkWebviewWindow::apply_background(Color color) {
  GdkRGBA rgba = to_rgba(color);
  if (view_ != nullptr) webkit_web_view_set_background_color(view_, &rgba);
  if (window_ == nullptr) return;
  if (css_ == nullptr) {
    css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", unsigned{color.r},
                unsigned{color.g}, unsigned{color.b}, color.a / 255.0);
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
}

GtkWindow* GtkWebviewWindow::gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

std::shared_ptr<GtkWebviewWindow> GtkWebviewWindow::from_view(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  auto* weak = static_cast<WeakWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  return weak != nullptr ? weak->lock() : nullptr;
}

void GtkWebviewWindow::set_menu_bar(GtkWidget* bar) {
  if (window_ == nullptr || bar == nullptr) return;
  if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
  menu_bar_ = bar;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  int height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &height);
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(window_), &w, &h);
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

void GtkWebviewWindow::attach_download(WebKitDownload* download) {
  auto* state = new DownloadState{weak_from_this()};
  g_object_set_data_full(G_OBJECT(download), "norla-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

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

Result<bool> GtkWebviewWindow::is_visible() {
  return query<bool>([](GtkWebviewWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window_) != FALSE; });
}

Result<bool> GtkWebviewWindow::is_focused() {
  return query<bool>([](GtkWebviewWindow& w) -> Result<bool> { return gtk_window_is_active(GTK_WINDOW(w.window_)) != FALSE; });
}

Status GtkWebviewWindow::navigate(std::string_view url) {
  auto self = shared_from_this();
  return post_to_main([self, url = std::string(url)] {
    if (self->view_ != nullptr) webkit_web_view_load_uri(self->view_, url.c_str());
  });
}

Status GtkWebviewWindow::eval(std::string_view script) {
  auto self = shared_from_this();
  return post_to_main([self, script = std::string(script)] {
    if (self->view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Status GtkWebviewWindow::eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) {
  using Done = std::function<void(Result<std::string>)>;
  auto self = shared_from_this();
  return post_to_main([self, script = std::string(script), done = std::move(done)]() mutable {
    if (self->view_ == nullptr) return done(fail("the window is closed"));
    webkit_web_view_evaluate_javascript(
        self->view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> answer(static_cast<Done*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            std::string message = error != nullptr ? error->message : "no value";
            if (error != nullptr) g_error_free(error);
            return (*answer)(fail(message));
          }
          char* json = jsc_value_to_json(value, 0);
          std::string text = json != nullptr ? json : "";
          g_free(json);
          g_object_unref(value);
          (*answer)(std::move(text));
        },
        new Done(std::move(done)));
  });
}

Status GtkWebviewWindow::print() {
  auto self = shared_from_this();
  return post_to_main([self] {
    if (self->view_ == nullptr) return;
    WebKitPrintOperation* operation = webkit_print_operation_new(self->view_);
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(self->window_));
    g_object_unref(operation);
  });
}

Result<std::vector<Cookie>> GtkWebviewWindow::cookies() {
  auto self = shared_from_this();
  return call_async_on_main<std::vector<Cookie>>([self](std::function<void(Result<std::vector<Cookie>>)> reply) {
    if (self->view_ == nullptr) return reply(fail("the window is closed"));
    WebKitWebContext* context = webkit_web_view_get_context(self->view_);
    WebKitCookieManager* manager =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    auto* heap = new std::function<void(Result<std::vector<Cookie>>)>(std::move(reply));
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(Result<std::vector<Cookie>>)>> answer(
              static_cast<std::function<void(Result<std::vector<Cookie>>)>*>(data));
          GError* error = nullptr;
          GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          if (error != nullptr) {
            std::string message = error->message;
            g_error_free(error);
            return (*answer)(fail(message));
          }
          std::vector<Cookie> cookies;
          for (GList* item = list; item != nullptr; item = item->next) {
            auto* soup = static_cast<SoupCookie*>(item->data);
            Cookie c;
            c.name = soup_cookie_get_name(soup);
            c.value = soup_cookie_get_value(soup);
            c.domain = soup_cookie_get_domain(soup);
            c.path = soup_cookie_get_path(soup);
            c.secure = soup_cookie_get_secure(soup) != FALSE;
            c.http_only = soup_cookie_get_http_only(soup) != FALSE;
            if (GDateTime* expires = soup_cookie_get_expires(soup)) c.expires = g_date_time_to_unix(expires);
            cookies.push_back(std::move(c));
          }
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*answer)(std::move(cookies));
        },
        heap);
  });
}

Status GtkWebviewWindow::set_background_color(Color color) {
  return on_main([color](GtkWebviewWindow& w) -> Status {
    w.options_.background_color = color;
    w.apply_background(color);
    return {};
  });
}

}  // namespace norla::shell::gtk
