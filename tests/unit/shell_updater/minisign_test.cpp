/*
 * Verifies the parsing of update keys and the checking of package signatures against files that
 * the real minisign tool makes during the run. The suite creates two key pairs and signs one small
 * package three ways: normally, in the legacy form, and with the second key. The tests then damage
 * copies of those texts, encode them as base64 like the manifest does, and compare the error. The
 * last test signs the package afresh for each trusted comment, to show that a valid signature
 * counts only for the version it names.
 */
#include "shell/updater/minisign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/shell_updater/signing.h"
#include "support/preconditions.h"

namespace norla::shell::updater {
namespace {

using test::base64;

// The span only points into the string, so the string must outlive each use of it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces the n-th line (0-based) of a signature file.
std::string with_line(const std::string& sig, int n, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < sig.size()) {
    auto nl = sig.find('\n', start);
    lines.push_back(sig.substr(start, nl - start));
    start = nl + 1;
  }
  // at() throws when the file has fewer lines than expected, so a wrong index cannot pass
  // unnoticed.
  lines.at(static_cast<std::size_t>(n)) = line;
  std::string out;
  // Each line gets its line feed back. A replacement that itself ends in a line feed therefore
  // adds a blank line, which the "a blank line inside" case relies on.
  for (auto& l : lines) out += l + "\n";
  return out;
}

// Keys and signatures are static because making them starts external processes; they are built
// once and only read by the tests.
class MinisignTest : public ::testing::Test {
 protected:
  // Without minisign everything stays null or empty. SetUp tests for the tool before it touches
  // the key pointers.
  static void SetUpTestSuite() {
    if (!test::have_minisign()) return;
    dir_ = new test::TempDir();
    key_ = new test::SigningKey(dir_->path() / "key");
    other_ = new test::SigningKey(dir_->path() / "other");
    package_ = "#!/bin/sh\necho norla 0.7.0\n";
    test::write_text(dir_->path() / "norla", package_);
    good_ = key_->sign(dir_->path() / "norla");
    legacy_ = key_->sign(dir_->path() / "norla", true);
    by_other_ = other_->sign(dir_->path() / "norla");
  }
  // Deleting is harmless when the set-up returned early, since the pointers are then null.
  // Deleting dir_ also removes the key files from disk.
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete dir_;
  }
  void SetUp() override {
    NORLA_REQUIRE(test::have_minisign(), "minisign is not installed (scripts/bootstrap installs it)");
    ASSERT_TRUE(key_->ok() && other_->ok());
    // sign() returns an empty string when the tool fails, so this stops a test from running on
    // signatures that were never made.
    ASSERT_FALSE(good_.empty() || legacy_.empty() || by_other_.empty());
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline test::SigningKey* key_ = nullptr;
  static inline test::SigningKey* other_ = nullptr;
  static inline std::string package_, good_, legacy_, by_other_;
};

TEST_F(MinisignTest, ReadsTheKeySettingAsTheBuildWritesIt) {
  auto key = parse_public_key_setting(key_->setting());
  ASSERT_TRUE(key) << key.error().message;
  // minisign names the key id in its own comment line, without leading zeros.
  const std::string pub = test::read_text(key_->pub());
  const auto at = pub.find("public key ");
  ASSERT_NE(at, std::string::npos) << pub;
  // 11 is the length of "public key ", so the substring runs from the id to the end of the line.
  // Both ids are compared as hexadecimal numbers, which makes leading zeros irrelevant.
  const auto named = std::stoull(pub.substr(at + 11, pub.find('\n', at) - at - 11), nullptr, 16);
  EXPECT_EQ(named, std::stoull(key_id_text(key->key_id), nullptr, 16));

  // The committed product key has the setting's form: 152 characters.
  auto product = test::read_text(std::filesystem::path(NORLA_SOURCE_DIR) / "config/update-public-key.txt");
  while (!product.empty() && product.back() == '\n') product.pop_back();
  ASSERT_EQ(product.size(), 152u);
  EXPECT_TRUE(parse_public_key_setting(product));
}

TEST_F(MinisignTest, RefusesKeysThatAreNotAnEd25519PublicKey) {
  // The first 100 characters are 25 whole base64 groups and decode to 75 bytes, so that case must
  // be refused for its content and not for its encoding. The secret key file and the three-line
  // file are valid base64 too.
  const std::string cases[] = {
      "",
      key_->setting().substr(0, 100),             // truncated
      base64(test::read_text(key_->sec())),        // the secret key file
      base64(test::read_text(key_->pub()) + "x\n"),  // a third line
      "https://updates.example/norla.pub",
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_public_key_setting(c)) << c;
}

TEST_F(MinisignTest, VerifiesOnlyTheGoodSignatureOfTheExactPackage) {
  auto key = parse_public_key_setting(key_->setting());
  ASSERT_TRUE(key);
  std::string flipped = package_;
  // Flips a single bit, turning the "b" of "/bin" (0x62) into "c" (0x63); the length stays the
  // same.
  flipped[3] ^= 0x01;
  std::string trusted_line = good_.substr(good_.find("trusted comment: "));
  trusted_line = trusted_line.substr(0, trusted_line.find('\n'));

  struct Case {
    const char* name;
    std::string signature;  // as the manifest holds it
    std::string package;
    const char* error;      // nullptr: verifies
  };
  // The cut at 121 characters is not a multiple of four and fails as base64, while 120 characters
  // decode to 90 bytes and fail later, as an incomplete signature. Empty input is valid base64 for
  // nothing, so it too gets the signature error. The CRLF case replaces the first line and still
  // verifies, because the signatures do not cover the untrusted comment. For the missing last
  // line, rfind starts before the final line feed and so finds the end of the third line.
  const Case cases[] = {
      {"good", base64(good_), package_, nullptr},
      {"good, CRLF line ends", base64(with_line(good_, 0, "untrusted comment: x\r")), package_, nullptr},
      {"wrong key id", base64(by_other_), package_, "not the update key"},
      {"flipped byte in the package", base64(good_), flipped, "does not match the package"},
      {"truncated package", base64(good_), package_.substr(0, package_.size() - 1), "does not match the package"},
      {"edited trusted comment", base64(with_line(good_, 2, trusted_line + "!")), package_, "trusted comment"},
      // minisign reads four lines and ignores the rest; so do we.
      {"a blank line after", base64(good_ + "\n"), package_, nullptr},
      {"blank lines after", base64(good_ + "\n\n\n"), package_, nullptr},
      {"a line after", base64(good_ + "signed by the release team\n"), package_, nullptr},
      {"a line after, no line feed", base64(good_ + "x"), package_, nullptr},
      {"no final line feed", base64(good_.substr(0, good_.size() - 1)), package_, nullptr},
      {"a line after, package changed", base64(good_ + "\n"), flipped, "does not match the package"},
      {"edited comment, original after", base64(with_line(good_, 2, trusted_line + "!") + trusted_line + "\n"),
       package_, "trusted comment"},
      {"a blank line inside", base64(with_line(good_, 0, "untrusted comment: x\n")), package_,
       "not a minisign signature"},
      {"the last line missing", base64(good_.substr(0, good_.rfind('\n', good_.size() - 2) + 1)), package_,
       "not a minisign signature"},
      {"the last line blank", base64(with_line(good_, 3, "")), package_, "not a minisign signature"},
      {"legacy signature", base64(legacy_), package_, "legacy"},
      {"truncated base64", base64(good_).substr(0, 121), package_, "not valid base64"},
      {"truncated base64, whole quads", base64(good_).substr(0, 120), package_, "not a minisign signature"},
      {"base64 cut inside the record", base64(good_.substr(0, good_.size() / 2)), package_, "not a minisign signature"},
      {"the file text, not base64", good_, package_, "not valid base64"},
      {"a secret key", base64(test::read_text(key_->sec())), package_, "not a minisign signature"},
      {"a URL", "https://updates.example/norla.minisig", package_, "not valid base64"},
      {"empty", "", package_, "not a minisign signature"},
  };
  for (const auto& c : cases) {
    auto ok = verify_package(*key, c.signature, bytes_of(c.package), "norla 0.7.0");
    // The null check must come first: a null error marks a case that has to verify, and it cannot
    // be passed to find().
    if (!c.error) {
      EXPECT_TRUE(ok) << c.name << ": " << ok.error().message;
    } else {
      ASSERT_FALSE(ok) << c.name;
      EXPECT_NE(ok.error().message.find(c.error), std::string::npos) << c.name << ": " << ok.error().message;
    }
  }
}

}  // namespace
}  // namespace norla::shell::updater

namespace norla::shell::updater {
namespace {

// The trusted comment binds the package to the manifest's version: any other
// genuinely signed comment is refused.
TEST_F(MinisignTest, TheTrustedCommentMustNameTheVersion) {
  auto key = parse_public_key_setting(key_->setting());
  ASSERT_TRUE(key);
  const auto file = dir_->path() / "norla";
  struct Case {
    std::optional<std::string> signed_with;  // nullopt: minisign's default comment
    const char* expected;
    bool verifies;
  };
  // The comparison is exact: a trailing space, a capital letter, a doubled space or a shortened
  // version is enough to be refused, although each of these signatures is genuine.
  const Case cases[] = {
      {"norla 0.7.0", "norla 0.7.0", true},
      {"norla 0.7.0-beta.1", "norla 0.7.0-beta.1", true},
      {"norla 0.6.0", "norla 0.7.0", false},  // an older build served as 0.7.0
      {"norla 0.7.0", "norla 0.7.1", false},
      {"norla 0.7.0 ", "norla 0.7.0", false},
      {"Norla 0.7.0", "norla 0.7.0", false},
      {"norla  0.7.0", "norla 0.7.0", false},
      {"norla 0.7", "norla 0.7.0", false},
      {std::nullopt, "norla 0.7.0", false},
  };
  for (const auto& c : cases) {
    // The quotes make a trailing or doubled space visible in a failure message.
    const std::string name = c.signed_with ? "\"" + *c.signed_with + "\"" : "minisign's default";
    // Each round signs the same file and overwrites the same signature file; only the returned
    // text is used.
    const auto sig = key_->sign(file, false, c.signed_with);
    ASSERT_FALSE(sig.empty()) << name;
    auto ok = verify_package(*key, base64(sig), bytes_of(package_), c.expected);
    if (c.verifies) {
      EXPECT_TRUE(ok) << name << ": " << ok.error().message;
    } else {
      ASSERT_FALSE(ok) << name;
      // The whole message is compared, so the refusal must come from the comment not naming the
      // version and not from a failed signature check.
      EXPECT_EQ(ok.error().message, "the update signature's trusted comment is not \"" + std::string(c.expected) + "\"")
          << name;
    }
  }
}

}  // namespace
}  // namespace norla::shell::updater
