// The push stream: one long-lived request of server-sent events while the
// device is registered, with its back-off between connections.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "notify/notification.h"
#include "push/push_frame.h"
#include "push/push_state.h"

namespace norla::push {

inline constexpr std::string_view kStreamPath = "/api/push/v1/desktop/stream";
inline constexpr auto kStreamTimeout = std::chrono::seconds(75);

using ShowToast = std::function<void(const Notification&)>;

// The toast for a frame, or nothing while the window "main" is visible and
// focused and the frame has no campaign id. Asks the window from the
// calling thread.
std::optional<Notification> decide_toast(shell::Application& app, PushFrame frame);

// One request and, for a 2xx answer, its events until the connection ends.
// True when the connection received "ready".
bool run_push_connection(PushState& state, const http::Client& client, const ShowToast& show);

// Returns once the device is registered, at the first of the looks every
// 2 seconds from the call that finds it so.
void wait_for_registration(PushState& state);

// Waits for registration, connects, backs off; never returns.
void push_stream_loop(PushState& state, const http::Client& client, const ShowToast& show);

}  // namespace norla::push
