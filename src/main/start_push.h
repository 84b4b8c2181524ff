// Push's two threads, and the stream's toasts handed to the notifications.
#pragma once

#include <memory>

#include "push/push_state.h"
#include "shell/application.h"

namespace norla {

// Prepares push and starts its threads, or writes one "push is off" line.
void start_push(const shell::AppHandle& app);

// The stream thread's body; returns only when its client cannot be built.
void run_push_stream(std::shared_ptr<PushState> state);

}  // namespace norla
