/*
 * Feeds manifest texts to the parser and checks the version, the package picked for the requested
 * platform key, and the error for malformed input. A well-formed manifest without that platform
 * still parses and just has no package, so a caller can tell an unsupported platform from a broken
 * manifest.
 */
#include "shell/updater/manifest.h"

#include <gtest/gtest.h>

namespace norla::shell::updater {
namespace {

TEST(Manifest, ReadsVersionAndThisPlatformsPackage) {
  auto m = parse_manifest(R"({"version":"0.7.0-rc.1+b5","notes":"Faster","pub_date":"2025-01-01T00:00:00Z",
      "platforms":{"linux-x86_64":{"url":"https://u.example/norla-0.7.0","signature":"c2ln"},
                   "windows-x86_64":{"url":"https://u.example/norla.exe","signature":"eA=="}}})",
                          "linux-x86_64");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version_text, "0.7.0-rc.1+b5");
  EXPECT_EQ(m->version.minor, 7u);
  EXPECT_EQ(m->version.pre, "rc.1");
  ASSERT_TRUE(m->package);
  EXPECT_EQ(m->package->url, "https://u.example/norla-0.7.0");
  EXPECT_EQ(m->package->signature, "c2ln");

  // Only another platform is listed here, so the result is a success whose package is empty.
  auto other = parse_manifest(R"({"version":"0.7.0","platforms":{"windows-x86_64":{"url":"x","signature":"y"}}})",
                              "linux-x86_64");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->package);
}

TEST(Manifest, RefusesWhatIsNotAManifest) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The version is checked even when platforms is present but empty. The last three entries lack
  // the signature, hold a number as url, or are a plain string, and all share one message.
  const Case cases[] = {
      {"", "not JSON"},
      {"<html>Not found</html>", "not JSON"},
      {R"(["0.7.0"])", "not a JSON object"},
      {R"({"platforms":{}})", "no version"},
      {R"({"version":7,"platforms":{}})", "no version"},
      {R"({"version":"v0.7.0","platforms":{}})", "version is invalid"},
      {R"({"version":"0.7","platforms":{}})", "version is invalid"},
      {R"({"version":"0.7.0"})", "no platforms"},
      {R"({"version":"0.7.0","platforms":[]})", "no platforms"},
      {R"({"version":"0.7.0","platforms":{"linux-x86_64":{"url":"https://u.example/n"}}})", "needs a url and a signature"},
      {R"({"version":"0.7.0","platforms":{"linux-x86_64":{"url":1,"signature":"s"}}})", "needs a url and a signature"},
      {R"({"version":"0.7.0","platforms":{"linux-x86_64":"https://u.example/n"}})", "needs a url and a signature"},
  };
  for (const auto& c : cases) {
    auto m = parse_manifest(c.text, "linux-x86_64");
    ASSERT_FALSE(m) << c.text;
    // Matching the message makes sure the text is refused for the expected reason and not by some
    // other check.
    EXPECT_NE(m.error().message.find(c.error), std::string::npos) << c.text << ": " << m.error().message;
  }
}

}  // namespace
}  // namespace norla::shell::updater
