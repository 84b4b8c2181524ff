// A GTK window holding one WebKitGTK web view.
#pragma once

#include <memory>
#include <string>

#include "shell/gtk/glib_ownership.h"
#include "shell/permissions.h"
#include "shell/webview_window.h"
#include "support/error.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkCssProvider GtkCssProvider;

namespace norla::shell::gtk {

// What a window needs from the application that owns it; main thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void window_event(WebviewWindow& window, WindowEvent& event) = 0;
  virtual void window_destroyed(const std::string& label) = 0;
  // What pages of the window may call through the command bridge.
  virtual const ResolvedGrants& command_grants() const = 0;
};

class GtkWebviewWindow final : public WebviewWindow, public std::enable_shared_from_this<GtkWebviewWindow> {
 public:
  // Main thread only. The window is built hidden; show() maps it.
  static Result<std::shared_ptr<GtkWebviewWindow>> create(WindowHost& host, WebKitWebContext* context,
                                                          WebviewWindowOptions options);
  ~GtkWebviewWindow() override;
  GtkWebviewWindow(const GtkWebviewWindow&) = delete;
  GtkWebviewWindow& operator=(const GtkWebviewWindow&) = delete;

  const std::string& label() const override { return options_.label; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Status navigate(std::string_view url) override;
  Status eval(std::string_view script) override;
  Status eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) override;
  Status print() override;
  Result<std::vector<Cookie>> cookies() override;
  Status set_background_color(Color color) override;

  // Main thread only; null once the window is destroyed.
  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const { return view_; }
  // Puts `bar` above the web view; the window grows by its height so the
  // web view keeps its inner size.
  void set_menu_bar(GtkWidget* bar);
  // Closes as the title bar's button does: a close request first.
  void request_close();
  const WebviewWindowOptions& options() const { return options_; }

  // The window that shows `view`, if it is one of ours.
  static std::shared_ptr<GtkWebviewWindow> from_view(WebKitWebView* view);
  // From now on from_view(view) finds `owner` (its pop-ups' views too).
  static void attach_view(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner);

 private:
  GtkWebviewWindow(WindowHost& host, WebviewWindowOptions options);
  Status build(WebKitWebContext* context);
  void apply_background(Color color);
  Status on_main(std::function<Status(GtkWebviewWindow&)> op);
  template <class T>
  Result<T> query(std::function<Result<T>(GtkWebviewWindow&)> op);

  // Signal handlers (static trampolines live in the .cpp file).
  friend struct WindowSignals;

  WindowHost& host_;
  WebviewWindowOptions options_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  ObjectRef<GtkCssProvider> css_;
  std::string committed_uri_;  // the document the view shows, whatever load is pending
};

}  // namespace norla::shell::gtk
