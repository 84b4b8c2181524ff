/*
 * Keeps the device's registration with the API in step with the sign-in cookies of the main
 * window. Each pass reads the cookies: an access token leads to signed_in, the lack of both tokens
 * to signed_out, and a refresh token alone changes nothing. signed_in posts the device token and
 * then sets the flag that lets the push stream connect; signed_out clears that flag first and then
 * sends a DELETE. A marker file carries the fact of a registration over a restart. The status
 * fields are locked because the stream thread reads and clears them too.
 */
#include "push/registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/main_window.h"
#include "push/timezone.h"
#include "scripts/platform.h"
#include "support/failure.h"
#include "support/http.h"
#include "support/json.h"
#include "support/status_phrases.h"

namespace norla {
namespace push {
namespace {

constexpr auto kPassInterval = std::chrono::seconds(30);
constexpr auto kRetryAfter = std::chrono::seconds(600);

struct SiteTokens {
  std::optional<std::string> access;
  std::optional<std::string> refresh;
};

// When several matching cookies share a name, the last one with a value wins.
SiteTokens find_site_tokens(const std::vector<shell::Cookie>& cookies, std::string_view site_host) {
  SiteTokens tokens;
  for (const auto& cookie : cookies) {
    if (!cookie_belongs_to_site(cookie.domain, site_host)) continue;
    if (cookie.value.empty()) continue;
    if (cookie.name == "refreshToken") tokens.refresh = cookie.value;
    if (cookie.name == "accessToken") tokens.access = cookie.value;
  }
  return tokens;
}

std::filesystem::path marker_path(const PushState& state) { return state.data_folder / kMarkerFileName; }

Status write_marker(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail("could not write " + path.string() + ": " + std::strerror(errno));
  ssize_t n;
  do {
    n = ::write(fd, "1", 1);
  } while (n < 0 && errno == EINTR);
  int code = n == 1 ? 0 : errno;
  // A failed close counts as a failed write, but does not replace an earlier error.
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return fail("could not write " + path.string() + ": " + std::strerror(code));
  return {};
}

void signed_in(PushState& state, const std::string& access_token) {
  {
    std::lock_guard lock(state.device_status_mutex);
    const DeviceStatus& s = state.device_status;
    // A changed access token gets past this test even while the device is registered, so the API
    // is sent the new one.
    if (s.registered_token == access_token) return;
    if (s.last_attempt && s.last_attempt->first == access_token) {
      // Rounded down to whole seconds: 599.9 counts as 599 and still holds the token back. A
      // different token does not wait.
      auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(state.clock->now() - s.last_attempt->second);
      if (elapsed < kRetryAfter) return;
    }
  }
  auto started = state.clock->now();
  {
    std::lock_guard lock(state.device_status_mutex);
    // Stored before the request goes out, so a failed or refused attempt starts the 600 seconds as
    // well.
    state.device_status.last_attempt.emplace(access_token, started);
  }

  std::string body = registration_body(state.app_handle->package_info().version.text(), kPlatformName,
                                       local_time_zone(), state.device_token);
  http::Request request = push_request(state, "POST", kDevicesPath);
  request.bearer_auth(access_token).json(std::move(body));
  auto status = send_for_status(state.http_client, request);
  if (!status) {
    report_failure("push registration failed", status.error().message);
    return;
  }
  if (!http::is_success(*status)) {
    report_failure("push registration refused", status_text(*status));
    return;
  }
  set_registered(state, access_token);
  // Written only after a success. If it cannot be saved, the device still counts as registered for
  // this run.
  if (auto saved = write_marker(marker_path(state)); !saved) {
    report_failure("could not save push state", saved.error().message);
  }
}

void signed_out(PushState& state) {
  std::optional<std::string> was_registered;
  {
    std::lock_guard lock(state.device_status_mutex);
    state.device_status.registered = false;
    state.device_status.last_attempt.reset();
    was_registered = std::exchange(state.device_status.registered_token, std::nullopt);
  }
  std::filesystem::path marker = marker_path(state);
  struct stat info {};
  // After a restart registered_token is empty, and the marker alone shows that there is a
  // registration to remove. With neither, a signed-out pass sends nothing.
  if (!was_registered && ::stat(marker.c_str(), &info) != 0) return;

  http::Request request = push_request(state, "DELETE", kDevicesPath);
  request.json(sign_out_body(state.device_token));
  auto status = send_for_status(state.http_client, request);
  if (!status) {
    report_failure("push sign-out failed", status.error().message);
    // The marker is not removed on this path, so while it exists the next pass sends the DELETE
    // again.
    return;
  }
  if (!http::is_success(*status)) {
    report_failure("push sign-out refused", status_text(*status));
    return;
  }
  ::unlink(marker.c_str());
}

}  // namespace

bool cookie_belongs_to_site(std::string_view domain, std::string_view site_host) {
  if (domain.empty()) return true;
  while (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.empty() || domain == site_host) return true;
  // The ending must start at a dot. With domain "b.c", host "a.b.c" has one at index 5 - 3 - 1 = 1
  // and matches; host "ab.c" has "a" at index 0 and does not.
  return site_host.size() > domain.size() && site_host.ends_with(domain) &&
         site_host[site_host.size() - domain.size() - 1] == '.';
}

std::string registration_body(std::string_view app_version, std::string_view os_name,
                              const std::optional<std::string>& timezone, std::string_view device_token) {
  json::Json body = json::Json::object();  // members sorted by name
  body["app_version"] = app_version;
  body["os_version"] = os_name;
  body["platform"] = "desktop";
  body["timezone"] = timezone ? json::Json(*timezone) : json::Json(nullptr);
  body["token"] = device_token;
  return json::write(body);
}

std::string sign_out_body(std::string_view device_token) {
  json::Json body = json::Json::object();
  body["token"] = device_token;
  return json::write(body);
}

void register_device_pass(PushState& state) {
  auto window = state.app_handle->get_webview_window(kMainWindowLabel);
  if (!window) return;
  const std::string site_host = state.site_root.hostname();
  if (site_host.empty()) return;
  auto cookies = window->cookies();
  // Cookies that could not be read must not pass for a sign-out, which would remove the
  // registration.
  if (!cookies) return;

  SiteTokens tokens = find_site_tokens(*cookies, site_host);
  if (tokens.access) {
    signed_in(state, *tokens.access);
  } else if (!tokens.refresh) {
    signed_out(state);
  }
}

}  // namespace push

void register_device_loop(PushState& state) {
  for (;;) {
    state.clock->sleep_for(push::kPassInterval);
    push::register_device_pass(state);
  }
}

void run_device_thread(std::shared_ptr<PushState> state) { register_device_loop(*state); }

}  // namespace norla
