#include "support/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace norla {
namespace {

// The shared folder sits beside the main checkout, two levels up from a worktree.
nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(NORLA_SHARED_DIR) + "/conformance/" + name);
  if (!in) in.open(std::string(NORLA_SOURCE_DIR) + "/../../shared/conformance/" + name);
  EXPECT_TRUE(in) << name;
  return nlohmann::json::parse(in);
}

std::string describe(const nlohmann::json& entry) {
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
    if (!entry.is_object()) continue;
    ++total;
    const std::string what = describe(entry);
    std::optional<Url> base;
    if (entry.contains("base") && !entry["base"].is_null()) {
      auto parsed_base = Url::parse(entry["base"].get<std::string>());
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
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin().serialize()},
    };
    bool ok = true;
    for (const auto& [name, actual] : fields) {
      if (!entry.contains(name)) continue;
      const auto expected = entry[name].get<std::string>();
      if (actual != expected) {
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

}  // namespace
}  // namespace norla
