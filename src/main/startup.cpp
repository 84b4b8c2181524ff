/*
 * Registers the plug-ins, the menu and the event handlers on the builder. This has to happen
 * before the application is built; setup_app is only handed over here and runs once the loop is
 * ready.
 */
#include "app/main_window.h"
#include "main/app_menu.h"
#include "main/run.h"
#include "main/setup.h"
#include "main/tray.h"

namespace norla {

shell::WindowStateSettings window_state_settings() {
  shell::WindowStateSettings s;
  s.state_flags = shell::kStateAll;
  s.filename = ".window-state.json";
  s.filter = is_main_window_label;
  return s;
}

// The second start's arguments are ignored; it just shows the existing window, which closing may
// have hidden.
void on_second_instance(shell::Application& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}

void configure_builder(shell::AppBuilder& builder) {
  builder.plugin(shell::SingleInstancePluginSpec{on_second_instance});
  builder.plugin(shell::DialogPluginSpec{});
  builder.plugin(shell::UpdaterPluginSpec{});
  builder.plugin(shell::OpenerPluginSpec{false});
  builder.plugin(shell::WindowStatePluginSpec{window_state_settings()});
  builder.menu(build_app_menu);
  builder.add_menu_event_listener(on_menu_event);
  builder.add_window_event_listener(on_window_event);
  builder.setup(setup_app);
}

}  // namespace norla
