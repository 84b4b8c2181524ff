// The application menu: the shell's default menu, find commands and "Go".
#pragma once

#include "shell/application.h"

namespace norla {

Result<shell::Menu> build_app_menu(shell::Application& app);
void on_menu_event(shell::Application& app, const shell::MenuEvent& event);

}  // namespace norla
