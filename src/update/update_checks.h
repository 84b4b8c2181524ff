// The update schedule and the restart question.
#pragma once

#include "shell/application.h"

namespace norla {

void run_update_checks(shell::AppHandle app);

}  // namespace norla
