/*
 * Builds the state that the push threads share, and gives them the helpers to change it and to
 * send requests. prepare_push stops at the first step that fails and returns null, on which
 * start_push starts no threads. The registration status is read and written under one mutex, while
 * the const members need no lock. Requests begin in push_request; send_for_status serves the
 * callers that need just the status.
 */
#include "push/push_state.h"

#include "app/start_url.h"
#include "config/build_settings.h"
#include "push/token.h"
#include "support/failure.h"

namespace norla {

PushStateSlot PUSH_STATE;

std::shared_ptr<PushState> PushStateSlot::get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool PushStateSlot::set(std::shared_ptr<PushState> state) {
  std::lock_guard lock(mutex_);
  if (state_) return false;
  state_ = std::move(state);
  return true;
}

std::shared_ptr<PushState> prepare_push(const shell::AppHandle& app) {
  auto folder = app->app_data_dir();
  if (!folder) {
    report_line("push is off: no app data folder (" + folder.error().message + ")");
    return nullptr;
  }
  auto token = push::load_device_token(*folder);
  if (!token) {
    report_line("push is off: no device token (" + token.error().message + ")");
    return nullptr;
  }
  auto client = http::Client::build(std::chrono::seconds(20));
  if (!client) {
    report_failure("push is off", client.error().message);
    return nullptr;
  }
  auto api_base = Url::parse(config::kApiUrl);
  // The folder and the token depend on the machine, so their failure only turns push off; this URL
  // is built in, so a bad one ends the program.
  if (!api_base) fatal("valid API URL");

  return std::make_shared<PushState>(app, std::move(*folder), site_root_url(), std::move(*api_base),
                                     std::move(*token), std::move(*client));
}

Url push_api_url(const PushState& state, std::string_view path) {
  auto url = Url::parse(path, &state.api_base);
  if (!url) fatal("valid push path");
  return std::move(*url);
}

http::Request& set_device_header(http::Request& request, std::string_view device_token) {
  // An error already on the request is left alone, so the first cause is not overwritten.
  if (request.error()) return request;
  if (!http::is_valid_header_value(device_token)) {
    return request.mark_failed(Error{"invalid HTTP header value for x-norla-device"});
  }
  return request.header("x-norla-device", device_token);
}

bool is_registered(PushState& state) {
  std::lock_guard lock(state.device_status_mutex);
  return state.device_status.registered;
}

void set_registered(PushState& state, std::string access_token) {
  {
    std::lock_guard lock(state.device_status_mutex);
    state.device_status.registered_token = std::move(access_token);
    state.device_status.registered = true;
  }
  // The waiter tests the flag under the same mutex, so it cannot miss this signal. Notifying after
  // the unlock spares the woken thread a wait for the lock.
  state.registered_signal.notify_all();
}

// As last_attempt survives, signed_in does not send the same access token again until 600 seconds
// after that attempt.
void clear_registered(PushState& state) {
  std::lock_guard lock(state.device_status_mutex);
  state.device_status.registered = false;
  state.device_status.registered_token.reset();
}

http::Request push_request(const PushState& state, std::string method, std::string_view path) {
  http::Request request(std::move(method), push_api_url(state, path).href());
  request.https_only(!state.allow_plain_http);
  return request;
}

Result<int> push::send_for_status(const http::Client& client, const http::Request& request) {
  int status = 0;
  auto end = client.stream(
      request,
      [&](const http::ResponseHead& head) {
        status = head.status;
        return http::Flow::stop;
      },
      [](std::string_view) { return http::Flow::stop; });
  if (!end) return tl::unexpected(end.error());
  return status;
}

}  // namespace norla
