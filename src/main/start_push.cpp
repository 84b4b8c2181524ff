/*
 * Prepares one shared push state and runs two threads on it, one for the device and one for the
 * stream. The stream's messages become toasts that carry what their clicks need.
 */
#include "main/start_push.h"

#include <string>

#include "notify/click.h"
#include "notify/notification.h"
#include "push/open_report.h"
#include "push/registration.h"
#include "push/stream.h"
#include "support/failure.h"
#include "support/thread.h"

namespace norla {

void start_push(const shell::AppHandle& app) {
  auto state = prepare_push(app);
  if (!state) return;
  // Set before the threads start, so that they cannot run while it is still unset.
  PUSH_STATE.set(state);
  // Each thread holds its own shared_ptr, which keeps the state alive after start_push returns.
  spawn_thread([state] { run_device_thread(state); });
  spawn_thread([state] { run_push_stream(state); });
}

void run_push_stream(std::shared_ptr<PushState> state) {
  auto client = http::Client::build(push::kStreamTimeout);
  if (!client) {
    report_failure("push stream is off", client.error().message);
    return;
  }
  shell::AppHandle app = state->app_handle;
  // What a click on one of these toasts needs of push travels with it.
  PushClick click{state->site_root, [state](std::string campaign_id) {
                    spawn_thread([state, id = std::move(campaign_id)] { report_push_opened(state, id); });
                  }};
  // Every toast receives a copy of click; its report gets a new thread, because clicks are handled
  // on the main thread.
  push::push_stream_loop(*state, *client,
                         [app, click](const Notification& n) { show_notification(app, n, click); });
}

}  // namespace norla
