/*
 * Unwraps base64-encoded minisign files into fixed-size structs and checks Ed25519 signatures with
 * libsodium. Both parsers decode twice, first the whole file and then the base64 on its single
 * lines, and check each decoded size before copying from fixed offsets. Verification of data ends
 * in the trusted comment check, which can also run alone. Each function that needs libsodium
 * initialises it first, so callers have no set-up to do.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

// Two algorithm bytes, eight key id bytes, then the key: 42 bytes in all, or 74 with a signature
// instead. This is why fields are copied from offsets 2 and 10.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// The views point into `text`, which must outlive them. Blank lines are kept so that positions
// stay fixed, but a final newline adds no line: "a\n\nb\n" gives three.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Does no bounds check: the caller must have made sure that `bytes` holds at least offset + N
// bytes.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, const std::string& bytes, std::size_t offset) {
  std::memcpy(out.data(), bytes.data() + offset, N);
}

// sodium_init returns 1 when the library is already initialised, so repeated calls succeed too.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!ensure_sodium()) return sodium_unavailable();
  // Room for the longest possible result: 5 characters get 5 / 4 * 3 + 3 = 6 bytes, and the resize
  // below cuts what was not filled.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_base642bin can report success after stopping at a foreign
  // character, so the stopping point must also be the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return not_base64();
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto file = decode_base64(base64_file);
  if (!file) return key_not_base64();
  // The comment line's length varies; the key is always on the second line.
  auto lines = lines_of(*file);
  if (lines.size() < 2) return key_line_missing();
  auto key_line = decode_base64(lines[1]);
  if (!key_line || key_line->size() != kKeyLineBytes) return key_line_malformed();
  if (key_line->compare(0, 2, "Ed") != 0) return key_not_ed25519();
  MinisignPublicKey key;
  copy_into(key.key_id, *key_line, 2);
  copy_into(key.key, *key_line, 10);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  auto file = decode_base64(base64_file);
  if (!file) return signature_not_base64();
  auto lines = lines_of(*file);
  if (lines.size() < 4) return signature_incomplete();
  auto signature_line = decode_base64(lines[1]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes) {
    return signature_line_malformed();
  }
  MinisignSignature signature;
  std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm == "Ed") {
    signature.prehashed = false;
  } else {
    return signature_algorithm_unknown();
  }
  copy_into(signature.key_id, *signature_line, 2);
  copy_into(signature.signature, *signature_line, 10);
  if (!lines[2].starts_with(kTrustedCommentPrefix)) return trusted_comment_missing();
  signature.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size()) {
    return global_signature_malformed();
  }
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

Status verify_minisign(std::span<const unsigned char> data, const MinisignSignature& signature,
                       const MinisignPublicKey& public_key) {
  if (!ensure_sodium()) return sodium_unavailable();
  if (signature.key_id != public_key.key_id) return signature_key_mismatch();

  // Declared outside the branch because `message` may still view it when the signature is checked.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::span<const unsigned char> message = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  public_key.key.data()) != 0) {
    return signature_mismatch();
  }
  return verify_trusted_comment(signature, public_key);
}

Status verify_trusted_comment(const MinisignSignature& signature, const MinisignPublicKey& public_key) {
  if (!ensure_sodium()) return sodium_unavailable();
  if (signature.key_id != public_key.key_id) return signature_key_mismatch();
  // The signed message is the 64 signature bytes followed by the comment without its prefix, which
  // ties the comment to this one signature. A 25-byte comment makes 89 bytes.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), public_key.key.data()) != 0) {
    return trusted_comment_mismatch();
  }
  return ok_status();
}

}  // namespace vexmar::updater
