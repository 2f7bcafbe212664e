/*
 * Checks the settings the application is assembled with: identity, its single window, package
 * details, window icon and updater. The context tests read one shared context built from empty
 * page files, so they don't depend on a packed page. The version parser ties two of the parts
 * together: the configured version text is parsed and must equal the version the package reports.
 * The parser's accepted and refused forms are then tested separately.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "support/temp_dir.h"

namespace vexmar::config {
namespace {

// The context is built on the first call and kept until the process ends, so the references the
// tests take into it stay valid.
const AppContext& context() {
  static const AppContext built = build_context(PageFiles{});
  return built;
}

TEST(AppContext, Identity) {
  const AppConfig& config = context().config;
  EXPECT_EQ(config.product_name, "Vexmar");
  EXPECT_EQ(config.identifier, "com.vexmar.app");
  EXPECT_EQ(config.frontend_dist, "../out");
  EXPECT_EQ(config.dev_url, "http://localhost:3000/");
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
}

TEST(AppContext, TheOneWindow) {
  // This has to stop the test on failure, because the next line indexes the list.
  ASSERT_EQ(context().config.windows.size(), 1u);
  const WindowSettings& window = context().config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Vexmar");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 600);
  EXPECT_EQ(window.min_width, 200);
  EXPECT_EQ(window.min_height, 100);
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_TRUE(window.transparent);
  EXPECT_TRUE(window.drag_drop_enabled);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_FALSE(window.fullscreen || window.maximized || window.center);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  EXPECT_FALSE(window.use_https_scheme);
}

TEST(AppContext, PackageDescription) {
  const PackageDescription& package = context().package;
  EXPECT_EQ(package.package_name, "Vexmar");
  // The version lives in the build alone; the package reports the same release, plainly.
  auto version = parse_semantic_version(context().config.version);
  ASSERT_TRUE(version) << '"' << context().config.version << '"';
  EXPECT_EQ(package.package_version, *version);
  EXPECT_TRUE(version->pre_release.empty() && version->build.empty()) << context().config.version;
  EXPECT_EQ(package.authors, "Quorrin LLC");
  EXPECT_EQ(package.description, "Vexmar \xE2\x80\x94 Excel/CSV/TSV file merger");
  EXPECT_EQ(package.short_name, "vexmar");
}

TEST(AppContext, WindowIconIsTheSixteenPixelPicture) {
  // The pointer is compared by address, so an equal copy of the icon would fail.
  const WindowIcon* icon = context().default_window_icon;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, &window_icon());
  // Every pixel of the application icon's 16-pixel picture, none cut off or padded.
  std::string picture = test_support::read_file(VEXMAR_ICON_RGBA);
  // Four bytes per pixel make 16 * 16 * 4 = 1024 bytes. The size is settled first because the next
  // check reads that many bytes from the icon.
  ASSERT_EQ(picture.size(), std::size_t{WindowIcon::width * WindowIcon::height * 4});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon->rgba), picture.size()), picture);
  int opaque = 0;
  // Alpha is the last of a pixel's four bytes, so pixel 2 is judged by byte 2 * 4 + 3 = 11. Each
  // fully opaque pixel adds one.
  for (int pixel = 0; pixel < 256; ++pixel) opaque += icon->rgba[pixel * 4 + 3] == 255;
  EXPECT_GT(opaque, 100);  // a picture, not an empty square
  EXPECT_EQ(context().app_icon, nullptr);
}

TEST(AppContext, UpdaterSettingsFromTheBuild) {
  const UpdaterSettings& updater = context().config.updater;
  ASSERT_EQ(updater.endpoints.size(), 2u);
  for (const std::string& endpoint : updater.endpoints) {
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/vexmar/latest.json")) << endpoint;
    EXPECT_EQ(endpoint.find("{{"), std::string::npos) << endpoint;
  }
  // The key decodes to a minisign public-key file: a comment line and a key line.
  std::string file(updater.pubkey.size(), '\0');
  // Base64 turns every four characters into at most three bytes, so a buffer as long as the text
  // is large enough. The real length arrives here and trims the buffer afterwards.
  std::size_t size = 0;
  // Without an ignore list or an end pointer, a stray character makes the decoding fail instead of
  // ending it early.
  ASSERT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), updater.pubkey.data(),
                        updater.pubkey.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  file.resize(size);
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  EXPECT_TRUE(file.substr(newline + 1).starts_with("RWQ"));
  EXPECT_TRUE(file.ends_with("\n"));
}

TEST(SemanticVersion, Parsing) {
  auto full = parse_semantic_version("1.20.3-beta.1+build5");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->major, 1u);
  EXPECT_EQ(full->minor, 20u);
  EXPECT_EQ(full->patch, 3u);
  EXPECT_EQ(full->pre_release, "beta.1");
  EXPECT_EQ(full->build, "build5");
  // The refused forms are missing parts, a letter for a number, a leading zero, an empty part, a
  // fourth part and a sign.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1..3", "1.2.3.4", "-1.2.3"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace vexmar::config
