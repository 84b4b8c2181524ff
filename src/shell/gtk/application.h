// The running application on GTK: its windows, listeners, plug-ins and loop.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.h"
#include "shell/builder.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/saved_windows.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/webview_window.h"

typedef struct _GMainLoop GMainLoop;

namespace norla::shell::gtk {

// Every one is set: the application hands them out by reference.
struct Plugins {
  std::unique_ptr<MessageDialogPlugin> dialog;
  std::unique_ptr<OpenerPlugin> opener;
  std::unique_ptr<UpdaterPlugin> updater;
  std::unique_ptr<Notifier> notifier;
};

class GtkApp final : public Application, public WindowHost, public std::enable_shared_from_this<GtkApp> {
 public:
  GtkApp(AppContext context, Plugins plugins, std::vector<MenuEventHandler> menu_listeners,
         std::vector<WindowEventHandler> window_listeners);
  ~GtkApp() override;

  // Application
  std::shared_ptr<WebviewWindow> get_webview_window(std::string_view label) override;
  Result<std::shared_ptr<WebviewWindow>> build_webview_window(WebviewWindowOptions options) override;
  Result<std::shared_ptr<TrayIcon>> build_tray_icon(TrayIconOptions options) override;
  Status run_on_main_thread(std::function<void()> task) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  void restart() override;
  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> app_config_dir() override;
  Result<std::filesystem::path> download_dir() override;
  const AppContext& context() const override { return context_; }
  Result<Menu> default_menu() override;
  MessageDialogPlugin& dialog() override { return *plugins_.dialog; }
  OpenerPlugin& opener() override { return *plugins_.opener; }
  UpdaterPlugin& updater() override { return *plugins_.updater; }
  Notifier& notifier() override { return *plugins_.notifier; }

  // WindowHost
  void window_event(WebviewWindow& window, WindowEvent& event) override;
  void window_destroyed(const std::string& label) override;
  const ResolvedGrants& command_grants() const override { return context_.authority.grants; }

  // Set while the application is built (main thread).
  void set_menu(Menu menu) { menu_ = std::move(menu); }
  void set_window_state(WindowStateSettings settings);
  void set_single_instance(std::unique_ptr<SingleInstance> instance) { instance_ = std::move(instance); }
  void set_run_callback(RunCallback callback) { run_callback_ = std::move(callback); }

  // Hands a later start's activation token to the windows, so the present
  // that follows may take the focus from the launcher. Main thread.
  void begin_activation(const std::string& token);

  // Removes the temporary files that earlier runs, cut short, left behind.
  // Only once this process holds the single instance: a running instance's
  // own files in progress look the same.
  void remove_leftovers();

  // Every menu event, of the menu bar and the tray alike, reaches every
  // application-wide listener. Main thread.
  void dispatch_menu_event(const MenuEvent& event);
  const Menu& menu() const { return menu_; }

  [[noreturn]] void run(SetupCallback setup);

 private:
  void emit(RunEvent::Kind kind);
  MenuBarActions menu_bar_actions();
  void quit_loop(int code, bool restart);
  void save_windows();
  Result<WebKitWebContext*> web_context();

  AppContext context_;
  Plugins plugins_;
  std::mutex listeners_mutex_;
  std::vector<MenuEventHandler> menu_listeners_;
  std::vector<WindowEventHandler> window_listeners_;
  std::vector<std::shared_ptr<TrayIcon>> trays_;
  RunCallback run_callback_;
  Menu menu_;
  std::optional<SavedWindows> saved_windows_;
  std::unique_ptr<SingleInstance> instance_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<GtkWebviewWindow>, std::less<>> windows_;

  WebKitWebContext* web_context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool quitting_ = false;
  int exit_code_ = 0;
  bool restart_ = false;
  std::string executable_;
  std::vector<std::string> argv_;
};

}  // namespace norla::shell::gtk
