// Lowercase hexadecimal text, and random bytes written that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norla {

// Each byte as two lowercase hex digits, high half first.
std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

// n bytes from the operating system's random source as 2n lowercase hex
// digits. n == 0 gives "" without asking the source; a failing source is
// fatal ("no system randomness").
std::string random_hex(std::size_t n);

}  // namespace norla
