/*
 * Tests how a file path becomes a folder shown in the system's file manager, from the text rules
 * to the started process. Two pure functions are checked first: one picks the folder, the other
 * turns it into an argument for the opener. The remaining tests send full requests while a script
 * standing in for xdg-open writes its arguments to disk. Since the command does not wait for the
 * opener, those tests poll for the recorded file before comparing.
 */
#include "commands/reveal_in_explorer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "commands/invoke.h"
#include "support/temp_dir.h"

namespace vexmar::commands {
namespace {

TEST(ExplorerTarget, TakesTheFolderByWindowsPathRules) {
  struct Case {
    const char* path;
    const char* target;
  };
  // Both slash kinds separate, and a trailing separator or a "." part is skipped, so "a\b\" gives
  // "a". A root is its own target: "C:\" stays as it is, and a file directly in a network share
  // gives the share root with its closing backslash. A bare name has no folder and gives an empty
  // text.
  const Case cases[] = {
      {R"(C:\Users\me\out.xlsx)", R"(C:\Users\me)"},
      {R"(C:\out.xlsx)", R"(C:\)"},
      {R"(C:/Users/me/out.csv)", R"(C:/Users/me)"},
      {R"(C:\Users/me\out.csv)", R"(C:\Users/me)"},
      {R"(C:\)", R"(C:\)"},
      {"C:", "C:"},
      {"C:out.csv", "C:"},
      {"", ""},
      {"out.xlsx", ""},
      {R"(.\out.xlsx)", "."},
      {R"(a\b\)", "a"},
      {R"(a\\b\.\out.csv)", R"(a\\b)"},
      {R"(\\server\share\out.csv)", R"(\\server\share\)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {"/home/me/out.csv", "/home/me"},
      {"/out.csv", "/"},
      {"/", "/"},
      {"dir/sub/", "dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(explorer_target(c.path), c.target) << c.path;
}

TEST(OpenerArgument, NeverReadsAsAnOptionOrAUrl) {
  // An empty folder means the current one. Other relative texts get "./" in front, so "--help"
  // becomes "./--help" and can only be read as a path, while absolute paths pass unchanged.
  EXPECT_EQ(opener_argument(""), ".");
  EXPECT_EQ(opener_argument("/home/me"), "/home/me");
  EXPECT_EQ(opener_argument("--help"), "./--help");
  EXPECT_EQ(opener_argument("https://example.com"), "./https://example.com");
  EXPECT_EQ(opener_argument("sub dir"), "./sub dir");
}

// Puts a fake `xdg-open` first on PATH that records the arguments of each run, one per line,
// in a file of its own under opened/.
class FakeOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_ = dir_.path() / "opened";
    std::filesystem::create_directories(records_);
    // The shell replaces $$ with its process id, which gives each run a separate file.
    std::string record = records_.string() + "/$$";
    // The script writes to a .tmp name and renames it at the end, so a record without that suffix
    // is always complete.
    std::string script =
        dir_.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
    // The script must be executable to be started through PATH.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // call that follows.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.path("bin") + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // What each run of the opener recorded so far (runs are not waited for).
  std::vector<std::string> recordings() {
    std::vector<std::string> runs;
    for (const auto& entry : std::filesystem::directory_iterator(records_)) {
      if (entry.path().extension() != ".tmp") runs.push_back(test_support::read_file(entry.path()));
    }
    return runs;
  }

  // The arguments of the one run of the opener, once it has run.
  std::string recorded() {
    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as one record exists.
    for (int attempt = 0; attempt < 500 && recordings().empty(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> runs = recordings();
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? "" : runs.front();
  }

  Answer reveal(const std::string& path) {
    Answer answer;
    // The callback writes to a local, so the answer must be given before handle_invoke returns,
    // even though the opener may still be running.
    CommandRequest request{"reveal_in_explorer", nlohmann::json{{"path", path}},
                           [&answer](Answer given) { answer = std::move(given); }};
    EXPECT_TRUE(handle_invoke(std::move(request)));
    return answer;
  }

  test_support::TempDir dir_;
  std::filesystem::path records_;
  std::string old_path_;
};

TEST_F(FakeOpenerTest, OpensTheFolderOfTheFileAndAnswersNull) {
  // The folder does not exist, and it is still passed on and answered as a success; only the
  // opener would notice.
  Answer answer = reveal("/no/such/folder/out file.xlsx");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(recorded(), "/no/such/folder\n");
}

TEST_F(FakeOpenerTest, OpensAnExistingFolderAndALinkToOne) {
  std::filesystem::create_directories(dir_.path() / "out dir");
  std::filesystem::create_directory_symlink(dir_.path() / "out dir", dir_.path() / "link");
  for (const char* folder : {"out dir", "link"}) {
    // Clears the record of the previous pass, since recorded() expects exactly one. That run was
    // already waited for, so it cannot write into the new directory.
    std::filesystem::remove_all(records_);
    std::filesystem::create_directories(records_);
    Answer answer = reveal(dir_.path(folder) + "/merged.xlsx");
    EXPECT_TRUE(answer.ok) << folder << ": " << answer.json;
    // The link is handed over under its own name and not resolved to its target.
    EXPECT_EQ(recorded(), dir_.path(folder) + "\n");
  }
}

// A folder part that is a file would be opened with the file's default program (a script, a
// desktop entry): such a path is refused and the opener never runs.
TEST_F(FakeOpenerTest, NeverHandsTheOpenerAFile) {
  dir_.write("report.pdf", "%PDF-1.4\n");
  std::filesystem::create_symlink(dir_.path() / "report.pdf", dir_.path() / "link-to-report");
  const std::string not_a_directory = R"j("Could not open Explorer: Not a directory (os error 20)")j";
  struct Case {
    const char* name;
    std::string path;
  };
  // Error 20 is ENOTDIR. The backslash case shows that the Windows separator also splits paths on
  // this platform, and the trailing slash is ignored, so both still lead to report.pdf as the
  // folder. The device case shows that the check asks for a directory and does not merely exclude
  // regular files.
  const Case cases[] = {
      {"the folder part is a file", dir_.path("report.pdf") + "/merged.xlsx"},
      {"a path through a file", dir_.path("report.pdf") + "/sub/merged.xlsx"},
      {"a link to a file", dir_.path("link-to-report") + "/merged.xlsx"},
      {"written with backslashes", dir_.path("report.pdf") + "\\merged.xlsx"},
      {"a trailing separator", dir_.path("report.pdf") + "/merged.xlsx/"},
      {"a character device", "/dev/null/merged.xlsx"},
  };
  for (const Case& c : cases) {
    Answer answer = reveal(c.path);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.json, not_a_directory) << c.name;
  }
  // An opener started above would have recorded before this one, started last.
  std::filesystem::create_directories(dir_.path() / "real");
  // Stops the test on failure, because recorded() would otherwise poll for its full time with
  // nothing to find.
  ASSERT_TRUE(reveal(dir_.path("real") + "/merged.xlsx").ok);
  EXPECT_EQ(recorded(), dir_.path("real") + "\n");
}

TEST_F(FakeOpenerTest, ABareFileNameOpensTheCurrentFolder) {
  // A bare name has an empty folder part, which the opener receives as ".".
  Answer answer = reveal("out.csv");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(recorded(), ".\n");
}

TEST_F(FakeOpenerTest, AMissingOpenerAnswersTheSystemMessage) {
  // Replaces PATH entirely, so no installed xdg-open can be found either. The start failure still
  // reaches the answer, although a successful run is not waited for. TearDown restores the old
  // value.
  setenv("PATH", dir_.path("empty").c_str(), 1);
  Answer answer = reveal("/tmp/out.csv");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"j("Could not open Explorer: No such file or directory (os error 2)")j");
}

}  // namespace
}  // namespace vexmar::commands
