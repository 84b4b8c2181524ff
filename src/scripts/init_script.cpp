#include "scripts/init_script.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "scripts/escape_table.h"
#include "scripts/page_scripts.h"

namespace norla {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances past it; a byte that does not
// start a complete, shortest-form sequence reads as U+FFFD on its own.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_escaped(char32_t cp) {
  const CodePointRange* end = kEscapedCodePoints + kEscapedCodePointsSize;
  const CodePointRange* r =
      std::upper_bound(kEscapedCodePoints, end, cp, [](char32_t c, const CodePointRange& x) { return c < x.first; });
  return r != kEscapedCodePoints && cp <= (r - 1)->last;
}

void append_hex_escape(std::string& out, char32_t cp) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 8> buf{};
  std::size_t n = 0;
  do {
    buf[n++] = kDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += buf[--n];
  out += '}';
}

}  // namespace

std::string quote_script_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    const char32_t cp = next_code_point(value, i);
    switch (cp) {
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      default:
        if (is_escaped(cp)) {
          append_hex_escape(out, cp);
        } else {
          append_utf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string compose_start_script(std::string_view site_root, std::string_view version, std::string_view os_name) {
  std::string out = "if (window.top === window) {\n  window.__NORLA_START__ = ";
  out += quote_script_value(site_root);
  out += ";\n  if (location.origin === new URL(window.__NORLA_START__).origin) { window.__NORLA_DESKTOP__ = ";
  out += quote_script_value(version);
  out += "; window.__NORLA_DESKTOP_OS__ = ";
  out += quote_script_value(os_name);
  out += "; }\n}";
  return out;
}

std::string compose_init_script(std::string_view site_root, std::string_view version, std::string_view os_name) {
  const std::string start = compose_start_script(site_root, version, os_name);
  const std::array<std::string_view, 5> parts{start, kLinkClickScript, std::string_view{}, kSiteChangesScript,
                                              kFindInPageScript};
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ";\n";
    out += parts[i];
  }
  return out;
}

}  // namespace norla
