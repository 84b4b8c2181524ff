/*
 * Checks the reading of a toast document into a title and a body, and the escaping of body text.
 * toast_texts wants one toast with a ToastGeneric binding that holds exactly two texts, the title
 * and then the body, and gives them back with entities resolved. escape_body_markup goes the other
 * way, for text that will be read as markup.
 */
#include "shell/gtk/notifier_fdo.h"

#include <gtest/gtest.h>

namespace norla::shell::gtk {
namespace {

// Puts both texts in unescaped, so a caller can pass entities or CDATA and must escape anything
// meant literally.
std::string toast(const std::string& title, const std::string& body) {
  return "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1\">" + title + "</text><text id=\"2\">" + body +
         "</text></binding></visual></toast>";
}

TEST(ToastTexts, ResolvesEntitiesAndReferences) {
  struct Case {
    std::string document;
    std::string title, body;
  };
  // References are resolved once only: "&amp;amp;" becomes "&amp;" and not "&". A self-closed text
  // counts as an empty title, CDATA is taken literally, and a line break inside a text is kept.
  const Case cases[] = {
      {toast("Download complete", "report.pdf"), "Download complete", "report.pdf"},
      {toast("a &amp; b &lt;c&gt;", "&quot;q&quot; &apos;s&apos;"), "a & b <c>", "\"q\" 's'"},
      {toast("&#65;&#x42;", "&#x2026; &#128512;"), "AB", "\u2026 \U0001F600"},
      {toast("", ""), "", ""},
      {"<?xml version=\"1.0\"?>\n<toast>\n <visual>\n  <binding template='ToastGeneric'>\n   <text id='1'/>\n"
       "   <text id=\"2\">two &amp;amp; lines\nhere</text>\n  </binding>\n </visual>\n</toast>\n",
       "", "two &amp; lines\nhere"},
      {toast("<![CDATA[<b>]]>", "x"), "<b>", "x"},
  };
  for (const auto& c : cases) {
    auto texts = toast_texts(c.document);
    ASSERT_TRUE(texts) << c.document << ": " << texts.error().message;
    EXPECT_EQ(texts->title, c.title);
    EXPECT_EQ(texts->body, c.body);
  }
}

TEST(ToastTexts, RejectsDocumentsThatAreNotTheToast) {
  // One or three texts are refused, as is markup inside a text. XML itself predefines no "&nbsp;",
  // allows neither character 0 nor a surrogate such as xD800, and wants a lower-case x in
  // hexadecimal references.
  const char* bad[] = {
      "",
      "<toast><visual><binding template=\"ToastGeneric\"><text>one</text></binding></visual></toast>",
      "<toast><visual><binding template=\"Other\"><text>1</text><text>2</text></binding></visual></toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>1</text><text>2</text><text>3</text></binding>"
      "</visual></toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>1</text><text>2</text></binding></visual>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>1</visual>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>a &nbsp; b</text><text>2</text></binding></visual>"
      "</toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>&#0;</text><text>&#xD800;</text></binding></visual>"
      "</toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>a & b</text><text>2</text></binding></visual></toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text><b>x</b></text><text>2</text></binding></visual>"
      "</toast>",
      "<!DOCTYPE toast [<!ENTITY e \"x\">]><toast/>",
      "<other/>",
      "<toast/><toast/>",
      "<toast><visual><binding template=\"ToastGeneric\"><text>&#X41;</text><text>2</text></binding></visual>"
      "</toast>",
      "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1>x</text>",
  };
  for (const char* document : bad) {
    auto texts = toast_texts(document);
    EXPECT_FALSE(texts) << document << " gave " << (texts ? texts->title + "|" + texts->body : "");
  }
}

TEST(EscapeBodyMarkup, EscapesTheThreeMarkupCharacters) {
  // Quotes pass unchanged, and the ampersands that escaping adds are not escaped again: "<" gives
  // "&lt;", not "&amp;lt;".
  EXPECT_EQ(escape_body_markup("<b>Tom & Jerry</b> \"q\" 's'"), "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; \"q\" 's'");
  EXPECT_EQ(escape_body_markup(""), "");
}

}  // namespace
}  // namespace norla::shell::gtk
