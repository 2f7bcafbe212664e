// Minisign public keys and signatures, and Ed25519 verification of a file against them.
// Both texts arrive as base64 of the whole minisign file, as update manifests carry them.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::updater {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  // "ED" signs the BLAKE2b-512 hash of the file, legacy "Ed" the file itself.
  bool prehashed = true;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Fails with "Invalid update public key: {why}".
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// Fails with "Invalid update signature: {why}".
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

// Checks the key id, the signature of the data and the global signature over the signature
// and its trusted comment; any mismatch fails, naming which check refused.
Status verify_minisign(std::span<const unsigned char> data, const MinisignSignature& signature,
                       const MinisignPublicKey& public_key);

// Checks the key id and the global signature only: the trusted comment is authentic, whatever
// data the signature is for. Lets the comment be read before the data is fetched.
Status verify_trusted_comment(const MinisignSignature& signature, const MinisignPublicKey& public_key);

// Decodes standard base64, ignoring line breaks and blanks; nothing on malformed input.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vexmar::updater
