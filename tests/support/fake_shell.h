// An in-memory shell for unit tests: records every call and lets a test
// inject events and answers.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.h"
#include "shell/builder.h"

namespace norla::testing {

// A thread-safe list of call records such as "show" or "eval:history.back()".
class CallLog {
 public:
  // Takes the text by value so that callers can hand over a freshly built string without a copy.
  void add(std::string call);
  // Returns a copy made under the lock, so a test can walk through it while other threads go on
  // adding.
  std::vector<std::string> calls() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Operations pass through record, which logs them and looks for a planned failure; queries answer
// from the public fields below. A test that changes those fields while another thread uses the
// window should hold mutex, but must release it before calling the window, as the methods lock it
// themselves.
class FakeWindow : public shell::WebviewWindow {
 public:
  explicit FakeWindow(std::string label, CallLog* log = nullptr);

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Status navigate(std::string_view url) override;
  Status eval(std::string_view script) override;
  // Recorded as "eval:<script>" like eval; the answer waits in eval_answers
  // for the test to give it.
  Status eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) override;
  Status print() override;
  Result<std::vector<shell::Cookie>> cookies() override;
  Status set_background_color(shell::Color color) override;

  // With a shared log this returns the calls of the app and its other windows too, and clear_calls
  // empties the log for all of them.
  std::vector<std::string> calls() const { return log_->calls(); }
  void clear_calls() { log_->clear(); }

  // What the fake answers; set by tests.
  std::mutex mutex;
  bool visible = true;
  bool focused = true;
  std::optional<std::string> query_error;  // is_visible / is_focused / cookies fail with it
  std::vector<shell::Cookie> cookie_jar;
  std::map<std::string, std::string> failing;  // operation name -> error text
  // Filled in call order and never called or emptied by the fake; a test that answers one may also
  // remove it.
  std::vector<std::function<void(Result<std::string>)>> eval_answers;

  // Set when FakeApp::build_webview_window makes the window; one made through add_window alone
  // keeps the default options.
  shell::WebviewWindowOptions options;  // as built

 private:
  Status record(const std::string& op, std::string call);
  std::string label_;
  CallLog own_log_;
  // Points either to own_log_ or to a log owned elsewhere, which must outlive this window's use.
  // The mutex member rules out copying, which would otherwise leave a copy pointing into its
  // source.
  CallLog* log_;
};

// The test plays the user by calling an entry of callbacks with true or false.
struct FakeDialog : shell::MessageDialogPlugin {
  Status show(shell::MessageDialogOptions options, std::function<void(bool)> on_answer) override;
  std::mutex mutex;
  std::vector<shell::MessageDialogOptions> shown;
  std::vector<std::function<void(bool)>> callbacks;
  std::optional<std::string> error;
};

// One error text serves both operations: open_url returns it, and reveal_item passes it to
// on_failed.
struct FakeOpener : shell::OpenerPlugin {
  Status open_url(std::string_view url) override;
  void reveal_item(const std::filesystem::path& path, std::function<void(const Error&)> on_failed) override;
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  std::optional<std::string> error;
};

struct FakeUpdater : shell::UpdaterPlugin {
  Result<std::unique_ptr<shell::PendingUpdate>> check() override;
  // Supplies the result of a check. It is read without the lock, so it should be set before other
  // threads start checking.
  std::function<Result<std::unique_ptr<shell::PendingUpdate>>()> on_check;
  std::mutex mutex;
  // Counts the calls to check, including those for which on_check reports a failure.
  int checks = 0;
};

struct FakeNotifier : shell::Notifier {
  void show(const std::string& app_id, const std::string& document, std::function<void()> on_activated,
            std::function<void(const Error&)> on_failed) override;
  std::mutex mutex;
  // show fills this by position, so the order of the members matters.
  struct Shown {
    std::string app_id, document;
    std::function<void()> on_activated;
  };
  std::vector<Shown> shown;
  std::optional<std::string> error;
};

// Owns the plugin fakes, the shared log and the windows. mutex_ covers just windows_ and posted_;
// the public settings are read without a lock and are best set before the code under test runs on
// other threads.
class FakeApp : public shell::Application, public std::enable_shared_from_this<FakeApp> {
 public:
  FakeApp();

  std::shared_ptr<shell::WebviewWindow> get_webview_window(std::string_view label) override;
  Result<std::shared_ptr<shell::WebviewWindow>> build_webview_window(shell::WebviewWindowOptions options) override;
  Result<std::shared_ptr<shell::TrayIcon>> build_tray_icon(shell::TrayIconOptions options) override;
  Status run_on_main_thread(std::function<void()> task) override;
  // True on whichever thread asks, so code that branches on it takes the main-thread path in
  // tests.
  bool on_main_thread() const override { return true; }
  void exit(int code) override;
  void restart() override;
  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> app_config_dir() override;
  Result<std::filesystem::path> download_dir() override;
  const shell::AppContext& context() const override { return context_; }
  Result<shell::Menu> default_menu() override;
  shell::MessageDialogPlugin& dialog() override { return dialog_plugin; }
  shell::OpenerPlugin& opener() override { return opener_plugin; }
  shell::UpdaterPlugin& updater() override { return updater_plugin; }
  shell::Notifier& notifier() override { return notifier_plugin; }

  // Test controls.
  std::shared_ptr<FakeWindow> add_window(const std::string& label);
  // Tasks posted to the main thread wait here until run_posted() (unless
  // run_posted_at_once is set).
  std::size_t run_posted();
  // The task then runs on the calling thread, before run_on_main_thread returns.
  bool run_posted_at_once = false;
  // Refuses new tasks only; those already queued still run in run_posted.
  bool loop_ended = false;

  shell::AppContext context_;
  CallLog log;  // every window's calls and the app's own ("exit:0", "restart", "tray")
  std::optional<std::filesystem::path> data_dir, config_dir, downloads_dir;
  std::optional<std::string> window_build_error, tray_build_error;
  std::optional<shell::Menu> default_menu_value;  // none: the shell's standard menu
  // Gets an entry only when a tray is built successfully; a failed attempt shows in log alone.
  std::vector<shell::TrayIconOptions> trays;
  // Stays empty until exit is called, which tells "no exit" from exit code 0.
  std::optional<int> exit_code;
  FakeDialog dialog_plugin;
  FakeOpener opener_plugin;
  FakeUpdater updater_plugin;
  FakeNotifier notifier_plugin;

 private:
  std::mutex mutex_;
  // std::less<> lets a string_view label be looked up without building a string.
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::deque<std::function<void()>> posted_;
};

// Records what start-up configures, in order.
class FakeBuilder : public shell::AppBuilder {
 public:
  void plugin(shell::PluginSpec spec) override;
  void menu(shell::MenuBuilder builder) override;
  void add_menu_event_listener(shell::MenuEventHandler handler) override;
  void add_window_event_listener(shell::WindowEventHandler handler) override;
  void setup(shell::SetupCallback callback) override;
  Result<shell::AppHandle> build(shell::AppContext context) override;
  [[noreturn]] void run(shell::AppHandle app, shell::RunCallback callback) override;

  // Holds one list across the different kinds of registration, so a test can check, for example,
  // that a plugin came before the menu.
  std::vector<std::string> order;  // "plugin:single-instance", "menu", ...
  std::vector<shell::PluginSpec> plugins;
  shell::MenuBuilder menu_builder;
  std::vector<shell::MenuEventHandler> menu_listeners;
  std::vector<shell::WindowEventHandler> window_listeners;
  shell::SetupCallback setup_callback;
};

// The shell's standard default menu, as the fakes and tests expect it.
shell::Menu standard_default_menu();

}  // namespace norla::testing
