// The shared push state: the device token, the API and site URLs, the shared
// HTTP client and the registration status, made once at start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/application.h"
#include "support/clock.h"
#include "support/http.h"
#include "support/url.h"

namespace norla {

struct DeviceStatus {
  // The access token of the last successful registration.
  std::optional<std::string> registered_token;
  // The access token of the latest attempt and when it started.
  std::optional<std::pair<std::string, Clock::time_point>> last_attempt;
  // The push stream connects only while this is true.
  bool registered = false;
};

struct PushState {
  PushState(shell::AppHandle app, std::filesystem::path data, Url site, Url api, std::string token,
            http::Client client, std::shared_ptr<Clock> timer = steady_clock())
      : app_handle(std::move(app)),
        data_folder(std::move(data)),
        site_root(std::move(site)),
        api_base(std::move(api)),
        device_token(std::move(token)),
        http_client(std::move(client)),
        clock(std::move(timer)) {}

  const shell::AppHandle app_handle;
  const std::filesystem::path data_folder;
  const Url site_root;
  const Url api_base;
  const std::string device_token;
  const http::Client http_client;

  // Guarded by device_status_mutex; held only for a few field reads or
  // writes, never across I/O or sleeps.
  std::mutex device_status_mutex;
  DeviceStatus device_status;
  // Notified when `registered` becomes true; the stream waits on it.
  std::condition_variable registered_signal;

  // Every timed wait of the push threads goes through it.
  const std::shared_ptr<Clock> clock;
  // Requests go over https only; tests against a plain-http loopback
  // server turn this on before the state is shared.
  bool allow_plain_http = false;
};

// The process-wide slot that holds the push state for the whole run.
// Written once; empty for the whole run when push is off.
class PushStateSlot {
 public:
  std::shared_ptr<PushState> get() const;
  // Keeps the first value; a later one is dropped. True when it was taken.
  bool set(std::shared_ptr<PushState> state);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<PushState> state_;
};

extern PushStateSlot PUSH_STATE;

// Push's shared state, made once before its threads start: the app data
// folder, the device token, the shared client, the URLs.
// Nothing (after its "push is off" line) when a step fails.
std::shared_ptr<PushState> prepare_push(const shell::AppHandle& app);

// The built-in path resolved against the API base; fatal when it cannot be.
Url push_api_url(const PushState& state, std::string_view path);

// Adds "x-norla-device" with the token, or marks the request failed when the
// token cannot stand as a header value.
http::Request& set_device_header(http::Request& request, std::string_view device_token);

bool is_registered(PushState& state);
// Registered with this access token; wakes the stream's wait for it.
void set_registered(PushState& state, std::string access_token);
// Registered flag and registered token cleared; the latest attempt stays.
void clear_registered(PushState& state);

// A request at the API as every push request is built: https only unless
// the state allows plain http.
http::Request push_request(const PushState& state, std::string method, std::string_view path);

namespace push {
// Sends the request and gives the answer's status once its head is in;
// the body is never read.
Result<int> send_for_status(const http::Client& client, const http::Request& request);
}  // namespace push

}  // namespace norla
