// minisign public keys and signatures, checked with libsodium.
//
// A public key file is two lines: "untrusted comment: ..." and the base64 of
// "Ed" + 8-byte key id + 32-byte Ed25519 key. A signature file is four
// (minisign ignores whatever follows them, and so do we):
// "untrusted comment: ...", the base64 of the algorithm ("ED": Ed25519 over
// the BLAKE2b-512 hash of the file) + key id + 64-byte signature,
// "trusted comment: <text>", and the base64 of the global signature
// (Ed25519 over the signature bytes followed by the text).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"

namespace norla::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<char, 2> algorithm{};
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign writes it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

Result<PublicKey> parse_public_key_file(std::string_view file_text);
// The updater's key setting: the public key file, base64-encoded.
Result<PublicKey> parse_public_key_setting(std::string_view setting);

Result<Signature> parse_signature_file(std::string_view file_text);

// Only the prehashed form is accepted; the data is the whole package.
Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

// The manifest's "signature" member: the signature file, base64-encoded.
// Its verified trusted comment must be exactly `trusted_comment`.
Status verify_package(const PublicKey& key, std::string_view signature_base64, std::span<const std::uint8_t> data,
                      std::string_view trusted_comment);

}  // namespace norla::shell::updater
