/*
 * Turns version text into a SemVer by cutting it from the back: build metadata, then pre-release,
 * then the three numbers. Each cut leaves a shorter core for the next step, and the first invalid
 * part ends the parse with an error. Rejecting leading zeros here is what lets semver_order()
 * compare numeric identifiers by length.
 */
#include "shell/updater/version.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace norla::shell::updater {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric part: digits without a leading zero, fitting 64 bits.
Result<std::uint64_t> parse_number(std::string_view s) {
  // "0" passes and "01" does not. Empty text fails in is_digits(), which also keeps s[0] within
  // bounds.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return fail("invalid version number \"" + std::string(s) + "\"");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // 18446744073709551615 still fits; one more sets ec to an out-of-range error.
  if (ec != std::errc() || end != s.data() + s.size()) return fail("version number too large");
  return value;
}

// Dot-separated, non-empty identifiers; numeric ones of a pre-release have no leading zero.
bool valid_identifiers(std::string_view s, bool pre_release) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!is_identifier_char(c)) return false;
    // "1.0.0-01" is refused, while "1.0.0-0", "1.0.0-01a" and "1.0.0+01" pass.
    if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, start equals the size; substr() then yields an empty identifier, which
    // is refused on the next round.
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_version(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The plus sign must be cut first, since build metadata may contain hyphens: "1.2.3+a-b" has no
  // pre-release. Cutting at the first hyphen below likewise leaves "x-y" whole in "1.2.3-x-y".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    std::string_view build = core.substr(plus + 1);
    if (!valid_identifiers(build, false)) return fail("invalid build metadata in \"" + std::string(text) + "\"");
    version.build = std::string(build);
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    std::string_view pre = core.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return fail("invalid pre-release in \"" + std::string(text) + "\"");
    version.pre = std::string(pre);
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail("\"" + std::string(text) + "\" is not major.minor.patch");
    auto number = parse_number(core.substr(0, dot));
    if (!number) return tl::unexpected(number.error());
    *parts[i] = *number;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return version;
}

}  // namespace norla::shell::updater
