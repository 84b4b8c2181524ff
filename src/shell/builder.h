// Configures the application before it exists, then builds and runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/application.h"
#include "shell/plugins/window_state.h"

namespace norla::shell {

using SecondInstanceCallback =
    std::function<void(Application&, const std::vector<std::string>& args, const std::string& cwd)>;

struct SingleInstancePluginSpec {
  SecondInstanceCallback on_second_instance;
};
struct DialogPluginSpec {};
struct UpdaterPluginSpec {};
struct OpenerPluginSpec {
  bool open_links_from_pages = false;  // its own page script; not installed here
};
struct WindowStatePluginSpec {
  WindowStateSettings settings;
};
using PluginSpec =
    std::variant<SingleInstancePluginSpec, DialogPluginSpec, UpdaterPluginSpec, OpenerPluginSpec, WindowStatePluginSpec>;

using MenuBuilder = std::function<Result<Menu>(Application&)>;
using WindowEventHandler = std::function<void(WebviewWindow&, WindowEvent&)>;
using SetupCallback = std::function<Status(AppHandle)>;

struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit, WindowEvent, WebviewEvent, MenuEvent, TrayEvent };
  Kind kind = Kind::Ready;
};
using RunCallback = std::function<void(Application&, const RunEvent&)>;

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  // Recorded in order; initialized in that order while the application is built.
  virtual void plugin(PluginSpec spec) = 0;
  virtual void menu(MenuBuilder builder) = 0;
  virtual void add_menu_event_listener(MenuEventHandler handler) = 0;
  virtual void add_window_event_listener(WindowEventHandler handler) = 0;
  virtual void setup(SetupCallback callback) = 0;
  // Initializes the plug-ins and builds the menu. A second start ends here
  // with exit code 0 (the single-instance plug-in).
  virtual Result<AppHandle> build(AppContext context) = 0;
  // Runs the event loop on the main thread; never returns.
  [[noreturn]] virtual void run(AppHandle app, RunCallback callback) = 0;
};

// The platform's builder, with the shell's defaults.
std::unique_ptr<AppBuilder> make_app_builder();

}  // namespace norla::shell
