/*
 * Reads minisign keys and signatures and checks a package against them. A key setting is decoded
 * and parsed into a PublicKey; verify_package then decodes and parses the signature, has verify
 * check the two signatures in it, and last compares the trusted comment. The parsers look only at
 * layout, so a parsed Signature proves nothing until verify accepts it.
 */
#include "shell/updater/minisign.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace norla::shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Standard base64 with padding where it is due; nothing else is allowed
// but the characters of `ignore`.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* ignore = nullptr) {
  // Four characters give three bytes, and the extra 3 cover an incomplete last group: 56
  // characters reserve 45 bytes, which len then cuts to 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // With no end pointer passed, sodium_base642bin also fails when text is left over after the
  // base64.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Lines split on "\n"; a final line feed ends the last line, a "\r" before
// it is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool ensure_sodium() {
  // A static initialiser runs once even with several threads; sodium_init returns 1 when the
  // library is already set up, which counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign reads the id bytes as a little-endian number.
  std::string text;
  // Two hex digits and the terminating zero.
  char digits[3];
  // The test comes before the decrement, so i runs from size - 1 down to 0 and the last byte is
  // printed first.
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

Result<PublicKey> parse_public_key_file(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail("the update public key is not a minisign public key");
  auto record = decode_base64(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42; the copies below rely on this length.
  if (!record || record->size() != 42) return fail("the update public key is not a minisign public key");
  if ((*record)[0] != 'E' || (*record)[1] != 'd') return fail("the update public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), record->data() + 2, 8);
  std::memcpy(key.key.data(), record->data() + 10, 32);
  return key;
}

// The setting is a whole key file in base64, and that file's second line is base64 again, hence
// two rounds of decoding.
Result<PublicKey> parse_public_key_setting(std::string_view setting) {
  auto file = decode_base64(setting);
  if (!file) return fail("the update public key is not valid base64");
  return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<Signature> parse_signature_file(std::string_view file_text) {
  // minisign reads four lines and ignores whatever follows them.
  auto lines = split_lines(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the update signature is not a minisign signature");
  auto record = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // The first record is 2 bytes of algorithm, 8 of key id and 64 of signature; the second is a
  // bare 64-byte signature.
  if (!record || record->size() != 74 || !global || global->size() != 64)
    return fail("the update signature is not a minisign signature");
  Signature sig;
  std::memcpy(sig.algorithm.data(), record->data(), 2);
  std::memcpy(sig.key_id.data(), record->data() + 2, 8);
  std::memcpy(sig.signature.data(), record->data() + 10, 64);
  // Stored without its prefix, because the global signature covers only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  if (!ensure_sodium()) return fail("libsodium could not be initialised");
  if (sig.algorithm == std::array<char, 2>{'E', 'd'})
    return fail("the update signature is in the legacy, unhashed form");
  if (sig.algorithm != std::array<char, 2>{'E', 'D'}) return fail("the update signature's algorithm is unknown");
  // Neither signature covers the id, so this test only gives a wrong key a clearer message; the
  // proof is in the checks below.
  if (sig.key_id != key.key_id)
    return fail("the update was signed with key " + key_id_text(sig.key_id) + ", not the update key " +
                key_id_text(key.key_id));

  // The signature is made over the 64-byte BLAKE2b hash of the package, not over the package
  // itself.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  static_assert(hash.size() == 64);
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
    return fail("the update's signature does not match the package");

  // The global signature covers the first signature followed by the comment, which ties the two
  // together: a comment taken from another signature fails here.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail("the update signature's trusted comment does not verify");
  return {};
}

Status verify_package(const PublicKey& key, std::string_view signature_base64, std::span<const std::uint8_t> data,
                      std::string_view trusted_comment) {
  // The whole signature file is wrapped in base64 once more, as the key setting is.
  auto file = decode_base64(signature_base64);
  if (!file) return fail("the update signature is not valid base64");
  auto sig = parse_signature_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!sig) return tl::unexpected(sig.error());
  // Must come before the comparison below, since the comment is unproven text until its signature
  // has been checked.
  if (auto ok = verify(key, *sig, data); !ok) return ok;
  // Without this, any genuinely signed package (an old one, say) could be
  // served under a higher version. The comment itself is not repeated: it is
  // the sender's text.
  if (sig->trusted_comment != trusted_comment)
    return fail("the update signature's trusted comment is not \"" + std::string(trusted_comment) + "\"");
  return {};
}

}  // namespace norla::shell::updater
