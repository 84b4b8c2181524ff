// Standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace norla {

// The code's standard reason phrase ("Not Found" for 404), or
// "<unknown status code>" for a code that has none.
std::string_view reason_phrase(int code);

// "{code} {phrase}", e.g. "500 Internal Server Error".
std::string status_text(int code);

}  // namespace norla
