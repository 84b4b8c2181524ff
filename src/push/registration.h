// Device registration with the product's API, driven by the site's sign-in
// cookies in the main window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "push/push_state.h"

namespace norla {

// The registration thread's body; never returns.
void run_device_thread(std::shared_ptr<PushState> state);
// A pass every 30 seconds, the first one 30 seconds after start.
void register_device_loop(PushState& state);

namespace push {

inline constexpr std::string_view kDevicesPath = "/api/push/v1/devices";
inline constexpr std::string_view kMarkerFileName = "push-registered";

// One pass of the loop, without its sleep.
void register_device_pass(PushState& state);

// Whether a cookie of that domain belongs to the site host (byte for byte).
bool cookie_belongs_to_site(std::string_view domain, std::string_view site_host);

std::string registration_body(std::string_view app_version, std::string_view os_name,
                              const std::optional<std::string>& timezone, std::string_view device_token);
std::string sign_out_body(std::string_view device_token);

}  // namespace push
}  // namespace norla
