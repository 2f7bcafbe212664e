// The page packed into this build: whatever the page build emitted, the table must follow
// the packing rules.
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "config/asset_table.h"

namespace vexmar::config {
namespace {

// Builds a script's hash source as a Content-Security-Policy writes it: the SHA-256 digest in
// padded standard Base64, with the single quotes included.
std::string csp_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the closing zero: 44 characters for 32 bytes, plus one. The array can
  // therefore be read as a C string below.
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(text) + "'";
}

TEST(EmbeddedPage, HoldsTheDocumentAndKeysInOrder) {
  PageFiles page = embedded_page_files();
  ASSERT_NE(page.assets.find("/index.html"), nullptr) << "the page was not built before the program";
  auto entries = page.assets.entries();
  // The strict comparison refuses duplicate keys as well as wrong order.
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].key, entries[i].key);
  for (const AssetEntry& entry : entries) EXPECT_TRUE(entry.key.starts_with("/")) << entry.key;
  EXPECT_TRUE(page.page_script_hashes.empty());
}

TEST(EmbeddedPage, EveryEntryDecompressesAndEqualContentsShareOneStream) {
  PageFiles page = embedded_page_files();
  std::map<std::string, const unsigned char*> stream_of_content;
  for (const AssetEntry& entry : page.assets.entries()) {
    auto bytes = decompress_asset(entry);
    ASSERT_TRUE(bytes.ok()) << entry.key;
    EXPECT_EQ(bytes->size(), entry.file_size);
    // The map keeps the first stream seen for a content. When a later entry has the same bytes,
    // nothing is added and the earlier pointer comes back for the comparison.
    auto [it, added] = stream_of_content.emplace(*bytes, entry.stream);
    EXPECT_EQ(it->second, entry.stream) << entry.key << " has a stream of its own for repeated content";
  }
}

TEST(EmbeddedPage, ScriptHashesFollowTheScriptsInKeyOrder) {
  // The call returns 0 the first time, 1 when the library is already initialised and -1 on
  // failure, so both non-negative results pass.
  ASSERT_EQ(sodium_init() >= 0, true);
  PageFiles page = embedded_page_files();
  std::vector<std::string> expected;
  for (const AssetEntry& entry : page.assets.entries()) {
    if (entry.key.ends_with(".js")) expected.push_back(csp_hash(decompress_asset(entry).value()));
  }
  ASSERT_EQ(page.script_hashes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(page.script_hashes[i], expected[i]);
    // The opening quote and "sha256-" take 8 characters, the Base64 text 44 and the closing quote
    // 1, which makes 53.
    EXPECT_EQ(page.script_hashes[i].size(), 53u);
  }
}

}  // namespace
}  // namespace vexmar::config
