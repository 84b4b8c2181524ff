// The update schedule and the restart question.
#pragma once

#include <chrono>

#include "shell/application.h"
#include "support/clock.h"
#include "support/error.h"

namespace norla {

// Six hours, from the end of one check to the start of the next.
inline constexpr std::chrono::seconds kUpdateCheckInterval{21600};

// Body of the update thread: checks at once and then kUpdateCheckInterval
// after each check ends; returns after an update has been installed.
void run_update_checks(shell::AppHandle app);
void run_update_checks(shell::AppHandle app, Clock& clock);

// True: an update was installed and the restart question asked. False: no update.
Result<bool> check_for_update(const shell::AppHandle& app);

// The question's answer; true is "Restart now".
void on_update_restart_answer(const shell::AppHandle& app, bool restart_now);

}  // namespace norla
