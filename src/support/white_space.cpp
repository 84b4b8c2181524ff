/*
 * Trims white space by narrowing a view, with no copying, so the result points into the caller's
 * text. Each end is decoded one code point at a time, and trimming stops at the first one that is
 * not white space or is ill-formed.
 */
#include "support/white_space.h"

#include <cstddef>
#include <cstdint>

namespace norla {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the valid sequence starting at i, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  // The lead byte fixes the length and the allowed range of the second byte; the remaining bytes
  // need only be continuations.
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t lead = b(i);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

// Does no checks of its own: n must be a nonzero result of sequence_length for the same position.
char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[k])); };
  switch (n) {
    case 1: return b(i);
    case 2: return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    case 3: return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    default: return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  }
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = sequence_length(text, 0);
    if (n == 0 || !is_white_space(decode(text, 0, n))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Walks back from the last byte to a lead byte. For 61 E3 80 80, start goes from 3 to 1, the
    // length is 3, and 1 + 3 reaches the end, so U+3000 is removed.
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    std::size_t n = sequence_length(text, start);
    if (n == 0 || start + n != text.size() || !is_white_space(decode(text, start, n))) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace norla
