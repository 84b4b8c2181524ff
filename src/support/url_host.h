// Pieces of the URL parser shared by its files: percent-encode sets, UTF-8
// helpers, the host parser and domain-to-ASCII. Not for use outside url*.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/url.h"

namespace norla::url_detail {

enum class EncodeSet : std::uint8_t { c0_control, fragment, query, special_query, path, userinfo };

namespace sets {
constexpr bool contains(unsigned char c, EncodeSet s) {
  auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  if (c < 0x20 || c > 0x7e) return true;
  switch (s) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return any_of(" \"<>`");
    case EncodeSet::query: return any_of(" \"#<>");
    case EncodeSet::special_query: return any_of(" \"#<>'");
    case EncodeSet::path: return any_of(" \"#<>?^`{}");
    case EncodeSet::userinfo: return any_of(" \"#<>?`{}/:;=@[\\]^|");
  }
  return true;
}

constexpr std::array<std::uint8_t, 128> make_table() {
  std::array<std::uint8_t, 128> t{};
  for (unsigned c = 0; c < 128; ++c) {
    for (unsigned s = 0; s <= static_cast<unsigned>(EncodeSet::userinfo); ++s) {
      if (contains(static_cast<unsigned char>(c), static_cast<EncodeSet>(s))) t[c] |= static_cast<std::uint8_t>(1U << s);
    }
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 128> table = make_table();
constexpr std::uint8_t bit(EncodeSet s) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(s)); }
}  // namespace sets

inline bool in_set(unsigned char c, EncodeSet s) { return c >= 0x80 || (sets::table[c] & sets::bit(s)) != 0; }

// Appends the byte, percent-encoded when the set holds it.
inline void append_encoded(std::string& out, unsigned char c, EncodeSet s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  if (in_set(c, s)) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xf];
  } else {
    out += static_cast<char>(c);
  }
}

inline void append_encoded(std::string& out, std::string_view text, EncodeSet s) {
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), s);
}

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_valid_utf8(std::string_view s);
// Replaces each ill-formed sequence with U+FFFD, as a UTF-8 decoder does.
std::string to_valid_utf8(std::string_view s);

struct Host {
  std::string text;  // serialized
  HostType type = HostType::domain;
};

// The host parser: special hosts go through percent-decoding, IDNA and the
// IPv4 parser; others become opaque hosts. Nullopt is failure.
std::optional<Host> parse_host(std::string_view input, bool special);

// Domain to ASCII with the URL parser's settings; nullopt is failure.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

}  // namespace norla::url_detail
