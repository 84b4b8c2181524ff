#include "support/json.h"

#include <gtest/gtest.h>

namespace norla::json {
namespace {

TEST(JsonWrite, CompactWithMembersInTheirOrder) {
  OrderedJson given;
  given["token"] = "t";
  given["app_version"] = "0.6.0";
  given["timezone"] = nullptr;
  given["n"] = OrderedJson::array({1, 2.5, true});
  EXPECT_EQ(write(given), R"({"token":"t","app_version":"0.6.0","timezone":null,"n":[1,2.5,true]})");

  Json sorted;
  sorted["token"] = "t";
  sorted["app_version"] = "0.6.0";
  sorted["platform"] = "desktop";
  EXPECT_EQ(write(sorted), R"({"app_version":"0.6.0","platform":"desktop","token":"t"})");
}

TEST(JsonWrite, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string plain;
    std::string script;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"/ < > & \x7f", "\"/ < > & \x7f\"", "\"/ < > & \x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x94\x94", "\"caf\xC3\xA9 \xF0\x9F\x94\x94\"", "\"caf\xC3\xA9 \xF0\x9F\x94\x94\""},
      {"a\xE2\x80\xA8z\xE2\x80\xA9", "\"a\xE2\x80\xA8z\xE2\x80\xA9\"", R"("a\u2028z\u2029")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(write(Json(c.text)), c.plain);
    EXPECT_EQ(write_for_script(OrderedJson(c.text)), c.script);
  }
  // Broken UTF-8 must not throw.
  EXPECT_EQ(write(Json("\xFF")), "\"\xEF\xBF\xBD\"");
}

TEST(JsonRead, ReadsOneValueWithSurroundingWhiteSpace) {
  auto value = read(" \n{\"title\":\"T\",\"n\":[1,-2,3.5,null]}\t\r\n");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ((*value)["title"], "T");
  EXPECT_EQ((*value)["n"][1], -2);
  EXPECT_EQ((*value)["n"][2], 3.5);
}

TEST(JsonRead, ErrorsNameLineAndColumn) {
  struct Case {
    std::string text;
    std::string where;
  };
  const Case cases[] = {
      {"", "at line 1 column 1"},
      {"   ", "at line 1 column 4"},
      {"[1,]", "at line 1 column 4"},
      {"{\"a\":1} x", "at line 1 column 9"},
      {"{\n  \"title\": tru\n}", "at line 2 column 15"},
      {"{\"a\":\"\xFF\"}", "at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = read(c.text);
    ASSERT_FALSE(value);
    const std::string& message = value.error().message;
    EXPECT_NE(message.find(c.where), std::string::npos) << message;
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

TEST(JsonRead, DuplicateRuleDecidesOnRepeatedMembers) {
  DuplicateRule top_title = [](std::size_t depth, std::string_view name) -> std::optional<std::string> {
    if (depth == 1 && name == "title") return "duplicate field `title`";
    return std::nullopt;
  };
  auto refused = read(R"({"title":"a","title":"b"})", top_title);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "duplicate field `title` at line 1 column 20");

  auto other = read(R"({"x":1,"x":2,"inner":{"title":1,"title":2},"title":"t"})", top_title);
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ((*other)["x"], 2);
  EXPECT_EQ((*other)["inner"]["title"], 2);

  auto no_rule = read(R"({"title":"a","title":"b"})");
  ASSERT_TRUE(no_rule);
  EXPECT_EQ((*no_rule)["title"], "b");
}

}  // namespace
}  // namespace norla::json
