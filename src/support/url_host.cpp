// The host parser: IPv6 literals, opaque hosts, domains and IPv4 addresses.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/url_host.h"

namespace norla::url_detail {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when ill-formed.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  // These bound the second byte only. The raised lo after 0xe0 and 0xf0 shuts out overlong forms,
  // and the lowered hi after 0xf4 stops at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    if (b == 0xe0) lo = 0xa0;
    if (b == 0xed) hi = 0x9f;  // no surrogates
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    if (b == 0xf0) lo = 0x90;
    if (b == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end is ill-formed; this must be tested before the reads below.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return n;
}

// The character must already be known to be a hex digit, as anything else falls through to the
// last line and gives a meaningless number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. Decoded output is not scanned
    // again, so "%2541" gives "%41".
    if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u <= 0x1f || c == '%' || u == 0x7f;
}

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. Values
// past 2^32 are clamped, which is enough for the range checks that follow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  // Nothing may be left after the prefix, so "0x" gives 0. A lone "0" has no prefix and stays
  // decimal.
  std::uint64_t value = 0;
  for (char c : in) {
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Clamping at each step also keeps the multiplication within 64 bits, however long the text
    // is.
    if (value > 0xffffffffULL) value = 0x100000000ULL;
  }
  return value;
}

bool ends_in_a_number(std::string_view in) {
  if (!in.empty() && in.back() == '.') {
    in.remove_suffix(1);
    if (in.empty()) return false;
  }
  const auto dot = in.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(c);
  return digits || parse_ipv4_number(last).has_value();
}

std::optional<Host> parse_ipv4(std::string_view in) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!in.empty() && in.back() == '.') in.remove_suffix(1);
  while (true) {
    const auto dot = in.find('.');
    const std::string_view part = in.substr(0, dot);
    // Tested before the part is stored, so a fifth part fails instead of writing past the array.
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    in.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last number fills all the bytes that earlier parts did not give. In "1.2" it may use 8 *
  // (5 - 2) = 24 bits, and the address 2 + (1 << 24) is written as 1.0.0.2.
  if (last >= (1ULL << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  Host host{"", HostType::ipv4};
  for (int shift = 24; shift >= 0; shift -= 8) {
    host.text += std::to_string((address >> shift) & 0xff);
    if (shift != 0) host.text += '.';
  }
  return host;
}

std::optional<Host> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  // Index of the first piece after the "::", once one has been seen; a second "::" is an error.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t k) { return k < in.size() ? in[k] : '\0'; };
  if (at(p) == ':') {
    if (p + 1 >= in.size() || in[p + 1] != ':') return std::nullopt;
    p += 2;
    // The "::" itself takes up one zero piece, so it stands for at least one.
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (in[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < in.size() && is_ascii_hex(in[p])) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (p < in.size() && in[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex open a dotted decimal tail, so they are read again as decimal.
      // The tail fills two pieces, which is why it may start at piece 6 at the latest.
      p -= length;
      if (piece > 6) return std::nullopt;
      unsigned numbers_seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (in[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (p >= in.size() || !is_ascii_digit(in[p])) return std::nullopt;
        while (p < in.size() && is_ascii_digit(in[p])) {
          const int number = in[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // Refuses leading zeros: "0" passes, "01" does not.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one piece: 192 and then 168 give 192 * 256 + 168 = 0xc0a8.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (p < in.size() && in[p] == ':') {
      ++p;
      // A single colon at the end is an error. In "1::" the second colon is left for the top of
      // the loop, which records the compression.
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the "::" to the end and leaves zeros in the gap. For "1::2", piece is
    // 3 and compress is 2, so one swap exchanges index 2 with index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialize, compressing the first longest run of two or more zero pieces.
  std::size_t best_start = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  Host host{"[", HostType::ipv6};
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before has already written one colon, so one more completes the "::"; at index 0
      // there is none yet.
      host.text += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (pieces[i] >> shift) & 0xfU;
      // Leading zeros are dropped, but the last digit is written even when it is 0: 0x0db8 gives
      // "db8" and 0 gives "0".
      if (nibble != 0 || started || shift == 0) {
        host.text += hex[nibble];
        started = true;
      }
    }
    if (i != 7) host.text += ':';
  }
  host.text += ']';
  return host;
}

std::optional<Host> parse_opaque_host(std::string_view in) {
  // The text is checked as written and not percent-decoded, so an encoded "%2F" passes here
  // although a raw '/' does not.
  for (char c : in) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  Host host{"", HostType::opaque};
  append_encoded(host.text, in, EncodeSet::c0_control);
  return host;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n != 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    out += "\xEF\xBF\xBD";
    // Skip the maximal prefix of a valid sequence, at least one byte.
    std::size_t skip = 1;
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t want = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 1;
    while (skip < want && i + skip < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + skip]);
      const unsigned char lo = (skip == 1 && b == 0xe0) ? 0xa0 : (skip == 1 && b == 0xf0) ? 0x90 : 0x80;
      const unsigned char hi = (skip == 1 && b == 0xed) ? 0x9f : (skip == 1 && b == 0xf4) ? 0x8f : 0xbf;
      // The byte that cannot continue the sequence is read afresh: E2 82 41 gives one replacement
      // character and then "A".
      if (c < lo || c > hi) break;
      ++skip;
    }
    i += skip;
  }
  return out;
}

std::optional<Host> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) domain = to_valid_utf8(domain);
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  // The check comes after decoding and the ASCII conversion, so a "%2F" in the input is seen here
  // as '/' and refused.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return Host{std::move(*ascii), HostType::domain};
}

}  // namespace norla::url_detail
