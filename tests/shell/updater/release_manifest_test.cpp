/*
 * Parses update manifests given as JSON text and checks the fields read, or the exact message of
 * the refusal. Each call names a platform, and only that platform's entry is read from the
 * document. A manifest without such an entry is still valid and has an empty platform, so callers
 * must test for it before use. The last test sets the limit on nesting, for which deep documents
 * are generated.
 */
#include "shell/updater/release_manifest.h"

#include <gtest/gtest.h>

#include "support/deep_json.h"

namespace vexmar::updater {
namespace {

TEST(ReleaseManifest, ReadsThisPlatformsEntry) {
  // The two entries differ in both fields, so picking the wrong one would show. The signature must
  // come back as its base64 text, since the parser does not decode it.
  auto manifest = parse_release_manifest(R"({
    "version": "0.2.0", "notes": "Faster merges", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://example.test/a.msi", "signature": "w"},
      "linux-x86_64": {"url": "https://example.test/vexmar", "signature": "c2ln"}
    }})",
                                         "linux-x86_64");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version_text, "0.2.0");
  EXPECT_EQ(manifest->version.minor, 2u);
  EXPECT_EQ(manifest->notes, "Faster merges");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  ASSERT_TRUE(manifest->platform);
  EXPECT_EQ(manifest->platform->url, "https://example.test/vexmar");
  EXPECT_EQ(manifest->platform->signature, "c2ln");
}

TEST(ReleaseManifest, OptionalFieldsAndOtherPlatforms) {
  // Null notes read as empty text, and a missing date stays unset. The other platform's entry has
  // a numeric url and no signature, which would be refused for linux-x86_64, but it is not
  // examined.
  auto manifest = parse_release_manifest(
      R"({"version": "0.1.4", "notes": null, "platforms": {"darwin-aarch64": {"url": 1}}})", "linux-x86_64");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->notes, "");
  EXPECT_FALSE(manifest->pub_date);
  EXPECT_FALSE(manifest->platform);
}

TEST(ReleaseManifest, RefusesMalformedDocuments) {
  struct Case {
    const char* json;
    const char* error;
  };
  // A version that is absent and one that is a number share a message, while text that is no
  // version passes on the version parser's own error. An entry for the requested platform must
  // have both fields: one with only `url` is refused, not treated as absent.
  const Case cases[] = {
      {"<html>", "Invalid update manifest: not JSON"},
      {"[1]", "Invalid update manifest: not a JSON object"},
      {R"({"platforms": {}})", "Invalid update manifest: `version` is missing"},
      {R"({"version": 2, "platforms": {}})", "Invalid update manifest: `version` is missing"},
      {R"({"version": "two", "platforms": {}})", "Invalid update manifest: Invalid version: two"},
      {R"({"version": "0.2.0"})", "Invalid update manifest: `platforms` is missing"},
      {R"({"version": "0.2.0", "notes": 5, "platforms": {}})",
       "Invalid update manifest: `notes` is not text"},
      {R"({"version": "0.2.0", "pub_date": 5, "platforms": {}})",
       "Invalid update manifest: `pub_date` is not text"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": "x"}})",
       "Invalid update manifest: the platform entry is not an object"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://a"}}})",
       "Invalid update manifest: the platform entry lacks `url` or `signature`"},
  };
  for (const auto& c : cases) {
    auto manifest = parse_release_manifest(c.json, "linux-x86_64");
    ASSERT_FALSE(manifest) << c.json;
    EXPECT_EQ(manifest.error(), c.error) << c.json;
  }
}

TEST(ReleaseManifest, RefusesDocumentsNestedTooDeep) {
  // Also a member the updater never reads: the document is refused before anything walks it.
  for (std::size_t levels : {128u, 60000u}) {
    std::string text =
        R"({"version": "0.2.0", "platforms": {}, "extra": )" + test_support::nested_arrays(levels) + "}";
    auto manifest = parse_release_manifest(text, "linux-x86_64");
    ASSERT_FALSE(manifest) << levels;
    EXPECT_EQ(manifest.error(), "Invalid update manifest: nested deeper than 128 levels");
  }
  auto at_limit = parse_release_manifest(
      R"({"version": "0.2.0", "platforms": {}, "extra": )" + test_support::nested_arrays(127) + "}",
      "linux-x86_64");
  EXPECT_TRUE(at_limit) << at_limit.error();
}

}  // namespace
}  // namespace vexmar::updater
