/*
 * Checks URL parsing, serialization and origin comparison, partly against two JSON data sets and
 * partly against small tables written here. The data-driven tests load a file, parse every object
 * entry and compare the outcome with the recorded one, counting passes for a summary line on
 * stdout. The other tests mostly turn literals into values through one helper, which reports a
 * literal that does not parse. The tests share no state and can run in any order.
 */
#include "support/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace norla {
namespace {

// The shared folder found at configure time, else the one two levels above the sources.
nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(NORLA_SHARED_DIR) + "/conformance/" + name);
  // The same stream can be reused: a successful open clears the fail bit left by the first
  // attempt.
  if (!in) in.open(std::string(NORLA_SOURCE_DIR) + "/../../shared/conformance/" + name);
  // A missing file is recorded here without stopping. The parse below then throws on the empty
  // input, which ends the calling test.
  EXPECT_TRUE(in) << name;
  return nlohmann::json::parse(in);
}

std::string describe(const nlohmann::json& entry) {
  // dump() keeps the quotes and escapes control characters, so an input with a tab or line feed
  // stays readable in a failure message.
  std::string text = "input " + entry["input"].dump();
  if (entry.contains("base") && !entry["base"].is_null()) text += " base " + entry["base"].dump();
  return text;
}

// Every entry of the web platform's URL test data: failure where it expects
// one, otherwise every component and the origin where given.
TEST(UrlConformance, UrlTestData) {
  const auto data = load("urltestdata.json");
  int passed = 0, total = 0;
  for (const auto& entry : data) {
    // Entries that are not objects, such as plain strings between the cases, are skipped and not
    // counted in the total.
    if (!entry.is_object()) continue;
    ++total;
    const std::string what = describe(entry);
    // Holds the base by value so that the pointer passed to the parser below stays valid; without
    // a base the parser gets null.
    std::optional<Url> base;
    if (entry.contains("base") && !entry["base"].is_null()) {
      auto parsed_base = Url::parse(entry["base"].get<std::string>());
      // A base that does not parse ends the whole test, so later entries are not run and no
      // summary is printed.
      ASSERT_TRUE(parsed_base) << what << ": base does not parse";
      base = *parsed_base;
    }
    const auto url = Url::parse(entry["input"].get<std::string>(), base ? &*base : nullptr);
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url) << what << " should fail, got " << (url ? url->href() : "");
      if (!url) ++passed;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << what << " failed: " << url.error().message;
      continue;
    }
    // The names double as JSON keys, so they must match the data file's spelling exactly.
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin().serialize()},
    };
    bool ok = true;
    for (const auto& [name, actual] : fields) {
      // An entry without "origin" is still checked on its other components and can pass.
      if (!entry.contains(name)) continue;
      const auto expected = entry[name].get<std::string>();
      if (actual != expected) {
        // Each wrong component is reported, but the entry is lost from the count once: three wrong
        // fields give three failures and one missing pass.
        ok = false;
        ADD_FAILURE() << what << ": " << name << " is " << nlohmann::json(actual).dump() << ", expected "
                      << nlohmann::json(expected).dump();
      }
    }
    if (ok) ++passed;
  }
  std::printf("urltestdata.json: %d of %d entries pass\n", passed, total);
}

// Domain to ASCII, checked through the host of a parsed URL.
TEST(UrlConformance, ToAscii) {
  const auto data = load("toascii.json");
  int passed = 0, total = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    ++total;
    const auto input = entry["input"].get<std::string>();
    // The fixed path shows whether the input stayed inside the host. An input "a/b" would parse as
    // host "a" with path "/b/x", which the path comparison below catches.
    const auto url = Url::parse("https://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(url) << entry["input"].dump() << " should fail, got " << (url ? url->href() : "");
      if (!url) ++passed;
      continue;
    }
    const auto expected = entry["output"].get<std::string>();
    if (!url) {
      ADD_FAILURE() << entry["input"].dump() << " failed: " << url.error().message;
    } else if (url->host() != expected || url->pathname() != "/x") {
      ADD_FAILURE() << entry["input"].dump() << ": host " << url->host() << ", expected " << expected;
    } else {
      ++passed;
    }
  }
  std::printf("toascii.json: %d of %d entries pass\n", passed, total);
}

// Returns a default Url after recording the failure, because a fatal assertion cannot be used in a
// function that returns a value. The calling test therefore goes on.
Url url(const char* text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Url{};
}

TEST(UrlOrigin, SameOriginWithDefaultPorts) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"https://norla.app", "https://norla.app:443/inbox?x#y", true},
           {"https://norla.app/", "https://NORLA.APP/", true},
           {"https://norla.app/", "https://user:pw@norla.app/", true},
           {"http://localhost:80/", "http://localhost/", true},
           {"https://norla.app/", "http://norla.app/", false},
           {"https://norla.app/", "https://norla.app:8443/", false},
           {"http://norla.app:443/", "https://norla.app/", false},
           {"https://norla.app/", "https://www.norla.app/", false},
           {"https://norla.app/", "https://evilnorla.app/", false},
           {"https://127.0.0.1:8443/", "https://0x7f.1:8443/", true},
           {"https://norla.app/", "blob:https://norla.app/0b7e-11", true},
           {"blob:https://norla.app/1", "blob:https://norla.app/2", true},
           {"https://norla.app/", "blob:http://norla.app/0b7e-11", false},
           // Opaque origins equal nothing, not even themselves.
           {"data:text/html,hi", "data:text/html,hi", false},
           {"file:///tmp/a", "file:///tmp/a", false},
           {"blob:ftp://norla.app/x", "blob:ftp://norla.app/x", false},
           {"https://norla.app/", "about:blank", false},
       }) {
    // Both orders are checked because the comparison must be symmetric.
    EXPECT_EQ(same_origin(url(c.a), url(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_origin(url(c.b), url(c.a)), c.same) << c.b << " vs " << c.a;
  }
}

TEST(UrlOrigin, Serialization) {
  // A default port is dropped from the origin, while 5173 and 8443 below are kept. Opaque origins
  // serialize as "null".
  EXPECT_EQ(url("https://norla.app:443/x").origin().serialize(), "https://norla.app");
  EXPECT_EQ(url("http://[::1]:5173/").origin().serialize(), "http://[::1]:5173");
  EXPECT_EQ(url("blob:https://norla.app:8443/uuid").origin().serialize(), "https://norla.app:8443");
  EXPECT_EQ(url("blob:not a url").origin().serialize(), "null");
  EXPECT_EQ(url("norla-download:notify/ab12").origin().serialize(), "null");
  EXPECT_TRUE(url("file:///C:/x").origin().opaque);
}

// The start URL has no path written; it serializes like its site root.
TEST(Url, StartUrlAndSiteRoot) {
  const Url start = url("https://norla.app");
  const auto root = Url::parse("/", &start);
  ASSERT_TRUE(root);
  EXPECT_EQ(start.href(), "https://norla.app/");
  EXPECT_EQ(root->href(), "https://norla.app/");
  // A relative path replaces what follows the last slash of the base path, here "/", giving
  // "/inbox".
  EXPECT_EQ(Url::parse("inbox?x", &start)->href(), "https://norla.app/inbox?x");
  EXPECT_EQ(url("https://127.0.0.1:8443").port_number(), 8443);
  // A port equal to the scheme's default is not stored, even when written out.
  EXPECT_EQ(url("https://127.0.0.1:443").port_number(), std::nullopt);
}

TEST(Url, ErrorsAreOneLine) {
  // The parser drops line feeds inside a URL, so the fourth text fails on its port, 99999 being
  // above 65535. Its message must still not carry the raw line feed.
  for (const char* text : {"", "norla.app", "https://", "https://exa\nmple:99999/", "http://[::1/", "https://a b/"}) {
    const auto parsed = Url::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message.find('\n'), std::string::npos);
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(parsed.error().message.rfind("invalid URL: ", 0), 0U) << parsed.error().message;
  }
}

}  // namespace
}  // namespace norla
