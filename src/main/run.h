// The program's main function and the shell's configuration.
#pragma once

#include <string>
#include <vector>

#include "shell/builder.h"

namespace norla {

// Configures the shell, builds the context and the application, runs the loop.
[[noreturn]] void run();

// The plug-ins in order, then the menu and the handlers.
void configure_builder(shell::AppBuilder& builder);

shell::WindowStateSettings window_state_settings();

void on_second_instance(shell::Application& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace norla
