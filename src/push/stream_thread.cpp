// The thread's wiring to the toasts, apart from the stream so that tests of
// the stream need no toast service.
#include "push/stream.h"
#include "support/failure.h"

namespace norla {

void run_push_stream(std::shared_ptr<PushState> state) {
  auto client = http::Client::build(push::kStreamTimeout);
  if (!client) {
    report_failure("push stream is off", client.error().message);
    return;
  }
  shell::AppHandle app = state->app_handle;
  push::push_stream_loop(*state, *client, [app](const Notification& n) { show_notification(app, n); });
}

}  // namespace norla
