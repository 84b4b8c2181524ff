// Domain to ASCII: UTS #46 with the URL parser's settings (non-transitional,
// CheckJoiners and CheckBidi on, CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off).
//
// ICU's UTS #46 processor does the mapping, normalization, validity and
// joiner checks, as it does for the web view itself. libidn2 cannot serve
// here: it adds IDNA2008's code point rules, so symbols that UTS #46 admits
// ("☃", "†") are refused. The hyphen and length rules are reported by ICU as
// separate errors and ignored. The bidi rule is checked here, label by label:
// in a domain with right-to-left text every label that is not plain ASCII
// must satisfy RFC 5893 (ICU would also hold plain labels such as "1" to it).
#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/url_host.h"
#include "support/utf8.h"

namespace norla::url_detail {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

const UIDNA* processor() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* p = uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                         UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                     &status);
    return U_SUCCESS(status) ? p : nullptr;
  }();
  return idna;
}

constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// Runs one of ICU's UTF-8 conversions; nullopt on any error that counts.
std::optional<std::string> convert(Convert fn, std::string_view in, std::uint32_t ignored) {
  const UIDNA* idna = processor();
  if (idna == nullptr) return std::nullopt;
  std::string out(in.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = fn(idna, in.data(), static_cast<int32_t>(in.size()), out.data(),
                         static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

// The six conditions of RFC 5893, section 2, for one label.
bool satisfies_bidi_rule(std::string_view label) {
  std::size_t i = 0;
  const UCharDirection first = u_charDirection(static_cast<UChar32>(next_code_point(label, i)));
  const bool rtl = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  if (!rtl && first != U_LEFT_TO_RIGHT) return false;
  bool en = false, an = false;
  UCharDirection last = first;  // last class other than NSM
  for (i = 0; i < label.size();) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(next_code_point(label, i)));
    switch (d) {
      case U_LEFT_TO_RIGHT:
        if (rtl) return false;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (!rtl) return false;
        break;
      case U_ARABIC_NUMBER:
        if (!rtl) return false;
        an = true;
        break;
      case U_EUROPEAN_NUMBER:
        en = true;
        break;
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
      case U_OTHER_NEUTRAL:
      case U_BOUNDARY_NEUTRAL:
      case U_DIR_NON_SPACING_MARK:
        break;
      default:
        return false;
    }
    if (d != U_DIR_NON_SPACING_MARK) last = d;
  }
  if (rtl) {
    if (en && an) return false;
    return last == U_RIGHT_TO_LEFT || last == U_RIGHT_TO_LEFT_ARABIC || last == U_EUROPEAN_NUMBER ||
           last == U_ARABIC_NUMBER;
  }
  return last == U_LEFT_TO_RIGHT || last == U_EUROPEAN_NUMBER;
}

bool has_rtl(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const UCharDirection d = u_charDirection(static_cast<UChar32>(next_code_point(s, i)));
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
  }
  return false;
}

bool passes_bidi(std::string_view unicode_domain) {
  if (!has_rtl(unicode_domain)) return true;
  while (true) {
    const auto dot = unicode_domain.find('.');
    const std::string_view label = unicode_domain.substr(0, dot);
    if (!label.empty() && !is_ascii(label) && !satisfies_bidi_rule(label)) return false;
    if (dot == std::string_view::npos) return true;
    unicode_domain.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view utf8_domain) {
  bool plain = is_ascii(utf8_domain);
  for (std::size_t start = 0; plain;) {
    const auto dot = utf8_domain.find('.', start);
    if (starts_with_ace_prefix(utf8_domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
      plain = false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (plain) {
    std::string out(utf8_domain);
    for (char& c : out) c = to_lower(c);
    return out;
  }
  auto ascii = convert(uidna_nameToASCII_UTF8, utf8_domain, kIgnoredErrors);
  if (!ascii || ascii->empty()) return std::nullopt;
  const auto unicode = convert(uidna_nameToUnicodeUTF8, utf8_domain, ~0U);
  if (!unicode || !passes_bidi(*unicode)) return std::nullopt;
  return ascii;
}

}  // namespace norla::url_detail
