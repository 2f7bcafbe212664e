/*
 * Checks the way from a requested path to the bytes of a page file. A path is resolved to a table
 * entry, through fallbacks where no key matches exactly, and the entry's Brotli stream is then
 * decompressed. The fixture builds a small table from streams it compresses itself and keeps in
 * memory while the entries point into them. Percent decoding and content types are also tested
 * directly, without a table.
 */
#include "config/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::config {
namespace {

std::string compress(const std::string& bytes) {
  // The library's bound for this input size leaves room for the largest stream. The size variable
  // goes in as that room and comes back as the length written, to which the string is then cut.
  std::string stream(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = stream.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<uint8_t*>(stream.data()));
  stream.resize(size);
  return stream;
}

// A small page folder: the document, a not-found page sharing its stream with "/404.html", a
// folder with its own index, an icon, a name with a space and one with a non-ASCII letter.
class AssetLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/404.html", "not found"},        {"/_not-found.html", "not found"},    {"/docs/index.html", "docs"},
        {"/favicon.ico", "icon"},          {"/index.html", "<html>home</html>"}, {"/my file.txt", "spaced"},
        {"/\xEF\xBF\xBD.txt", "replaced"}, {"/caf\xC3\xA9.txt", "accented"},
    };
    for (const auto& [key, bytes] : files) {
      streams_.push_back(compress(bytes));
      keys_.push_back(key);
      sizes_.push_back(bytes.size());
    }
    // Entries are made only after all the streams are stored. Adding to the vector can move its
    // strings, and the pointers taken from them would then dangle.
    for (std::size_t i = 0; i < files.size(); ++i) {
      entries_.push_back({keys_[i], reinterpret_cast<const unsigned char*>(streams_[i].data()),
                          streams_[i].size(), sizes_[i]});
    }
    // The list above is not in key order: "/caf\xC3\xA9.txt" comes last there but sorts right
    // after "/_not-found.html". The embedded page's table is held to the same ascending order.
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    table_ = AssetTable(entries_);
  }

  std::string served(std::string_view path) {
    const AssetEntry* entry = resolve_asset(table_, path);
    if (!entry) return "<none>";
    auto bytes = decompress_asset(*entry);
    return bytes ? std::string(entry->key) + " = " + *bytes : bytes.error();
  }

  // The entries hold raw pointers into these strings, so the strings must not change once the
  // entries exist.
  std::vector<std::string> streams_, keys_;
  std::vector<std::size_t> sizes_;
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

// "/docs" is no key, and neither is "/docs.html", so it ends at "/docs/index.html".
// "/no/such/page" fails in all of these forms and gets the document. "%FF" decodes to a byte that
// is not UTF-8 and becomes U+FFFD, whose three bytes are part of a key in the fixture.
TEST_F(AssetLookup, RequestsAndTheirFallbacks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // valid: exact keys
      {"/index.html", "/index.html = <html>home</html>"},
      {"/favicon.ico", "/favicon.ico = icon"},
      {"/docs/index.html", "/docs/index.html = docs"},
      {"/favicon.ico?v=2", "/favicon.ico = icon"},
      {"/index.html#top", "/index.html = <html>home</html>"},
      // edge: the document for the root and an empty path
      {"/", "/index.html = <html>home</html>"},
      {"", "/index.html = <html>home</html>"},
      // edge: ".html" and "/index.html" appended
      {"/_not-found", "/_not-found.html = not found"},
      {"/docs", "/docs/index.html = docs"},
      {"/docs/", "/docs/index.html = docs"},
      // edge: percent escapes decoded, invalid UTF-8 replaced
      {"/my%20file.txt", "/my file.txt = spaced"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt = accented"},
      {"/%FF.txt", "/\xEF\xBF\xBD.txt = replaced"},
      // invalid: keys are case-sensitive, unknown paths end at the document
      {"/Index.html", "/index.html = <html>home</html>"},
      {"/no/such/page", "/index.html = <html>home</html>"},
      {"/favicon.ICO", "/index.html = <html>home</html>"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(served(path), expected) << "path " << path;
}

TEST_F(AssetLookup, PairsWithEqualBytesServeTheSameContent) {
  // The fixture compresses every file separately, so the decompressed bytes are compared here and
  // not the stream pointers.
  EXPECT_EQ(decompress_asset(*table_.find("/404.html")).value(),
            decompress_asset(*table_.find("/_not-found.html")).value());
}

TEST(AssetTable, WithoutADocumentAnUnknownPathFindsNothing) {
  AssetTable empty;
  // The last fallback is itself a lookup that can fail, so callers have to check for null before
  // using the entry.
  EXPECT_EQ(resolve_asset(empty, "/"), nullptr);
}

TEST(AssetTable, DamagedStreamIsAnError) {
  static const unsigned char garbage[] = {0xff, 0x00, 0x12, 0x34};
  AssetEntry entry{"/app.js", garbage, sizeof garbage, 10};
  auto bytes = decompress_asset(entry);
  ASSERT_FALSE(bytes.ok());
  // The message names the entry's key, which tells the reader which file failed.
  EXPECT_EQ(bytes.error(), "Damaged page file /app.js");
}

TEST(PercentDecode, Cases) {
  // A percent sign without two hex digits after it stays as it is. UTF-8 is judged on the decoded
  // bytes together: E2 82 AC form one character, a lone C3 becomes one replacement character, and
  // the three bytes of the surrogate become one each.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"a%2Fb", "a/b"},
      {"%41%62", "Ab"},
      {"100%", "100%"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is not UTF-8
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(percent_decode_lossy(text), expected) << text;
}

TEST(ContentType, ByKindOfFile) {
  // Only a dot in the last path segment counts, so "/folder.d/file" gets the general binary type.
  // Unlike asset keys, endings match in either case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/inter-latin-400-normal.woff2", "font/woff2"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/logo.svg", "image/svg+xml"},
      {"/index.txt", "text/plain"},
      {"/manifest.json", "application/json"},
      {"/IMAGE.PNG", "image/png"},
      {"/no-extension", "application/octet-stream"},
      {"/folder.d/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace vexmar::config
