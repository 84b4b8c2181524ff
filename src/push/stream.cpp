/*
 * Holds one event-stream connection at a time and turns its push events into toasts.
 * push_stream_loop waits until the device is registered, runs a connection, then sleeps for a time
 * that depends on whether "ready" came. The registered flag is shared with the registration
 * thread: it is tested as events arrive, and "revoked" or a 401 clears it here, so the next round
 * waits until the device is registered anew.
 */
#include "push/stream.h"

#include <algorithm>

#include "app/main_window.h"
#include "push/event_stream.h"
#include "support/failure.h"
#include "support/http.h"
#include "support/status_phrases.h"

namespace norla::push {
namespace {

constexpr auto kRegisteredPoll = std::chrono::seconds(2);
constexpr auto kAfterReady = std::chrono::seconds(1);
constexpr unsigned kMaxBackoffExponent = 6;  // 64 seconds


}  // namespace

std::optional<Notification> decide_toast(shell::Application& app, PushFrame frame) {
  bool in_front = main_window_in_front(app);
  // An empty campaign id still counts as present, so such a frame gives a toast even over the
  // focused window.
  if (in_front && !frame.campaign_id) return std::nullopt;
  Notification n;
  n.title = std::move(frame.title);
  n.body = std::move(frame.body);
  n.url = std::move(frame.url);
  n.campaign_id = std::move(frame.campaign_id);
  return n;
}

bool run_push_connection(PushState& state, const http::Client& client, const ShowToast& show) {
  http::Request request = push_request(state, "GET", kStreamPath);
  set_device_header(request, state.device_token);

  bool ready = false;
  EventReader reader;
  EventReader::Handler on_event = [&](const Event& event) {
    if (event.name == "ready") {
      ready = true;
    } else if (event.name == "revoked") {
      clear_registered(state);
      return Next::end;
    } else if (event.name == "push") {
      // Signed out meanwhile: the message is no longer this user's.
      if (!is_registered(state)) return Next::end;
      auto frame = decode_push_frame(event.data);
      if (!frame) {
        report_failure("bad push frame", frame.error().message);
      } else if (auto toast = decide_toast(*state.app_handle, std::move(*frame))) {
        show(*toast);
      }
    }
    // A sign-out on the other thread does not break the connection itself; it is noticed here, at
    // the next event of whatever name.
    return is_registered(state) ? Next::read_on : Next::end;
  };

  int status = 0;
  auto end = client.stream(
      request,
      [&](const http::ResponseHead& head) {
        status = head.status;
        return http::is_success(status) ? http::Flow::proceed : http::Flow::stop;
      },
      [&](std::string_view bytes) {
        return reader.feed(bytes, on_event) == Next::end ? http::Flow::stop : http::Flow::proceed;
      });
  if (!end) {
    report_failure("push stream failed", end.error().message);
    return false;
  }
  if (status == 401) {
    clear_registered(state);
    return false;
  }
  if (!http::is_success(status)) {
    report_failure("push stream refused", status_text(status));
    return false;
  }
  // Only a body that ended by itself is finished, not one that was stopped or broke off. This
  // comes before the return because on_event may still set `ready`.
  if (!end->stopped && !end->error) reader.finish(on_event);
  return ready;
}

void wait_for_registration(PushState& state) {
  // The flag is looked at every 2 seconds from the start of the wait; rather
  // than waking for each look, sleep until registration signals, then until
  // the look that would have seen it.
  const auto start = state.clock->now();
  for (;;) {
    {
      std::unique_lock lock(state.device_status_mutex);
      if (state.device_status.registered) return;
      state.clock->wait(state.registered_signal, lock, [&] { return state.device_status.registered; });
    }
    const auto waited = state.clock->now() - start;
    auto looks = waited / kRegisteredPoll;
    // Rounds up to the next look. A signal after 4.5 seconds gives 2 whole looks, 4 is less than
    // 4.5, so the third look at 6 seconds is due and 1.5 seconds are left to sleep.
    if (looks == 0 || looks * kRegisteredPoll < waited) ++looks;
    const auto left = start + looks * kRegisteredPoll - state.clock->now();
    if (left > Clock::duration::zero()) state.clock->sleep_for(left);
    // The flag may have been cleared during the sleep; the wait then begins again, with looks
    // still counted from the same start.
    if (is_registered(state)) return;
  }
}

void push_stream_loop(PushState& state, const http::Client& client, const ShowToast& show) {
  unsigned t = 0;
  for (;;) {
    wait_for_registration(state);
    if (run_push_connection(state, client, show)) {
      state.clock->sleep_for(kAfterReady);
      t = 0;
    } else {
      // Failures in a row take t from 1 to 6, where it stays: 2, 4, 8, 16, 32, 64 and again 64
      // seconds.
      t = std::min(t, kMaxBackoffExponent - 1) + 1;
      state.clock->sleep_for(std::chrono::seconds(1u << t));
    }
  }
}

}  // namespace norla::push
