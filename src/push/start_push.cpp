// Kept apart from the state so that unit tests of the state do not pull in
// the threads and, through them, the toasts.
#include "push/push_state.h"
#include "push/registration.h"
#include "push/stream.h"
#include "support/thread.h"

namespace norla {

void start_push(const shell::AppHandle& app) {
  auto state = prepare_push(app);
  if (!state) return;
  PUSH_STATE.set(state);
  spawn_thread([state] { run_device_thread(state); });
  spawn_thread([state] { run_push_stream(state); });
}

}  // namespace norla
