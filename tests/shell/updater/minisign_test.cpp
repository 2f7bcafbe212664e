/*
 * Signs small texts with fresh keys, passes them through the parsers and the verifier, and checks
 * that each is accepted or refused with one exact message. The helpers write plain signature
 * files, which are encoded as base64 before parsing, while key settings come encoded already.
 * Tables of cases cover mismatched data, keys and comments first, then malformed texts that must
 * fail in the parsers. The last test takes its files from the minisign tool, so an error in the
 * format shared by the helpers and the verifier would show there.
 */
#include "shell/updater/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

namespace vexmar::updater {
namespace {

using testing::make_key_pair;
using testing::public_key_setting;
using testing::signature_file;
using testing::to_base64;

// The span points into the text without copying it, so the text must outlive its use.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Verifies `data` against a signature file's text and a key setting.
Status verify(std::string_view data, const std::string& signature_text, const std::string& key_setting) {
  // The key is parsed first, so with a bad key and a bad signature the error is the key's. The
  // signature text arrives plain and is encoded here; the key setting must be encoded by the
  // caller.
  auto key = parse_minisign_public_key(key_setting);
  if (!key) return key.failure();
  auto signature = parse_minisign_signature(to_base64(signature_text));
  if (!signature) return signature.failure();
  return verify_minisign(bytes_of(data), *signature, *key);
}

TEST(Minisign, AcceptsPrehashedAndLegacySignatures) {
  auto keys = make_key_pair();
  // The prehashed form signs a 64-byte digest and is marked "ED"; the legacy form signs the data
  // itself and is marked "Ed".
  for (bool prehashed : {true, false}) {
    auto status =
        verify("new program", signature_file(keys, "new program", prehashed), public_key_setting(keys));
    EXPECT_TRUE(status) << (prehashed ? "ED: " : "Ed: ") << status.error();
  }
}

TEST(Minisign, RefusesWhatDoesNotMatch) {
  auto keys = make_key_pair();
  auto other = make_key_pair();
  auto impostor = make_key_pair();
  impostor.key_id = keys.key_id;  // same id, different key: only the signature check catches it
  std::string good = signature_file(keys, "program");

  std::string forged_comment = good;
  // This relies on the default trusted comment containing "timestamp:1", which is 11 characters
  // long. The signature over the data stays valid, so only the signature over the comment can
  // reveal the change.
  forged_comment.replace(forged_comment.find("timestamp:1"), 11, "timestamp:2");

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string key;
    const char* error;
  };
  // The id separates two kinds of wrong key. A key with another id is reported as another key,
  // while one with the same id gets as far as the signature check and fails there. In the legacy
  // case the key and the comment are right, and only the signed data differs.
  const Case cases[] = {
      {"tampered data", "program!", good, public_key_setting(keys),
       "The update's signature does not match the downloaded file"},
      {"truncated data", "progr", good, public_key_setting(keys),
       "The update's signature does not match the downloaded file"},
      {"other key", "program", good, public_key_setting(other),
       "The update was signed with another key than the trusted one"},
      {"impostor key with the same id", "program", good, public_key_setting(impostor),
       "The update's signature does not match the downloaded file"},
      {"forged trusted comment", "program", forged_comment, public_key_setting(keys),
       "The update signature's trusted comment is not authentic"},
      {"legacy signature of other data", "program", signature_file(keys, "other", false),
       public_key_setting(keys), "The update's signature does not match the downloaded file"},
  };
  for (const auto& c : cases) {
    auto status = verify(c.data, c.signature, c.key);
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
  }
}

// The comment can be trusted before the data it was signed with is at hand.
TEST(Minisign, VerifiesTheTrustedCommentAlone) {
  auto keys = make_key_pair();
  auto other = make_key_pair();
  std::string good = signature_file(keys, "program", true, "vexmar 0.2.0 linux-x86_64");
  std::string forged = good;
  // Both versions have 5 characters, so the rest of the file keeps its place. The first match is
  // in the trusted comment, since base64 text has no dots.
  forged.replace(forged.find("0.2.0"), 5, "0.9.0");
  struct Case {
    const char* name;
    std::string signature;
    std::string key;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"authentic", good, public_key_setting(keys), nullptr},
      {"forged comment", forged, public_key_setting(keys),
       "The update signature's trusted comment is not authentic"},
      {"other key", good, public_key_setting(other),
       "The update was signed with another key than the trusted one"},
  };
  for (const auto& c : cases) {
    auto key = parse_minisign_public_key(c.key);
    auto signature = parse_minisign_signature(to_base64(c.signature));
    // Parsing checks only the form, so the forged comment and the foreign key must get through
    // here and be refused by the next call.
    ASSERT_TRUE(key && signature) << c.name;
    // No data is needed, because the global signature covers only the file's first signature and
    // the comment text.
    Status status = verify_trusted_comment(*signature, *key);
    EXPECT_EQ(status.ok(), c.error == nullptr) << c.name;
    if (c.error) {
      EXPECT_EQ(status.error(), c.error) << c.name;
    }
  }
}

// The signature file's text with line `line_idx` replaced.
std::string with_line(const std::string& file, std::size_t line_idx, const std::string& replacement) {
  // Lines count from 0: untrusted comment, signature, trusted comment, global signature. The line
  // must exist and end with a newline, which is kept after the replacement. For "a\nb\nc\n" and
  // index 1, start is 2 and end is 3, so only "b" is replaced.
  std::size_t start = 0;
  for (std::size_t idx = 0; idx < line_idx; ++idx) start = file.find('\n', start) + 1;
  std::size_t end = file.find('\n', start);
  return file.substr(0, start) + replacement + file.substr(end);
}

TEST(Minisign, RefusesMalformedTexts) {
  auto keys = make_key_pair();
  std::string good = signature_file(keys, "x");
  // Cuts out the text between the first newline and the one before "trusted". With these at 10 and
  // 50, it takes 39 characters from position 11, leaving out both newlines.
  auto signature_line =
      decode_base64(good.substr(good.find('\n') + 1, good.find("\ntrusted") - good.find('\n') - 1));
  ASSERT_TRUE(signature_line);
  // Only the two algorithm letters change. The line keeps its 74 bytes, so it passes as well
  // formed and is refused for the algorithm alone.
  std::string other_algorithm = "EX" + signature_line->substr(2);

  struct SignatureCase {
    std::string base64;
    const char* error;
  };
  // "AAAA" is valid base64 for 3 bytes, so those cases fail on the length of the decoded value and
  // not on the encoding.
  const SignatureCase signatures[] = {
      {"not base64!", "Invalid update signature: the signature is not base64 text"},
      {to_base64("untrusted comment: x\n"), "Invalid update signature: the signature file is incomplete"},
      {to_base64(with_line(good, 1, "AAAA")), "Invalid update signature: the signature line is malformed"},
      {to_base64(with_line(good, 1, to_base64(other_algorithm))),
       "Invalid update signature: the signature algorithm is unknown"},
      {to_base64(with_line(good, 2, "comment: t")),
       "Invalid update signature: the trusted comment is missing"},
      {to_base64(with_line(good, 3, "AAAA")), "Invalid update signature: the global signature is malformed"},
  };
  for (const auto& c : signatures) {
    auto parsed = parse_minisign_signature(c.base64);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
  struct KeyCase {
    std::string base64;
    const char* error;
  };
  // "Xd" with 40 bytes gives 42, the length of a real key line, so that case reaches the check of
  // the letters. "Ed123" has the right letters but only 5 bytes.
  const KeyCase key_cases[] = {
      {"%%%", "Invalid update public key: the key is not base64 text"},
      {to_base64("untrusted comment: only a comment"),
       "Invalid update public key: the key file has no key line"},
      {to_base64("c\n" + to_base64("Ed123") + "\n"), "Invalid update public key: the key line is malformed"},
      {to_base64("c\n" + to_base64(std::string("Xd") + std::string(40, 'k')) + "\n"),
       "Invalid update public key: the key is not an Ed25519 key"},
  };
  for (const auto& c : key_cases) {
    auto parsed = parse_minisign_public_key(c.base64);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// The files the minisign tool itself writes verify too, in both signature forms.
TEST(Minisign, AcceptsFilesOfTheMinisignTool) {
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  testing::TempDir dir;
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  testing::write_file(dir.path() / "artifact", std::string(100000, 'a') + "end");
  // The -W option makes a key without a password, so neither this command nor the signing below
  // waits for input.
  std::string make_keys = "minisign -G -W -p " + at("key.pub") + " -s " + at("key.sec") + " >/dev/null";
  ASSERT_EQ(std::system(make_keys.c_str()), 0);
  std::string key_setting = to_base64(testing::read_file(at("key.pub")));
  // With -l the tool writes the legacy form; the empty string leaves it at its default.
  for (const char* legacy : {"", " -l"}) {
    // Both rounds write to the same signature path, so each must verify before the next one signs.
    std::string sign = "minisign -S" + std::string(legacy) + " -s " + at("key.sec") + " -m " +
                       at("artifact") + " -x " + at("artifact.minisig") + " -t 'file:artifact' >/dev/null";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    auto status =
        verify(testing::read_file(at("artifact")), testing::read_file(at("artifact.minisig")), key_setting);
    EXPECT_TRUE(status) << legacy << ": " << status.error();
    // One added byte must be enough to fail, which shows that the success above depended on the
    // data.
    auto tampered = verify(testing::read_file(at("artifact")) + "x",
                           testing::read_file(at("artifact.minisig")), key_setting);
    EXPECT_FALSE(tampered) << legacy;
  }
}

}  // namespace
}  // namespace vexmar::updater
