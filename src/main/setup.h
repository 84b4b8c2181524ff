// Brings up everything the system runs, once, when the loop is ready.
#pragma once

#include <string>

#include "shell/application.h"

namespace norla {

shell::WebviewWindowOptions main_window_options(const shell::AppHandle& app, std::string init_script);

Status setup_app(shell::AppHandle app);

}  // namespace norla
