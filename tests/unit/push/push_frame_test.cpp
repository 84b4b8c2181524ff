/*
 * Decodes JSON push frames and compares either the resulting frame or the full error text. A frame
 * may be an object with named fields or an array with the same fields by position. The error table
 * pins the wording together with line and column, so a change to the decoder or to the JSON
 * library's messages shows up here.
 */
#include "push/push_frame.h"

#include <gtest/gtest.h>

namespace norla::push {
namespace {

TEST(PushFrame, DecodesObjectsAndArrays) {
  struct Case {
    std::string json;
    PushFrame frame;
  } cases[] = {
      {R"({"title":"t"})", {"t", "", std::nullopt, std::nullopt}},
      {R"(["t"])", {"t", "", std::nullopt, std::nullopt}},
      {R"({"title":"t","body":"b","url":"/x","campaign_id":"c"})", {"t", "b", "/x", "c"}},
      {R"(["t","b","/x","c"])", {"t", "b", "/x", "c"}},
      {R"(["t","b",null,""])", {"t", "b", std::nullopt, ""}},
      {R"({"campaign_id":null,"url":null,"title":"t"})", {"t", "", std::nullopt, std::nullopt}},
      {R"({"title":"","campaign_id":""})", {"", "", std::nullopt, ""}},
      {R"( {"title":"t","x":{"title":5,"y":[1,{"a":null}]},"z":true} )", {"t", "", std::nullopt, std::nullopt}},
      {R"({"title":"\u00e9\"\n","body":"\ud83d\ude00"})", {"\xC3\xA9\"\n", "\xF0\x9F\x98\x80", std::nullopt, std::nullopt}},
      {"\n\t{\"title\":\"t\"}\r\n", {"t", "", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    auto frame = decode_push_frame(c.json);
    // Stops the test here on an error, because the next line dereferences the result.
    ASSERT_TRUE(frame.has_value()) << c.json << ": " << frame.error().message;
    EXPECT_EQ(*frame, c.frame) << c.json;
  }
}

TEST(PushFrame, ErrorsNameTheTypeAndThePlace) {
  struct Case {
    std::string json;
    std::string error;  // the whole text, or its start when it ends with "..."
  } cases[] = {
      {R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"title":"t","body":5})", "invalid type: integer `5`, expected a string at line 1 column 21"},
      {R"({"title":"t","url":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"title":"t","campaign_id":{}})", "invalid type: map, expected a string at line 1 column 28"},
      {R"({"body":"b"})", "missing field `title` at line 1 column 12"},
      {"{\n\"title\":\"a\",\n\"title\":\"b\"}", "duplicate field `title` at line 3 column 7"},
      {"[]", "invalid length 0, expected struct PushFrame with 4 elements at line 1 column 2"},
      {R"(["t","b","u","c","e"])", "invalid length 5, expected struct PushFrame with 4 elements at line 1 column 20"},
      {"[null]", "invalid type: null, expected a string at line 1 column 5"},
      {"5", "invalid type: integer `5`, expected struct PushFrame at line 1 column 1"},
      {R"("t")", "invalid type: string, expected struct PushFrame at line 1 column 3"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
      {"  ", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 3"},
      {R"({"title":"t"} x)", "syntax error while parsing value - invalid literal; last read: '\"t\"} x'; expected end of input at line 1 column 15"},
      {R"({"title":"t")", "syntax error while parsing object - unexpected end of input; expected '}' at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto frame = decode_push_frame(c.json);
    ASSERT_FALSE(frame.has_value()) << c.json;
    EXPECT_EQ(frame.error().message, c.error) << c.json;
  }
}

}  // namespace
}  // namespace norla::push
