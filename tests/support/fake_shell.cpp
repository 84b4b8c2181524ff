/*
 * Plays the desktop shell in memory: windows and the app write their calls to a CallLog, while the
 * dialog, opener and notifier fakes keep their arguments in lists for the test to read. A test
 * picks failures beforehand by setting an error text, which comes back as a failed result or
 * through on_failed. Callbacks that would run later, such as dialog answers, script results and
 * posted tasks, are normally stored until the test runs them. Callbacks the fakes do run are
 * called with no lock held, so they may call back into the fakes.
 */
#include "support/fake_shell.h"

#include <stdexcept>

namespace norla::testing {

void CallLog::add(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}
std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// A null log selects the window's own log. FakeApp::add_window passes the app's log instead, which
// keeps calls on different windows in one common order.
FakeWindow::FakeWindow(std::string label, CallLog* log) : label_(std::move(label)), log_(log ? log : &own_log_) {}

// The call is logged before the failure lookup, so a failed operation still shows in the log. op
// is the key into failing and call is the logged text: with failing["navigate"] set to "x",
// navigate("/a") logs "navigate:/a" and fails with "x".
Status FakeWindow::record(const std::string& op, std::string call) {
  log_->add(std::move(call));
  std::lock_guard lock(mutex);
  if (auto it = failing.find(op); it != failing.end()) return fail(it->second);
  return {};
}

Status FakeWindow::show() { return record("show", "show"); }
Status FakeWindow::hide() { return record("hide", "hide"); }
Status FakeWindow::unminimize() { return record("unminimize", "unminimize"); }
Status FakeWindow::set_focus() { return record("set_focus", "set_focus"); }
Status FakeWindow::navigate(std::string_view url) { return record("navigate", "navigate:" + std::string(url)); }
Status FakeWindow::eval(std::string_view script) { return record("eval", "eval:" + std::string(script)); }
// Shares the key "eval" with eval, so one entry in failing makes both fail. On failure done is
// dropped: it is neither stored nor called, and the returned status is the sole report.
Status FakeWindow::eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) {
  auto status = record("eval", "eval:" + std::string(script));
  if (status) {
    std::lock_guard lock(mutex);
    eval_answers.push_back(std::move(done));
  }
  return status;
}
Status FakeWindow::print() { return record("print", "print"); }
Status FakeWindow::set_background_color(shell::Color c) {
  return record("set_background_color", "background:" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                            std::to_string(c.b) + "," + std::to_string(c.a));
}

// Queries leave no record in the log, so code that polls the window does not disturb the expected
// call list.
Result<bool> FakeWindow::is_visible() {
  std::lock_guard lock(mutex);
  if (query_error) return fail(*query_error);
  return visible;
}
Result<bool> FakeWindow::is_focused() {
  std::lock_guard lock(mutex);
  if (query_error) return fail(*query_error);
  return focused;
}
Result<std::vector<shell::Cookie>> FakeWindow::cookies() {
  std::lock_guard lock(mutex);
  if (query_error) return fail(*query_error);
  return cookie_jar;
}

// A failing dialog stores nothing and never calls on_answer. Otherwise both lists grow under one
// lock, so callbacks[i] belongs to shown[i].
Status FakeDialog::show(shell::MessageDialogOptions options, std::function<void(bool)> on_answer) {
  std::lock_guard lock(mutex);
  if (error) return fail(*error);
  shown.push_back(std::move(options));
  callbacks.push_back(std::move(on_answer));
  return {};
}

// Unlike the dialog, the opener records the address even when it then fails.
Status FakeOpener::open_url(std::string_view url) {
  std::lock_guard lock(mutex);
  opened.emplace_back(url);
  if (error) return fail(*error);
  return {};
}
void FakeOpener::reveal_item(const std::filesystem::path& path, std::function<void(const Error&)> on_failed) {
  // The error is copied under the lock and reported after it, since on_failed may use this opener
  // again and the mutex is not recursive. Success is silent.
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex);
    revealed.push_back(path);
    failure = error;
  }
  if (failure) on_failed(Error{*failure});
}

Result<std::unique_ptr<shell::PendingUpdate>> FakeUpdater::check() {
  {
    std::lock_guard lock(mutex);
    ++checks;
  }
  // Without on_check the answer is a successful result holding a null pointer, which is distinct
  // from a failed check.
  if (on_check) return on_check();
  return std::unique_ptr<shell::PendingUpdate>();
}

void FakeNotifier::show(const std::string& app_id, const std::string& document, std::function<void()> on_activated,
                        std::function<void(const Error&)> on_failed) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex);
    failure = error;
    // Only a notification that succeeds is listed; its on_activated is kept there for the test to
    // call as if the user had clicked.
    if (!failure) shown.push_back({app_id, document, std::move(on_activated)});
  }
  if (failure) on_failed(Error{*failure});
}

// Defaults for an app made directly by a test; FakeBuilder::build replaces the whole context. The
// version appears as text and as a SemVer, and the two must be changed together.
FakeApp::FakeApp() {
  context_.configuration.product_name = "Norla";
  context_.configuration.version = "0.6.0";
  context_.configuration.identifier = "app.norla.desktop";
  context_.package.name = "Norla";
  context_.package.version = shell::SemVer{0, 6, 0, {}, {}};
  context_.package.package_name = "norla-desktop";
}

std::shared_ptr<shell::WebviewWindow> FakeApp::get_webview_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

// Adding a label again replaces the map entry, while the earlier window lives on for whoever still
// holds it. The window keeps a pointer to the app's log, so it must not record calls after the app
// is gone.
std::shared_ptr<FakeWindow> FakeApp::add_window(const std::string& label) {
  auto w = std::make_shared<FakeWindow>(label, &log);
  std::lock_guard lock(mutex_);
  windows_[label] = w;
  return w;
}

Result<std::shared_ptr<shell::WebviewWindow>> FakeApp::build_webview_window(shell::WebviewWindowOptions options) {
  log.add("build_window:" + options.label);
  if (window_build_error) return fail(*window_build_error);
  // add_window locks mutex_ itself, so this method must not hold it. The label is read here,
  // before options is moved from on the next line.
  auto w = add_window(options.label);
  w->options = std::move(options);
  return std::shared_ptr<shell::WebviewWindow>(w);
}

Result<std::shared_ptr<shell::TrayIcon>> FakeApp::build_tray_icon(shell::TrayIconOptions options) {
  log.add("build_tray:" + options.id);
  if (tray_build_error) return fail(*tray_build_error);
  struct Tray : shell::TrayIcon {
    std::string id_;
    const std::string& id() const override { return id_; }
  };
  auto t = std::make_shared<Tray>();
  // The id has to be copied before options is moved into trays.
  t->id_ = options.id;
  trays.push_back(std::move(options));
  return std::shared_ptr<shell::TrayIcon>(t);
}

// The order of the checks matters: an ended loop refuses the task even when run_posted_at_once is
// set, and an immediate task runs inside this call without touching the queue.
Status FakeApp::run_on_main_thread(std::function<void()> task) {
  if (loop_ended) return fail("the event loop has ended");
  if (run_posted_at_once) {
    task();
    return {};
  }
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
  return {};
}

// Takes one task at a time and runs it unlocked, so tasks posted by a running task are run in the
// same call. One queued task that posts one more gives a result of 2; a task that keeps posting
// itself would never let this return.
std::size_t FakeApp::run_posted() {
  std::size_t n = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return n;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++n;
  }
}

// Returns to the caller instead of ending the process, so code after the call still runs in a
// test. A later call overwrites exit_code.
void FakeApp::exit(int code) {
  log.add("exit:" + std::to_string(code));
  exit_code = code;
}
void FakeApp::restart() { log.add("restart"); }

// what is placed in the error text: an unset data_dir gives "no app data folder".
static Result<std::filesystem::path> dir_or_error(const std::optional<std::filesystem::path>& p, const char* what) {
  if (!p) return fail(std::string("no ") + what + " folder");
  return *p;
}
Result<std::filesystem::path> FakeApp::app_data_dir() { return dir_or_error(data_dir, "app data"); }
Result<std::filesystem::path> FakeApp::app_config_dir() { return dir_or_error(config_dir, "app config"); }
Result<std::filesystem::path> FakeApp::download_dir() { return dir_or_error(downloads_dir, "Downloads"); }

Result<shell::Menu> FakeApp::default_menu() {
  if (default_menu_value) return *default_menu_value;
  return standard_default_menu();
}

// Builds a new menu on each call, so a caller may change its copy freely. Items are compared by
// position in such a list, so their order and the separator count as part of the value.
shell::Menu standard_default_menu() {
  using shell::MenuItem;
  using shell::StandardItem;
  shell::Menu m;
  m.items.push_back(MenuItem::submenu("File", true,
                                      {MenuItem::standard_item(StandardItem::CloseWindow, "Close Window", "CmdOrCtrl+W"),
                                       MenuItem::standard_item(StandardItem::Quit, "Quit", "CmdOrCtrl+Q")}));
  m.items.push_back(MenuItem::submenu(
      "Edit", true,
      {MenuItem::standard_item(StandardItem::Undo, "Undo", "CmdOrCtrl+Z"),
       MenuItem::standard_item(StandardItem::Redo, "Redo", "CmdOrCtrl+Shift+Z"), MenuItem::separator(),
       MenuItem::standard_item(StandardItem::Cut, "Cut", "CmdOrCtrl+X"),
       MenuItem::standard_item(StandardItem::Copy, "Copy", "CmdOrCtrl+C"),
       MenuItem::standard_item(StandardItem::Paste, "Paste", "CmdOrCtrl+V"),
       MenuItem::standard_item(StandardItem::SelectAll, "Select All", "CmdOrCtrl+A")}));
  m.items.push_back(MenuItem::submenu("Window", true,
                                      {MenuItem::standard_item(StandardItem::Minimize, "Minimize"),
                                       MenuItem::standard_item(StandardItem::Maximize, "Maximize")}));
  m.items.push_back(MenuItem::submenu("Help", true, {MenuItem::standard_item(StandardItem::About, "About Norla")}));
  return m;
}

void FakeBuilder::plugin(shell::PluginSpec spec) {
  // Indexed by spec.index(), so the names must stay in the order of PluginSpec's alternatives, and
  // a further alternative needs a name here.
  static const char* names[] = {"single-instance", "dialog", "updater", "opener", "window-state"};
  order.push_back(std::string("plugin:") + names[spec.index()]);
  plugins.push_back(std::move(spec));
}
// Each call is noted in order, but only the last builder is kept.
void FakeBuilder::menu(shell::MenuBuilder builder) {
  order.push_back("menu");
  menu_builder = std::move(builder);
}
void FakeBuilder::add_menu_event_listener(shell::MenuEventHandler handler) {
  order.push_back("menu-listener");
  menu_listeners.push_back(std::move(handler));
}
void FakeBuilder::add_window_event_listener(shell::WindowEventHandler handler) {
  order.push_back("window-listener");
  window_listeners.push_back(std::move(handler));
}
// The callback is stored and not run; a test calls setup_callback itself.
void FakeBuilder::setup(shell::SetupCallback callback) {
  order.push_back("setup");
  setup_callback = std::move(callback);
}
Result<shell::AppHandle> FakeBuilder::build(shell::AppContext context) {
  auto app = std::make_shared<FakeApp>();
  app->context_ = std::move(context);
  return shell::AppHandle(app);
}
// Declared noreturn, so it has to leave by throwing.
void FakeBuilder::run(shell::AppHandle, shell::RunCallback) { throw std::logic_error("the fake shell has no event loop"); }

}  // namespace norla::testing
