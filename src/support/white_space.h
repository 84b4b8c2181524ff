// Trimming Unicode white space: every character of the White_Space property.
#pragma once

#include <string_view>

#include "support/utf8.h"

namespace norla {

// The text without the characters of the Unicode White_Space property at
// either end. The text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace norla
