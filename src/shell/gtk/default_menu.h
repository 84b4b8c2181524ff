// The shell's own menu, used when the program builds none of its own.
#pragma once

#include <string>

#include "shell/types.h"

namespace norla::shell::gtk {

Menu shell_default_menu(const std::string& product_name);

}  // namespace norla::shell::gtk
