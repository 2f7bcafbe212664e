#include "shell/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/deep_json.h"
#include "support/temp_dir.h"

namespace vexmar::shell {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    test_support::write_file(folder_ / name, text);
  }
  std::string read(const std::string& name) { return test_support::read_file(folder_ / name); }
  std::vector<std::string> folder_listing() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder_)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempDir temp_;
  // The settings folder does not exist until a test writes into it or a store saves.
  fs::path folder_ = temp_.path() / "settings";
};

TEST_F(SettingsStoreTest, MissingFileStartsEmptyAndSaveWritesTheObject) {
  SettingsStores stores(folder_);
  auto id = stores.load("vexmar-settings.json", nlohmann::json::object(), false);
  ASSERT_TRUE(id.ok()) << id.error();
  SettingsStore* store = stores.find(*id);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->get("darkMode"));
  ASSERT_TRUE(store->set("darkMode", true).ok());
  EXPECT_FALSE(fs::exists(folder_ / "vexmar-settings.json")) << "set alone must not write";
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")), (nlohmann::json{{"darkMode", true}}));
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vexmar-settings.json"})
      << "no temporary file is left";
}

TEST_F(SettingsStoreTest, EveryLoadOfANameSharesOneStore) {
  SettingsStores stores(folder_);
  auto first = stores.load("vexmar-settings.json", {}, false);
  stores.find(*first)->set("presets", nlohmann::json::array({"a"})).value();
  write("vexmar-settings.json", R"({"presets": ["changed on disk"]})");
  auto second = stores.load("vexmar-settings.json", {}, false);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(stores.find(*second)->get("presets"), nlohmann::json::array({"a"}));
  auto other = stores.load("other.json", {}, false);
  EXPECT_NE(*other, *first);
}

TEST_F(SettingsStoreTest, ExistingFileIsReadAndDefaultsFillOnlyMissingKeys) {
  write("vexmar-settings.json", R"({"darkMode": true, "presets": []})");
  SettingsStores stores(folder_);
  auto id = stores.load("vexmar-settings.json", {{"darkMode", false}, {"extra", 1}}, false);
  ASSERT_TRUE(id.ok());
  SettingsStore* store = stores.find(*id);
  EXPECT_EQ(store->get("darkMode"), true);
  EXPECT_EQ(store->get("extra"), 1);
  EXPECT_TRUE(store->has("presets"));
  EXPECT_FALSE(store->has("missing"));
}

TEST_F(SettingsStoreTest, SaveReplacesTheWholeFile) {
  write("vexmar-settings.json", R"({"darkMode": false, "presets": [1, 2, 3]})");
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  store->set("darkMode", true).value();
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")),
            (nlohmann::json{{"darkMode", true}, {"presets", {1, 2, 3}}}));
}

// A settings file kept elsewhere behind a link (as dotfile managers do) stays linked, and one
// the user made private stays private.
TEST_F(SettingsStoreTest, SaveWritesThroughALinkAndKeepsTheFilesMode) {
  test_support::write_file(temp_.path() / "dotfiles" / "settings.json", R"({"darkMode": false})");
  fs::create_directories(folder_);
  fs::create_symlink(temp_.path() / "dotfiles" / "settings.json", folder_ / "vexmar-settings.json");
  fs::permissions(temp_.path() / "dotfiles" / "settings.json",
                  fs::perms::owner_read | fs::perms::owner_write);
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  ASSERT_TRUE(store->set("darkMode", true).ok());
  ASSERT_TRUE(store->save().ok());
  EXPECT_TRUE(fs::is_symlink(folder_ / "vexmar-settings.json"));
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file(temp_.path() / "dotfiles" / "settings.json")),
            (nlohmann::json{{"darkMode", true}}));
  EXPECT_EQ(fs::status(temp_.path() / "dotfiles" / "settings.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vexmar-settings.json"});
}

TEST_F(SettingsStoreTest, AutoSaveWritesOnEverySet) {
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("auto.json", {}, true).value());
  ASSERT_TRUE(store->set("k", "v").ok());
  EXPECT_EQ(nlohmann::json::parse(read("auto.json")), (nlohmann::json{{"k", "v"}}));
}

TEST_F(SettingsStoreTest, CorruptFilesAreRefusedAndLeftAsTheyAre) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"darkMode\": tru", "it does not parse as JSON"},
      {"", "it does not parse as JSON"},
      {"[1, 2]", "its top level is not an object"},
      {"\"text\"", "its top level is not an object"},
      // 120 KB that once crashed the window at every start: writing it back recursed per level.
      {test_support::object_with_nested_member("presets", 60000), "it is nested deeper than 128 levels"},
      {test_support::object_with_nested_member("presets", 128), "it is nested deeper than 128 levels"},
  };
  for (const auto& [text, cause] : cases) {
    write("vexmar-settings.json", text);
    SettingsStores stores(folder_);
    auto id = stores.load("vexmar-settings.json", {}, false);
    ASSERT_FALSE(id.ok()) << text.substr(0, 80);
    EXPECT_EQ(id.error(), invalid_settings_text(folder_ / "vexmar-settings.json", cause));
    EXPECT_EQ(read("vexmar-settings.json"), text);
    // A later load still refuses: no empty store was made that could save over the file.
    EXPECT_FALSE(stores.load("vexmar-settings.json", {}, false).ok());
  }
}

TEST_F(SettingsStoreTest, AFileAtTheDepthLimitLoadsAndSaves) {
  const std::string text = test_support::object_with_nested_member("presets", 127);
  write("vexmar-settings.json", text);
  SettingsStores stores(folder_);
  auto id = stores.load("vexmar-settings.json", {}, false);
  ASSERT_TRUE(id.ok()) << id.error();
  ASSERT_TRUE(stores.find(*id)->save().ok());
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")), nlohmann::json::parse(text));
}

TEST_F(SettingsStoreTest, NamesMustBePlainFileNames) {
  SettingsStores stores(folder_);
  for (const char* name : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd"}) {
    auto id = stores.load(name, {}, false);
    ASSERT_FALSE(id.ok()) << name;
    EXPECT_EQ(id.error(), invalid_store_name_text(name));
  }
}

TEST_F(SettingsStoreTest, UnreadableAndUnwritableFilesAreErrors) {
  // A folder where the file should be cannot be read.
  fs::create_directories(folder_ / "vexmar-settings.json");
  SettingsStores stores(folder_);
  auto id = stores.load("vexmar-settings.json", {}, false);
  ASSERT_FALSE(id.ok());
  EXPECT_TRUE(id.error().starts_with("Could not read settings file ")) << id.error();

  // A file where the folder should be cannot be written under.
  write("blocker", "x");
  SettingsStores blocked(folder_ / "blocker");
  auto under_file = blocked.load("vexmar-settings.json", {}, false);
  ASSERT_FALSE(under_file.ok());
  EXPECT_TRUE(under_file.error().starts_with("Could not read settings file ")) << under_file.error();
}

TEST_F(SettingsStoreTest, SaveFailureIsReported) {
  SettingsStores stores(folder_ / "sub");
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  write("sub", "now a file");
  Status saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Could not save settings file " +
                                        (folder_ / "sub" / "vexmar-settings.json").string() + ": "))
      << saved.error();
}

TEST_F(SettingsStoreTest, UnknownIdFindsNothing) {
  SettingsStores stores(folder_);
  EXPECT_EQ(stores.find(99), nullptr);
  EXPECT_EQ(unknown_store_text(99), "Store 99 is not loaded");
}

}  // namespace
}  // namespace vexmar::shell
