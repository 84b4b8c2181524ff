// Push notifications: the shared push state and its start.
#pragma once

#include "shell/application.h"

namespace norla {

// Prepares push and starts its threads, or writes one "push is off" line.
void start_push(const shell::AppHandle& app);

}  // namespace norla
