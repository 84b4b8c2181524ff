// The operating system name that pages and the push API are told.
#pragma once

#include <string_view>

namespace norla {

inline constexpr std::string_view kPlatformName = "linux";

}  // namespace norla
