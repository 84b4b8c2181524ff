/*
 * Checks the JavaScript text that is composed for injection into pages. Values are first quoted as
 * script string literals, then filled into the start script, and that script is joined with the
 * embedded page scripts. The tests compare exact text, so a change to the template, the escapes or
 * the separators has to be made here too.
 */
#include "scripts/init_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/page_scripts.h"
#include "scripts/platform.h"

namespace norla {
namespace {

struct QuoteCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, without duplicates.
  const char* name;
  std::string value;
  // The full literal, with its surrounding double quotes.
  std::string quoted;
};

// Keeps test names short in listings: the case's name, not its bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, SpellsEachCharacter) { EXPECT_EQ(quote_script_value(GetParam().value), GetParam().quoted); }

// Values with a NUL are built with an explicit length, because a plain C string would end at the
// first one. The NUL row holds six bytes: NUL, 1, NUL, 8, NUL, a. Only the NUL before "a" may use
// the short \0 form. Malformed UTF-8 gives one U+FFFD for each bad byte, so the four groups yield
// 1, 2, 2 and 3 of them.
INSTANTIATE_TEST_SUITE_P(
    Characters, QuoteTest,
    testing::Values(
        QuoteCase{"plain", "https://norla.app/", "\"https://norla.app/\""},
        QuoteCase{"empty", "", "\"\""},
        QuoteCase{"backslash_and_quotes", "a\\b\"c'd", "\"a\\\\b\\\"c'd\""},
        QuoteCase{"short_escapes", std::string("\0\t\n\r", 4), "\"\\0\\t\\n\\r\""},
        // "\01" would be an octal escape, "\08" an error in strict code
        QuoteCase{"nul_before_digit", std::string("\0" "1\0" "8\0" "a", 6), "\"\\u{0}1\\u{0}8\\0a\""},
        QuoteCase{"other_controls", "\x01\x1f\x7f\xc2\x85", "\"\\u{1}\\u{1f}\\u{7f}\\u{85}\""},
        QuoteCase{"space_stands", "a b", "\"a b\""},
        // no-break space, ideographic space, line and paragraph separators
        QuoteCase{"other_white_space", "\xc2\xa0\xe3\x80\x80\xe2\x80\xa8\xe2\x80\xa9",
                  "\"\\u{a0}\\u{3000}\\u{2028}\\u{2029}\""},
        // combining acute after e; zero-width joiner (format)
        QuoteCase{"grapheme_extend_and_format", "e\xcc\x81\xe2\x80\x8d", "\"e\\u{301}\\u{200d}\""},
        // private use; unassigned U+0378; a noncharacter
        QuoteCase{"private_and_unassigned", "\xee\x80\x80\xcd\xb8\xef\xbf\xbf", "\"\\u{e000}\\u{378}\\u{ffff}\""},
        QuoteCase{"printable_non_ascii", "\xc3\xa9\xe2\x80\xa6\xe6\x97\xa5\xf0\x9f\x98\x80",
                  "\"\xc3\xa9\xe2\x80\xa6\xe6\x97\xa5\xf0\x9f\x98\x80\""},
        QuoteCase{"astral_private_use", "\xf3\xb0\x80\x80", "\"\\u{f0000}\""},
        // lone continuation, truncated sequence, overlong slash, encoded surrogate
        QuoteCase{"bad_utf8_reads_as_replacement", "\x80|\xe2\x82|\xc0\xaf|\xed\xa0\x80",
                  "\"\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|"
                  "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""}),
    [](const testing::TestParamInfo<QuoteCase>& p) { return std::string(p.param.name); });

TEST(StartScript, FillsTheTemplate) {
  // The version and system name are set only when the page's origin equals that of the start
  // address, and nothing runs in a subframe. The expected text names "linux", so kPlatformName
  // must have that value where this test runs.
  EXPECT_EQ(compose_start_script("https://norla.app/", "0.6.0-beta.1+7", kPlatformName),
            "if (window.top === window) {\n"
            "  window.__NORLA_START__ = \"https://norla.app/\";\n"
            "  if (location.origin === new URL(window.__NORLA_START__).origin) { window.__NORLA_DESKTOP__ = "
            "\"0.6.0-beta.1+7\"; window.__NORLA_DESKTOP_OS__ = \"linux\"; }\n"
            "}");
}

TEST(InitScript, JoinsFiveSlotsWithFourSeparators) {
  const std::string start = compose_start_script("https://norla.app/", "0.6.0", "linux");
  const std::string script = compose_init_script("https://norla.app/", "0.6.0", "linux");
  // The third slot is empty, which leaves the lone ";" line. The separators matter because the
  // next script opens with a parenthesis: after an expression without a semicolon, JavaScript
  // would read it as a call.
  const std::string expected = start + ";\n" + std::string(kLinkClickScript) + ";\n;\n" +
                               std::string(kSiteChangesScript) + ";\n" + std::string(kFindInPageScript);
  EXPECT_EQ(script, expected);

  // The embedded texts are whole, trimmed, and do not bring separators of their own.
  for (std::string_view text : {kLinkClickScript, kSiteChangesScript, kFindInPageScript}) {
    // Must come first, as back() on an empty view is undefined behaviour.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), ';');
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(kLinkClickScript.rfind("if (window.top === window) {", 0), 0u);
  for (std::string_view iife : {kSiteChangesScript, kFindInPageScript}) {
    EXPECT_EQ(iife.rfind("(() => {\n  if (window.top !== window", 0), 0u);
    // The script ends with the call itself and no semicolon, so the joiner has to supply one.
    EXPECT_EQ(iife.substr(iife.size() - 4), "})()");
  }
}

}  // namespace
}  // namespace norla
