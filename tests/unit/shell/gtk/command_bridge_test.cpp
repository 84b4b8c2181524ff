/*
 * Follows a page's command from raw JSON text to a colour painted on the window. The first two
 * tests feed the decoders on their own. The rest use the BridgeCall fixture, whose call() passes
 * resolved grants, a window label, a page address and a message to answer_bridge_call, while its
 * painted list shows whether the command was reached. Together they pin that a call is refused
 * before its arguments are judged, and that a bad argument is rejected before anything is painted.
 */
#include "shell/gtk/command_bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/grants.h"

namespace norla::shell::gtk {
namespace {

TEST(CommandBridge, DecodesTheColourOrSaysWhatIsWrong) {
  struct Case {
    const char* args;
    std::optional<Color> want;
    // Looked for inside the error message, and read only when want is empty, so rows that succeed
    // leave it blank.
    const char* error_part;
  };
  // Parts are counted from 1, so the 300 at index 2 is reported as part 3. A number passes if its
  // value is whole, which is why 128.0 is accepted and 1.5 is not. Strings, booleans and null are
  // not converted. A wrong length, a missing "value" or a document that is no object gets the
  // message about the shape instead.
  const Case cases[] = {
      {R"({"value":[10,200,30,255]})", Color{10, 200, 30, 255}, ""},
      {R"({"value":[0,0,0,0]})", Color{0, 0, 0, 0}, ""},
      {R"({"value":[255,255,255,128.0]})", Color{255, 255, 255, 128}, ""},
      {R"({"value":[10,200,300,255]})", std::nullopt, "part 3 must be a whole number 0-255, not 300"},
      {R"({"value":[-1,0,0,255]})", std::nullopt, "part 1 "},
      {R"({"value":[1.5,0,0,255]})", std::nullopt, "part 1 "},
      {R"({"value":["1",0,0,255]})", std::nullopt, "part 1 "},
      {R"({"value":[true,0,0,255]})", std::nullopt, "part 1 "},
      {R"({"value":[null,0,0,255]})", std::nullopt, "part 1 "},
      {R"({"value":[1,2,3]})", std::nullopt, "[r, g, b, a]"},
      {R"({"value":[1,2,3,4,5]})", std::nullopt, "[r, g, b, a]"},
      {R"({"value":"#ffffff"})", std::nullopt, "[r, g, b, a]"},
      {R"({"colour":[1,2,3,4]})", std::nullopt, "[r, g, b, a]"},
      {R"([1,2,3,4])", std::nullopt, "[r, g, b, a]"},
      {R"(null)", std::nullopt, "[r, g, b, a]"},
  };
  for (const auto& c : cases) {
    auto got = decode_background_color(nlohmann::json::parse(c.args));
    if (c.want) {
      // Must stop the test here on an error, because the next line dereferences the result.
      ASSERT_TRUE(got) << c.args << ": " << got.error().message;
      EXPECT_EQ(*got, *c.want) << c.args;
    } else {
      ASSERT_FALSE(got) << c.args;
      EXPECT_NE(got.error().message.find(c.error_part), std::string::npos) << c.args << ": " << got.error().message;
    }
  }
}

TEST(CommandBridge, RejectsMessagesThatAreNotCalls) {
  // The first two are not JSON, the third is no object, and the others have a "cmd" that is
  // missing or not a string.
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":7})", R"({"cmd":null})"}) {
    auto got = decode_bridge_message(text);
    ASSERT_FALSE(got) << text;
    // With a start position of 0, rfind can match only at the front, so this tests for a prefix.
    EXPECT_EQ(got.error().message.rfind("invalid command call: ", 0), 0u) << got.error().message;
  }
  auto call = decode_bridge_message(R"({"id":3,"cmd":"plugin:x|y"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "plugin:x|y");
  // Leaving out "args" is not an error: they arrive as null and it is up to the command to judge
  // them.
  EXPECT_TRUE(call->args.is_null());
}

// GoogleTest builds a new fixture for each test, so grants or commands changed by one test do not
// reach the next, and painted starts out empty.
class BridgeCall : public ::testing::Test {
 protected:
  void SetUp() override {
    auto resolved = config::resolve_grants("norla.app");
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on grants
    // being filled.
    ASSERT_TRUE(resolved);
    grants = std::move(*resolved);
    commands.set_background_color = [this](Color c) -> Status {
      painted.push_back(c);
      return {};
    };
  }

  // A null page stands for a call with no known address and becomes an empty optional. Any other
  // page has to be a URL that parses, since the result is dereferenced at once.
  Result<nlohmann::json> call(const char* page, const std::string& message, const char* label = "main") {
    std::optional<Url> url;
    if (page != nullptr) url = *Url::parse(page);
    return answer_bridge_call(grants, label, url, message, commands);
  }

  // The value is pasted in as raw JSON: "[1,2,3,255]" gives "args":{"value":[1,2,3,255]}, and a
  // string would have to bring its own quotes.
  static std::string colour_call(const char* command, const char* value) {
    return std::string(R"({"id":1,"cmd":")") + command + R"(","args":{"value":)" + value + "}}";
  }

  ResolvedGrants grants;
  BridgeCommands commands;
  std::vector<Color> painted;
};

// The page's own command text against the program's grants: the bridge and
// the capability must name the same command for the site to paint at all.
TEST_F(BridgeCall, AllowedPagesPaintTheWindow) {
  for (const char* page : {"norla-app://localhost/index.html", "https://norla.app/app/notes", "http://localhost:5173/"}) {
    auto got = call(page, colour_call("plugin:window|set_background_color", "[1,2,3,255]"));
    ASSERT_TRUE(got) << page << ": " << got.error().message;
    EXPECT_TRUE(got->is_null());
  }
  // One paint for each of the three pages: a call that painted twice, or not at all, would change
  // the length.
  EXPECT_EQ(painted, (std::vector<Color>(3, Color{1, 2, 3, 255})));
}

TEST_F(BridgeCall, RefusalsNameTheCommandAndNeverReachIt) {
  const std::string colour = colour_call("plugin:window|set_background_color", "[1,2,3,255]");
  struct Case {
    const char* page;
    std::string message;
    const char* label;
    const char* command;
  };
  // Each row breaks one condition: the host, the scheme, the window label, the presence of a page,
  // or the command, whose letter case counts.
  const Case cases[] = {
      {"https://evil.example/", colour, "main", "plugin:window|set_background_color"},
      {"http://norla.app/", colour, "main", "plugin:window|set_background_color"},
      {"https://norla.app/", colour, "popup", "plugin:window|set_background_color"},
      // A child frame, or a view before anything committed: no page the engine vouches for.
      {nullptr, colour, "main", "plugin:window|set_background_color"},
      {"https://norla.app/", R"({"cmd":"plugin:dialog|message","args":{"message":"hi"}})", "main",
       "plugin:dialog|message"},
      {"https://norla.app/", colour_call("PLUGIN:WINDOW|SET_BACKGROUND_COLOR", "[1,2,3,255]"), "main",
       "PLUGIN:WINDOW|SET_BACKGROUND_COLOR"},
      // Refused before the malformed colour is looked at.
      {"https://evil.example/", colour_call("plugin:window|set_background_color", "[1,2]"), "main",
       "plugin:window|set_background_color"},
  };
  for (const auto& c : cases) {
    auto got = call(c.page, c.message, c.label);
    ASSERT_FALSE(got) << (c.page ? c.page : "(none)") << " " << c.message;
    // The refusal repeats the command in the spelling the page sent, so the upper-case row expects
    // upper case back.
    EXPECT_EQ(got.error().message, refusal_message(c.command));
  }
  EXPECT_TRUE(painted.empty());
}

TEST_F(BridgeCall, AMalformedColourRejectsWithoutPainting) {
  auto got = call("https://norla.app/", colour_call("plugin:window|set_background_color", "[1,2,256,255]"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message,
            "plugin:window|set_background_color: the colour's part 3 must be a whole number 0-255, not 256");
  EXPECT_TRUE(painted.empty());
}

TEST_F(BridgeCall, AGrantedCommandThatNothingImplementsIsNotHandled) {
  // Borrows the grant of the real command, so that the call gets past the permission check and
  // fails only because nothing carries it out.
  grants.allowed["plugin:window|set_title"] = grants.allowed.at("plugin:window|set_background_color");
  auto got = call("https://norla.app/", R"({"cmd":"plugin:window|set_title","args":{"title":"x"}})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "plugin:window|set_title not handled: no such command");
}

TEST_F(BridgeCall, AFailingWindowRejectsTheCall) {
  // Replaces the fixture's handler; its error must come back with the command's name and a colon
  // in front.
  commands.set_background_color = [](Color) -> Status { return fail("the window is closed"); };
  auto got = call("https://norla.app/", colour_call("plugin:window|set_background_color", "[1,2,3,255]"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "plugin:window|set_background_color: the window is closed");
}

}  // namespace
}  // namespace norla::shell::gtk
