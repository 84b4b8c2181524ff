// Domain to ASCII (UTS #46 with the URL parser's settings: non-transitional,
// CheckBidi and CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off).
//
// libidn2 does the Unicode work: mapping, normalization, joiner and bidi
// rules. It also applies IDNA2008 rules that these settings turn off (hyphen
// positions, label lengths, ASCII punctuation in Unicode labels). When it
// refuses a label for one of those, the label is mapped again in pieces that
// libidn2 accepts and joined here; see map_in_pieces.
#include <idn2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/url_host.h"

namespace norla::url_detail {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Punycode (RFC 3492).
constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72,
                        kInitialN = 128, kMaxInt = 0x7fffffff;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
}

std::optional<std::u32string> punycode_decode(std::string_view in) {
  std::u32string out;
  const auto delimiter = in.rfind('-');
  std::size_t p = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) out += static_cast<char32_t>(static_cast<unsigned char>(in[i]));
    p = delimiter + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (p < in.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (p >= in.size()) return std::nullopt;
      const char c = in[p++];
      std::uint32_t digit = 0;
      if (c >= 'a' && c <= 'z') {
        digit = static_cast<std::uint32_t>(c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<std::uint32_t>(c - 'A');
      } else if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0') + 26;
      } else {
        return std::nullopt;
      }
      if (digit > (kMaxInt - i) / w) return std::nullopt;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMaxInt - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> punycode_encode(const std::u32string& in) {
  std::string out;
  for (char32_t c : in) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const auto basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out += '-';
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < in.size()) {
    std::uint32_t m = kMaxInt;
    for (char32_t c : in) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMaxInt - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : in) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        const std::uint32_t digit = t + (q - t) % (kBase - t);
        out += static_cast<char>(digit < 26 ? 'a' + digit : '0' + digit - 26);
        q = (q - t) / (kBase - t);
      }
      out += static_cast<char>(q < 26 ? 'a' + q : '0' + q - 26);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

int idn2(const std::string& label, std::string& out) {
  char* result = nullptr;
  const int rc = idn2_to_ascii_8z(label.c_str(), &result, IDN2_NONTRANSITIONAL);
  if (rc == IDN2_OK && result != nullptr) out = result;
  idn2_free(result);
  return rc;
}

// The Unicode form of libidn2's output: its A-labels decoded again.
std::optional<std::u32string> decode_output(std::string_view ascii) {
  std::u32string out;
  while (true) {
    const auto dot = ascii.find('.');
    const std::string_view part = ascii.substr(0, dot);
    if (starts_with_ace_prefix(part)) {
      auto decoded = punycode_decode(part.substr(4));
      if (!decoded) return std::nullopt;
      out += *decoded;
    } else {
      for (char c : part) out += static_cast<char32_t>(to_lower(c));
    }
    if (dot == std::string_view::npos) return out;
    out += U'.';
    ascii.remove_prefix(dot + 1);
  }
}

// Encodes a mapped label (which mapping may have split at new dots).
std::optional<std::string> encode_labels(const std::u32string& mapped) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto dot = mapped.find(U'.', start);
    const std::u32string label = mapped.substr(start, dot == std::u32string::npos ? dot : dot - start);
    bool ascii = true;
    for (char32_t c : label) ascii = ascii && c < 0x80;
    if (ascii) {
      for (char32_t c : label) out += static_cast<char>(c);
    } else {
      auto encoded = punycode_encode(label);
      if (!encoded) return std::nullopt;
      out += "xn--" + *encoded;
    }
    if (dot == std::u32string::npos) return out;
    out += '.';
    start = dot + 1;
  }
}

bool joins_following_mark(char c) {
  // ASCII characters that can compose with a following combining mark.
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '<' || c == '=' || c == '>';
}

// Maps a Unicode label that libidn2 refused for a rule these settings turn
// off. ASCII runs map by lower-casing and cannot interact with their
// neighbours, except that their last character may compose with a following
// mark; so the label is cut into ASCII runs and Unicode runs (each led by
// such a character), libidn2 maps and checks every Unicode run, and the runs
// are joined again. The bidi rule spans the whole label, which pieces cannot
// show, so a label with right-to-left text is refused here.
std::optional<std::string> map_in_pieces(std::string_view label) {
  std::u32string mapped;
  std::size_t i = 0;
  while (i < label.size()) {
    std::size_t j = i;
    while (j < label.size() && static_cast<unsigned char>(label[j]) < 0x80) ++j;
    std::size_t ascii_end = j;
    if (j < label.size() && j > i && joins_following_mark(label[j - 1])) --ascii_end;
    for (std::size_t k = i; k < ascii_end; ++k) mapped += static_cast<char32_t>(to_lower(label[k]));
    if (j == label.size()) break;
    std::size_t end = j;
    while (end < label.size() && static_cast<unsigned char>(label[end]) >= 0x80) ++end;
    const std::string piece(label.substr(ascii_end, end - ascii_end));
    std::string out;
    if (idn2(piece, out) != IDN2_OK) return std::nullopt;
    std::string probe;
    if (idn2("a" + piece, probe) == IDN2_BIDI) return std::nullopt;
    auto decoded = decode_output(out);
    if (!decoded) return std::nullopt;
    mapped += *decoded;
    i = end;
  }
  if (mapped.empty()) return std::nullopt;
  return encode_labels(mapped);
}

std::optional<std::string> unicode_label_to_ascii(const std::string& label) {
  std::string out;
  switch (idn2(label, out)) {
    case IDN2_OK:
      return lower(out);
    case IDN2_2HYPHEN:
    case IDN2_HYPHEN_STARTEND:
    case IDN2_TOO_BIG_LABEL:
    case IDN2_TOO_BIG_DOMAIN:
    case IDN2_DISALLOWED:
      return map_in_pieces(label);
    default:
      return std::nullopt;
  }
}

// An A-label must decode to a valid Unicode label that encodes back to it.
bool is_valid_ace_label(const std::string& label) {
  const auto decoded = punycode_decode(std::string_view(label).substr(4));
  if (!decoded || decoded->empty()) return false;
  std::string utf8;
  bool ascii = true;
  for (char32_t c : *decoded) {
    ascii = ascii && c < 0x80;
    append_utf8(utf8, c);
  }
  if (ascii) return false;
  const auto again = unicode_label_to_ascii(utf8);
  return again && *again == label;
}

void replace_all(std::string& s, std::string_view from, char to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, from.size(), 1, to);
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view utf8_domain) {
  bool plain = is_ascii(utf8_domain);
  for (std::size_t start = 0; plain && start <= utf8_domain.size();) {
    const auto dot = utf8_domain.find('.', start);
    if (starts_with_ace_prefix(utf8_domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
      plain = false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (plain) return lower(utf8_domain);

  // The ideographic and full-width full stops separate labels too.
  std::string domain(utf8_domain);
  replace_all(domain, "\xE3\x80\x82", '.');
  replace_all(domain, "\xEF\xBC\x8E", '.');
  replace_all(domain, "\xEF\xBD\xA1", '.');

  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto dot = domain.find('.', start);
    const std::string label = domain.substr(start, dot == std::string::npos ? dot : dot - start);
    if (is_ascii(label)) {
      std::string low = lower(label);
      if (starts_with_ace_prefix(low) && !is_valid_ace_label(low)) return std::nullopt;
      out += low;
    } else {
      auto ascii = unicode_label_to_ascii(label);
      if (!ascii) return std::nullopt;
      out += *ascii;
    }
    if (dot == std::string::npos) break;
    out += '.';
    start = dot + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace norla::url_detail
