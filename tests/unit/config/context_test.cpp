#include "config/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/build_settings.h"
#include "config/version.h"
#include "support/files.h"

namespace norla::config {
namespace {

using norla::testing::read_file;

// Standard base64 without line breaks; nullopt on any other character.
std::optional<std::string> base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

// The updater's key text: two 56-character lines, the second an Ed25519 key
// record whose id the first line names.
void expect_key_form(const std::string& key) {
  ASSERT_EQ(key.size(), 152u);
  EXPECT_EQ(key.find('='), std::string::npos);
  auto text = base64_decode(key);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->size(), 114u);
  const std::string comment = text->substr(0, 56), record_line = text->substr(57, 56);
  EXPECT_EQ((*text)[56], '\n');
  EXPECT_EQ((*text)[113], '\n');
  EXPECT_EQ(comment.rfind("untrusted comment: minisign public key: ", 0), 0u) << comment;
  auto record = base64_decode(record_line);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 42u);
  EXPECT_EQ(record->substr(0, 2), "Ed");
  char id[17];
  std::uint64_t key_id = 0;
  for (int i = 9; i >= 2; --i) key_id = (key_id << 8) | static_cast<std::uint8_t>((*record)[static_cast<std::size_t>(i)]);
  std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(key_id));
  EXPECT_EQ(comment.substr(40), id);
}

TEST(Configuration, HoldsTheBuiltInValues) {
  const auto config = app_config();
  EXPECT_EQ(config.product_name, "Norla");
  EXPECT_EQ(config.version, "0.6.0");
  EXPECT_EQ(kVersion, "0.6.0");
  EXPECT_EQ(config.identifier, "app.norla.desktop");
  EXPECT_EQ(config.front_end_folder, "../ui");
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico", "icons/Icon.icon"}));
  for (const auto& icon : config.bundle_icons)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(NORLA_SOURCE_DIR) / icon)) << icon;
  EXPECT_EQ(config.capabilities, std::vector<std::string>{"titlebar"});

  EXPECT_EQ(config.updater.endpoints, std::vector<std::string>{std::string(kUpdateUrl)});
  EXPECT_EQ(std::string(kUpdateUrl).rfind("https://", 0), 0u);
  const std::string path = "/norla-assets/desktop/latest.json";
  EXPECT_EQ(std::string(kUpdateUrl).substr(kUpdateUrl.size() - path.size()), path);
  EXPECT_EQ(config.updater.pubkey, kUpdatePubkey);
  EXPECT_EQ(updater_settings_json(config.updater),
            nlohmann::json({{"endpoints", {std::string(kUpdateUrl)}},
                            {"pubkey", std::string(kUpdatePubkey)},
                            {"windows", {{"installMode", "passive"}}}}));
}

TEST(Configuration, PackageDetails) {
  const auto package = package_details();
  EXPECT_EQ(package.name, "Norla");
  EXPECT_EQ(package.version.major, 0u);
  EXPECT_EQ(package.version.minor, 6u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_EQ(package.version.pre, "");
  EXPECT_EQ(package.version.build, "");
  EXPECT_EQ(package.version.text(), "0.6.0");
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "");
  EXPECT_EQ(package.package_name, "norla-desktop");
}

TEST(Configuration, ContextTakesTheAssetsAndLoadsTheIcon) {
  static const std::uint8_t bytes[] = {1, 2, 3};
  auto context = generate_context({{"/x", {bytes, sizeof bytes}}});
  EXPECT_EQ(context.configuration.identifier, "app.norla.desktop");
  ASSERT_EQ(context.assets.size(), 1u);
  EXPECT_EQ(context.assets.at("/x").data, bytes);
  ASSERT_TRUE(context.window_icon);
  EXPECT_EQ(context.window_icon->width, 32u);
  EXPECT_EQ(context.package.version.text(), "0.6.0");
}

// The web view trusts the extra certificate for the site's and the API's
// hosts only, each named once.
TEST(Configuration, ContextCarriesTheExtraCertificateForTheBuiltInHosts) {
  auto context = generate_context({});
  EXPECT_EQ(context.extra_certificate.file, std::string(kExtraCaFile));
  std::vector<std::string> expected;
  for (std::string_view text : {kSiteUrl, kApiUrl}) {
    std::string host(text.substr(text.find("://") + 3));
    host = host.substr(0, host.find_first_of(":/"));
    if (std::find(expected.begin(), expected.end(), host) == expected.end()) expected.push_back(host);
  }
  EXPECT_EQ(context.extra_certificate.hosts, expected);
}

TEST(Version, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } good[] = {
      {"0.6.0", 0, 6, 0, "", ""},
      {"1.22.333", 1, 22, 333, "", ""},
      {"1.0.0-rc.1", 1, 0, 0, "rc.1", ""},
      {"1.0.0-0.3.7+exp.sha-5114f85", 1, 0, 0, "0.3.7", "exp.sha-5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : good) {
    auto v = parse_version(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(v->text(), c.text);
  }
  for (const char* bad : {"", "0.6", "0.6.0.0", "01.6.0", "0.6.x", "0..0", "0.6.0-", "0.6.0+", "0.6.0-01",
                          "0.6.0-a..b", "0.6.0-a_b", " 0.6.0", "-1.0.0", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(UpdateKey, CommittedProductKeyHasTheUpdaterForm) {
  std::string key = read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "config/update-public-key.txt");
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  expect_key_form(key);
  expect_key_form(std::string(kUpdatePubkey));
}

// The development key pair of a build tree: the built-in key verifies what
// its secret key signs.
TEST(UpdateKey, DevelopmentKeyVerifiesItsOwnSignatures) {
  const std::filesystem::path dir = std::filesystem::path(NORLA_BINARY_DIR) / "update-key";
  const std::string committed = read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "config/update-public-key.txt");
  if (committed.rfind(std::string(kUpdatePubkey), 0) == 0) GTEST_SKIP() << "built with the product key";
  if (!std::filesystem::exists(dir / "minisign.key")) GTEST_SKIP() << "built with a key of its own";
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "no minisign";

  auto text = base64_decode(std::string(kUpdatePubkey));
  ASSERT_TRUE(text);
  const std::string record = text->substr(57, 56);
  EXPECT_NE(read_file(dir / "minisign.pub").find(record), std::string::npos);

  const auto work = std::filesystem::temp_directory_path() / ("norla-key-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  std::ofstream(work / "package") << "an update package";
  const std::string sign = "minisign -S -s '" + (dir / "minisign.key").string() + "' -m '" + (work / "package").string() +
                           "' </dev/null >/dev/null 2>&1";
  const std::string verify = "minisign -V -q -P '" + record + "' -m '" + (work / "package").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(sign.c_str()), 0);
  EXPECT_EQ(std::system(verify.c_str()), 0);
  std::ofstream(work / "package") << "a tampered package";
  EXPECT_NE(std::system(verify.c_str()), 0);
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace norla::config
