#pragma once

#include "shell/permissions.h"

namespace norla::config {

// The name we give the shell's own version command of "core:app".
inline constexpr const char* kShellVersionCommand = "toolkit_version";

shell::PermissionCatalogue permission_catalogue();

}  // namespace norla::config
