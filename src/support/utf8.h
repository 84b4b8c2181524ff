// UTF-8 as the URL, script, file-name and push code read and write it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norla {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at i and moves i past it. A byte that does not
// start a well-formed sequence (overlong, surrogate, past U+10FFFF, cut
// short) reads as U+FFFD and moves i by one.
char32_t next_code_point(std::string_view s, std::size_t& i);

void append_utf8(std::string& out, char32_t cp);

// Well-formed UTF-8 throughout: no overlong forms, no surrogates.
bool is_valid_utf8(std::string_view bytes);

}  // namespace norla
