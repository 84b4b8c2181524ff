/*
 * Checks the values compiled into the program against the files they come from or point to. The
 * configuration tests build a context and compare it with the built-in constants and the source
 * tree. The key tests take the key text apart by hand, then let the minisign tool sign a small
 * package and hand the result to the program's own verifier. The last test needs a build tree with
 * its development secret key, and skips when the built-in key is another one.
 */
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
#include "shell/updater/minisign.h"
#include "support/files.h"

namespace norla::config {
namespace {

using norla::testing::read_file;

// Standard base64 without line breaks; nullopt on any other character.
std::optional<std::string> base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Old bits are never masked off: they shift out at the top, and the cast to one byte drops the
  // rest. Count is the number of bits not yet written out, so 6 bits, then 12, give one byte and
  // leave 4.
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Text after the first '=' is not looked at, and bits left over from an incomplete byte are
    // dropped.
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
  // Two lines of 56 characters and their newlines are 114 bytes, a multiple of 3, so base64 makes
  // 152 characters and no padding. A failed ASSERT leaves only this helper; the calling test goes
  // on.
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
  // 56 base64 characters hold 42 bytes: 2 for the algorithm, 8 for the key id, 32 for the key.
  ASSERT_EQ(record->size(), 42u);
  EXPECT_EQ(record->substr(0, 2), "Ed");
  char id[17];
  std::uint64_t key_id = 0;
  // The id is stored with its lowest byte first, so the loop runs from byte 9 down to byte 2 and
  // byte 9 ends up on top.
  for (int i = 9; i >= 2; --i) key_id = (key_id << 8) | static_cast<std::uint8_t>((*record)[static_cast<std::size_t>(i)]);
  std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(key_id));
  // The fixed prefix is 40 characters long, which leaves 16 hex digits of the 56.
  EXPECT_EQ(comment.substr(40), id);
}

// What the program reads from these values: the icon files it names, and the
// update manifest's address.
TEST(Configuration, IconFilesExistAndTheManifestIsFetchedOverHttps) {
  const auto config = app_config();
  for (const auto& icon : config.bundle_icons)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(NORLA_SOURCE_DIR) / icon)) << icon;
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  const std::string url = config.updater.endpoints[0];
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  const std::string path = "/norla-assets/desktop/latest.json";
  // Keeps the subtraction below from wrapping around when the address is shorter than the path.
  ASSERT_GT(url.size(), path.size());
  EXPECT_EQ(url.substr(url.size() - path.size()), path);
}

TEST(Configuration, ContextTakesTheAssetsAndLoadsTheIcon) {
  static const std::uint8_t bytes[] = {1, 2, 3};
  auto context = generate_context({{"/x", {bytes, sizeof bytes}}});
  EXPECT_EQ(context.configuration.identifier, "app.norla.desktop");
  ASSERT_EQ(context.assets.size(), 1u);
  // Compares addresses, not contents: the context must refer to the caller's array, which is
  // static here.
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
    // The expected list keeps first-seen order, the site before the API, and the comparison
    // depends on that order.
    if (std::find(expected.begin(), expected.end(), host) == expected.end()) expected.push_back(host);
  }
  EXPECT_EQ(context.extra_certificate.hosts, expected);
}

TEST(UpdateKey, CommittedProductKeyHasTheUpdaterForm) {
  // The file may end in a line break, but the form check wants exactly 152 characters.
  std::string key = read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "config/update-public-key.txt");
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  expect_key_form(key);
  expect_key_form(std::string(kUpdatePubkey));
}

// The development key pair of a build tree: the program's own verifier,
// with the built-in key, accepts what the secret key signs and nothing else.
TEST(UpdateKey, DevelopmentKeySignsWhatTheProgramVerifies) {
  const std::filesystem::path dir = std::filesystem::path(NORLA_BINARY_DIR) / "update-key";
  const std::string committed = read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "config/update-public-key.txt");
  // The secret half of the product key is not in the build tree, so nothing could be signed for it
  // here.
  if (committed.rfind(std::string(kUpdatePubkey), 0) == 0) GTEST_SKIP() << "built with the product key";
  if (!std::filesystem::exists(dir / "minisign.key")) GTEST_SKIP() << "built with a key of its own";
  ASSERT_EQ(std::system("command -v minisign >/dev/null 2>&1"), 0) << "minisign is not installed (scripts/bootstrap)";

  auto key = shell::updater::parse_public_key_setting(kUpdatePubkey);
  ASSERT_TRUE(key) << key.error().message;
  const auto work = std::filesystem::temp_directory_path() / ("norla-key-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string package = "an update package";
  // The unnamed stream closes at the end of the statement, so the content is written before
  // minisign reads the file.
  std::ofstream(work / "package") << package;
  // Input from /dev/null keeps minisign from waiting at a prompt.
  const std::string sign = "minisign -S -s '" + (dir / "minisign.key").string() + "' -m '" + (work / "package").string() +
                           "' -t 'norla 0.7.0' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  auto signature = shell::updater::parse_signature_file(read_file(work / "package.minisig"));
  // Runs before the signature is checked, so a signature that does not parse leaves no folder
  // behind.
  std::filesystem::remove_all(work);
  ASSERT_TRUE(signature) << signature.error().message;

  auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  const auto verified = shell::updater::verify(*key, *signature, bytes(package));
  EXPECT_TRUE(verified) << verified.error().message;
  EXPECT_FALSE(shell::updater::verify(*key, *signature, bytes("a tampered package")));
}

}  // namespace
}  // namespace norla::config
