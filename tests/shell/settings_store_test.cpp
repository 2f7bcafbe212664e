/*
 * Tests the settings store on real files in a temporary folder. SettingsStores opens stores by
 * file name and hands out ids; a store keeps changes in memory until save(), which takes a lock,
 * reads the file again, merges the changed keys into it and writes the result. The tests cover
 * first use, damaged and unreadable files, failed saves and windows that write in turn. Disk
 * faults and lock waits are reached by putting another Os in place for the length of a scope.
 */
#include "shell/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "base/os.h"
#include "support/deep_json.h"
#include "support/fake_os.h"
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
    // A directory is listed in no fixed order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Finds the copies by the start of their name, since the rest holds the time they were made.
  std::vector<std::string> damaged_copies() {
    std::vector<std::string> names;
    for (const std::string& name : folder_listing()) {
      if (name.starts_with("vexmar-settings.damaged-")) names.push_back(name);
    }
    return names;
  }

  // Declared before folder_, whose initial value is built from it.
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
  // The false passed to load() turns automatic saving off, so only save() may touch the disk.
  EXPECT_FALSE(fs::exists(folder_ / "vexmar-settings.json")) << "set alone must not write";
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")), (nlohmann::json{{"darkMode", true}}));
  // The lock file remains after a save and is expected in the listing.
  EXPECT_EQ(folder_listing(),
            (std::vector<std::string>{".vexmar-settings.json.lock", "vexmar-settings.json"}))
      << "no temporary file is left";
}

TEST_F(SettingsStoreTest, EveryLoadOfANameSharesOneStore) {
  SettingsStores stores(folder_);
  auto first = stores.load("vexmar-settings.json", {}, false);
  stores.find(*first)->set("presets", nlohmann::json::array({"a"})).value();
  // The set above has not been saved, so the second load must keep ["a"] and not take the text now
  // on disk.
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
  // The file has darkMode true, so the default false is ignored; "extra" is absent and takes its
  // default. An empty list counts as present.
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
  // The file is written as a whole, yet "presets", which was not touched here, must be carried
  // over from the old content.
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")),
            (nlohmann::json{{"darkMode", true}, {"presets", {1, 2, 3}}}));
}

// A settings file kept elsewhere behind a link (as dotfile managers do) stays linked, and one
// the user made private stays private.
TEST_F(SettingsStoreTest, SaveWritesThroughALinkAndKeepsTheFilesMode) {
  test_support::write_file(temp_.path() / "dotfiles" / "settings.json", R"({"darkMode": false})");
  // The folder has to be made by hand because the link is created in it before anything else is
  // written there.
  fs::create_directories(folder_);
  fs::create_symlink(temp_.path() / "dotfiles" / "settings.json", folder_ / "vexmar-settings.json");
  fs::permissions(temp_.path() / "dotfiles" / "settings.json",
                  fs::perms::owner_read | fs::perms::owner_write);
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  ASSERT_TRUE(store->set("darkMode", true).ok());
  ASSERT_TRUE(store->save().ok());
  // A new file put in place under the link's own name would replace the link, so the save has to
  // act on the file it points to.
  EXPECT_TRUE(fs::is_symlink(folder_ / "vexmar-settings.json"));
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file(temp_.path() / "dotfiles" / "settings.json")),
            (nlohmann::json{{"darkMode", true}}));
  // A replacement file does not inherit the old mode by itself; owner read and write only must be
  // carried over.
  EXPECT_EQ(fs::status(temp_.path() / "dotfiles" / "settings.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The lock file lies beside the link, not beside the file it leads to.
  EXPECT_EQ(folder_listing(),
            (std::vector<std::string>{".vexmar-settings.json.lock", "vexmar-settings.json"}));
}

TEST_F(SettingsStoreTest, AutoSaveWritesOnEverySet) {
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("auto.json", {}, true).value());
  ASSERT_TRUE(store->set("k", "v").ok());
  EXPECT_EQ(nlohmann::json::parse(read("auto.json")), (nlohmann::json{{"k", "v"}}));
}

// A damaged file once made every later change vanish without a word: the store was never made,
// so nothing could be saved until the user found and deleted the file.
TEST_F(SettingsStoreTest, DamagedFilesAreKeptAsideOnceAndSettingsAreSavedAgain) {
  // The last two cases are valid JSON refused for depth alone. The top object counts as a level,
  // so 128 levels inside it make 129.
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
    // Copies left by the previous case would break the count of one below.
    fs::remove_all(folder_);
    write("vexmar-settings.json", text);
    SettingsStores stores(folder_);
    auto id = stores.load("vexmar-settings.json", {}, false);
    ASSERT_TRUE(id.ok()) << id.error();
    SettingsStore* store = stores.find(*id);
    // Remembered so that the end of the round can show that neither the second load nor the save
    // made another copy.
    std::vector<std::string> kept = damaged_copies();
    ASSERT_EQ(kept.size(), 1U) << text.substr(0, 80);
    EXPECT_EQ(read(kept[0]), text) << "the damaged file is kept as it was";
    EXPECT_EQ(store->take_notice(),
              damaged_settings_kept_text(folder_ / "vexmar-settings.json", cause, folder_ / kept[0]));
    EXPECT_EQ(store->take_notice(), std::nullopt) << "the user is told once";
    EXPECT_FALSE(store->get("presets"));

    // Loading the open store again must neither repeat the notice nor set anything else aside.
    ASSERT_TRUE(stores.load("vexmar-settings.json", {}, false).ok());
    EXPECT_EQ(store->take_notice(), std::nullopt);
    ASSERT_TRUE(store->set("darkMode", true).ok());
    ASSERT_TRUE(store->save().ok());
    EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")), (nlohmann::json{{"darkMode", true}}));
    EXPECT_EQ(damaged_copies(), kept);
  }
}

TEST_F(SettingsStoreTest, AFileDamagedAfterTheLoadIsKeptAsideBySave) {
  write("vexmar-settings.json", R"({"darkMode": false})");
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  // Written behind the store's back, so only the fresh read inside save() can notice the damage.
  write("vexmar-settings.json", "{\"presets\": [");
  ASSERT_TRUE(store->set("darkMode", true).ok());
  ASSERT_TRUE(store->save().ok());
  // The damaged text gives nothing to merge with, so the new file holds just what was set here.
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")), (nlohmann::json{{"darkMode", true}}));
  ASSERT_EQ(damaged_copies().size(), 1U);
  EXPECT_EQ(store->take_notice(),
            damaged_settings_kept_text(folder_ / "vexmar-settings.json", "it does not parse as JSON",
                                       folder_ / damaged_copies()[0]));
}

TEST(DamagedFileName, SaysWhatAndWhenBeforeTheExtension) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so month 11 is December.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 18;
  local.tm_hour = 5;
  local.tm_min = 48;
  local.tm_sec = 1;
  // The first copy has no number and later ones add it, so copies made within the same second
  // differ. Only the last extension is split off, as "a.b.json" shows, and the leading dot of
  // ".hidden" does not start an extension.
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"vexmar-settings.json", 1, "vexmar-settings.damaged-20261218-054801.json"},
      {"vexmar-settings.json", 2, "vexmar-settings.damaged-20261218-054801-2.json"},
      {"settings", 1, "settings.damaged-20261218-054801"},
      {".hidden", 1, ".hidden.damaged-20261218-054801"},
      {"a.b.json", 3, "a.b.damaged-20261218-054801-3.json"},
  };
  for (const auto& [name, copy, expected] : cases) EXPECT_EQ(damaged_file_name(name, local, copy), expected);
}

TEST_F(SettingsStoreTest, AFileAtTheDepthLimitLoadsAndSaves) {
  // 127 levels inside the top object make 128, the deepest that is accepted; one more is treated
  // as damage.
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
  // A name is joined to the settings folder, and joining an absolute path drops the folder
  // altogether, while ".." climbs out of it. Such names are therefore refused instead of being
  // cleaned up.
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
  // A path that runs through a plain file fails differently from a missing file, so it must not
  // pass for a first start with empty settings.
  auto under_file = blocked.load("vexmar-settings.json", {}, false);
  ASSERT_FALSE(under_file.ok());
  EXPECT_TRUE(under_file.error().starts_with("Could not read settings file ")) << under_file.error();
}

// A disk fault partway through the file is the system's error, not damage: the file is
// neither set aside nor overwritten.
TEST_F(SettingsStoreTest, AReadFailingPartwayIsAnErrorAndLeavesTheFile) {
  std::string contents = R"({"darkMode": true, "presets": [{"name": "Monthly"}]})";
  write("vexmar-settings.json", contents);
  // Declared before the ScopedOs that puts it in place, so it is destroyed after it.
  test_support::FakeOs fake;
  // Byte 20 lies inside the text, so the read breaks off in the middle. Parsing what had arrived
  // until then would wrongly look like a damaged file.
  fake.bad_byte = 20;
  ScopedOs faulty(fake);
  SettingsStores stores(folder_);
  auto id = stores.load("vexmar-settings.json", {}, false);
  ASSERT_FALSE(id.ok());
  // EIO is error 5 on Linux, and its system text is part of the message.
  EXPECT_EQ(id.error(), "Could not read settings file " + (folder_ / "vexmar-settings.json").string() +
                            ": Input/output error (os error 5)");
  EXPECT_EQ(read("vexmar-settings.json"), contents);
  EXPECT_TRUE(damaged_copies().empty());
}

TEST_F(SettingsStoreTest, SaveFailureIsReported) {
  SettingsStores stores(folder_ / "sub");
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  // The folder was missing at the load, which is no error. A plain file in its place now keeps the
  // save from creating it.
  write("sub", "now a file");
  ASSERT_TRUE(store->set("darkMode", true).ok());
  Status saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Could not save settings file " +
                                        (folder_ / "sub" / "vexmar-settings.json").string() + ": "))
      << saved.error();
  // What was set waits for the next save.
  fs::remove(folder_ / "sub");
  // No second set() is made: the failed save must have kept the change, and this one creates the
  // folder and writes it.
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(nlohmann::json::parse(read("sub/vexmar-settings.json")), (nlohmann::json{{"darkMode", true}}));
}

// One running copy of the program: its page reads both keys at its start and then writes as the
// page does, opening the store anew for each change.
class Window {
 public:
  explicit Window(const fs::path& folder) : stores_(folder) {
    store_ = stores_.find(stores_.load("vexmar-settings.json", {}, false).value());
    // These reads matter although their results are dropped: they fix what this window knew of
    // each key. Without them a later merge could not tell a deleted record from one it never saw.
    store_->get("darkMode");
    store_->get("presets");
  }
  void save(const std::string& key, const nlohmann::json& value) {
    // Loading again refreshes the store from the file. ASSERT macros can be used here because the
    // function returns void; read() below returns a value and has to use EXPECT.
    ASSERT_TRUE(stores_.load("vexmar-settings.json", {}, false).ok());
    ASSERT_TRUE(store_->set(key, value).ok());
    Status saved = store_->save();
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
  std::optional<nlohmann::json> read(const std::string& key) {
    EXPECT_TRUE(stores_.load("vexmar-settings.json", {}, false).ok());
    return store_->get(key);
  }

 private:
  SettingsStores stores_;
  // Points to a store owned by stores_ and stays the same across later loads, which return the one
  // already open.
  SettingsStore* store_;
};

nlohmann::json preset(const char* name) {
  return {{"name", name}, {"direction", "vertical"}, {"format", "csv"}};
}

// Two windows once each wrote their whole object: one saved "Monthly", the other toggled the
// theme, and the file held {"darkMode": true} alone.
TEST_F(SettingsStoreTest, NoWindowDropsWhatAnotherSaved) {
  using Json = nlohmann::json;
  // Windows are numbered from 1, as in the case names.
  struct Step {
    int window;
    const char* key;
    Json value;
  };
  struct Case {
    const char* name;
    const char* file_at_start;  // null: no file
    std::vector<Step> steps;
    Json expected;
  };
  // The order of the steps is the point of each case. In the deletion case window 2 empties the
  // list, then window 1 saves [Old, Monthly] over its base [Old]; Old is unchanged there and gone
  // from the file, so only Monthly stays. In the case of saving twice, window 1 sets [A, C] while
  // the file holds [A, B]. Its base must still be its own [A], because with [A, B] as the base B
  // would look deleted.
  const Case cases[] = {
      {"a setting saved, then the theme toggled in the other window",
       nullptr,
       {{1, "presets", Json::array({preset("Monthly")})}, {2, "darkMode", true}},
       {{"darkMode", true}, {"presets", Json::array({preset("Monthly")})}}},
      {"the theme toggled, then a setting saved in the other window",
       nullptr,
       {{2, "darkMode", true}, {1, "presets", Json::array({preset("Monthly")})}},
       {{"darkMode", true}, {"presets", Json::array({preset("Monthly")})}}},
      {"a setting saved in each window",
       R"({"darkMode": true})",
       {{1, "presets", Json::array({preset("Monthly")})}, {2, "presets", Json::array({preset("Weekly")})}},
       {{"darkMode", true}, {"presets", Json::array({preset("Monthly"), preset("Weekly")})}}},
      {"a deletion is not undone by the other window's save",
       R"({"presets": [{"name": "Old"}]})",
       {{2, "presets", Json::array()},
        {1, "presets", Json::array({Json{{"name", "Old"}}, preset("Monthly")})}},
       {{"presets", Json::array({preset("Monthly")})}}},
      {"a window saving twice keeps what the other saved between",
       nullptr,
       {{1, "presets", Json::array({preset("A")})},
        {2, "presets", Json::array({preset("B")})},
        {1, "presets", Json::array({preset("A"), preset("C")})}},
       {{"presets", Json::array({preset("A"), preset("B"), preset("C")})}}},
      {"the last theme chosen wins",
       R"({"darkMode": false})",
       {{1, "darkMode", true}, {2, "darkMode", false}},
       {{"darkMode", false}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_);
    if (c.file_at_start != nullptr) write("vexmar-settings.json", c.file_at_start);
    // Both windows open before the first step, so each starts from the same file and knows nothing
    // of the other's changes.
    Window windows[] = {Window(folder_), Window(folder_)};
    for (const Step& step : c.steps) windows[step.window - 1].save(step.key, step.value);
    EXPECT_EQ(Json::parse(read("vexmar-settings.json")), c.expected) << c.name;
    // Each window's next read sees the file as it is now.
    for (Window& window : windows) {
      // A key that is absent on both sides compares as null with null, which the theme case relies
      // on.
      EXPECT_EQ(window.read("presets").value_or(Json()), c.expected.value("presets", Json())) << c.name;
    }
  }
}

// Tells the test when a save has come to wait for the lock.
class LockWatchingOs : public Os {
 public:
  int flock(int fd, int operation) override {
    {
      // The inner scope releases the mutex before flock() is called; held across it, the mutex
      // would keep the test from seeing the flag and letting the lock go.
      std::lock_guard<std::mutex> guard(mutex_);
      asked_ = true;
    }
    asked_changed_.notify_all();
    return Os::flock(fd, operation);
  }
  bool wait_until_asked() {
    std::unique_lock<std::mutex> guard(mutex_);
    // The condition is checked before sleeping, so a notice sent earlier is not missed. The time
    // limit turns a save that never asks into a failed test instead of a hang.
    return asked_changed_.wait_for(guard, std::chrono::seconds(30), [this] { return asked_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable asked_changed_;
  bool asked_ = false;
};

TEST_F(SettingsStoreTest, ASaveWaitsForTheLockAndThenReadsTheFileAgain) {
  write("vexmar-settings.json", R"({"darkMode": false})");
  SettingsStores stores(folder_);
  SettingsStore* store = stores.find(stores.load("vexmar-settings.json", {}, false).value());
  // Records that this window saw no presets, so Weekly, which turns up later, counts as the other
  // window's and not as deleted here.
  ASSERT_FALSE(store->get("presets"));
  // Another window holds the lock.
  int held =
      ::open(lock_file_path(folder_ / "vexmar-settings.json").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  // A flock() lock belongs to the open file and not to the process, so this descriptor blocks the
  // store's own attempt even within one program.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // Put in place after the load and the test's own lock, so only what follows can set the flag.
  LockWatchingOs watcher;
  ScopedOs seam(watcher);
  ASSERT_TRUE(store->set("presets", nlohmann::json::array({preset("Monthly")})).ok());
  // Starts as a failure, so the check below passes only if save() really returned success.
  Status saved = fail("not saved");
  std::thread saving([&] { saved = store->save(); });
  ASSERT_TRUE(watcher.wait_until_asked()) << "the save never asked for the lock";
  // It writes while this window waits, then lets go.
  write("vexmar-settings.json", R"({"darkMode": true, "presets": [{"name": "Weekly"}]})");
  ::close(held);
  // Closing the descriptor released the lock. The join must come before the result is read,
  // because the other thread writes it.
  saving.join();
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Both values written during the wait survive: darkMode was not set here, and Weekly comes
  // before Monthly as the earlier save. A store that had read the file before getting the lock
  // would have written the old darkMode back.
  EXPECT_EQ(nlohmann::json::parse(read("vexmar-settings.json")),
            (nlohmann::json{{"darkMode", true}, {"presets", {{{"name", "Weekly"}}, preset("Monthly")}}}));
}

TEST_F(SettingsStoreTest, UnknownIdFindsNothing) {
  SettingsStores stores(folder_);
  // An id that no load returned gives a null pointer, which the caller has to check before use.
  EXPECT_EQ(stores.find(99), nullptr);
  EXPECT_EQ(unknown_store_text(99), "Store 99 is not loaded");
}

}  // namespace
}  // namespace vexmar::shell
