/*
 * Builds the script text that a page runs at its start. Each value passes through
 * quote_script_value, which walks it by code point and escapes what could end or garble the
 * literal. compose_start_script places the quoted values in guarded assignments, and
 * compose_init_script joins that text with the fixed page scripts.
 */
#include "scripts/init_script.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "scripts/escape_table.h"
#include "scripts/page_scripts.h"
#include "support/utf8.h"

namespace norla {
namespace {

bool is_escaped(char32_t cp) {
  const CodePointRange* end = kEscapedCodePoints + kEscapedCodePointsSize;
  // Finds the first range that starts after cp, so only the one before it can hold cp. With ranges
  // 10-20 and 30-40, 25 stops at the second, and the first ends at 20: not escaped.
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
    // This moves i past the code point, so the digit test below looks at the character that
    // follows.
    const char32_t cp = next_code_point(value, i);
    switch (cp) {
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\0':
        // Before a digit "\0" would read as an octal escape.
        if (i < value.size() && value[i] >= '0' && value[i] <= '9') {
          append_hex_escape(out, cp);
        } else {
          out += "\\0";
        }
        break;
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
  // The first part is a view into `start`, which must live until the join is done.
  const std::array<std::string_view, 5> parts{start, kLinkClickScript, std::string_view{}, kSiteChangesScript,
                                              kFindInPageScript};
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator ends each part's last statement, so a script that opens with a parenthesis is
    // not read as a call on the one before.
    if (i > 0) out += ";\n";
    out += parts[i];
  }
  return out;
}

}  // namespace norla
