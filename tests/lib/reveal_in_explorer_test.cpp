/*
 * Checks the command that opens the folder of a file. Two text functions are tested on their own:
 * one takes the folder from a path, the other turns it into an argument for the opener. The whole
 * command then runs through handle_invoke, with a script standing in for xdg-open that records
 * what it was given. PATH belongs to the whole process, so the fixture restores it after each
 * test.
 */
#include "lib/reveal_in_explorer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "lib/invoke.h"
#include "support/temp_dir.h"

namespace vexmar::lib {
namespace {

// Both slashes separate, and the result keeps the path's own spelling. A root keeps its separator,
// so "C:\out.xlsx" gives "C:\", while a path that is only a root comes back unchanged. A trailing
// separator does not count as a level: "a\b\" gives "a".
TEST(ExplorerTarget, TakesTheFolderByWindowsPathRules) {
  struct Case {
    const char* path;
    const char* target;
  };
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
  EXPECT_EQ(opener_argument(""), ".");
  EXPECT_EQ(opener_argument("/home/me"), "/home/me");
  // The leading "./" turns text that looks like an option or a URL into a relative path.
  EXPECT_EQ(opener_argument("--help"), "./--help");
  EXPECT_EQ(opener_argument("https://example.com"), "./https://example.com");
  EXPECT_EQ(opener_argument("sub dir"), "./sub dir");
}

// Puts a fake `xdg-open` first on PATH that records its arguments, one per line.
class FakeOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.path() / "opened.txt";
    // The script writes to a temporary name and renames it when done, so the waiting test never
    // finds a half-written record.
    std::string script = dir_.write(
        "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record_.string() +
                            ".tmp\"\nmv \"" + record_.string() + ".tmp\" \"" + record_.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The old PATH stays behind the fake folder because the script itself needs mv.
    setenv("PATH", (dir_.path("bin") + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // The recorded arguments once the opener has run (it is not waited for).
  std::string recorded() {
    // Waits at most about 5 seconds, 500 rounds of 10 ms.
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(record_); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test_support::read_file(record_);
  }

  // The callback writes to a local variable, so the command has to answer before handle_invoke
  // returns.
  Answer reveal(const std::string& path) {
    Answer answer;
    CommandRequest request{"reveal_in_explorer", nlohmann::json{{"path", path}},
                           [&answer](Answer given) { answer = std::move(given); }};
    EXPECT_TRUE(handle_invoke(std::move(request)));
    return answer;
  }

  test_support::TempDir dir_;
  std::filesystem::path record_;
  std::string old_path_;
};

TEST_F(FakeOpenerTest, OpensTheFolderOfTheFileAndAnswersNull) {
  Answer answer = reveal("/no/such/folder/out file.xlsx");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  // The folder does not exist, yet it is still handed to the opener, as a single argument.
  EXPECT_EQ(recorded(), "/no/such/folder\n");
}

TEST_F(FakeOpenerTest, ABareFileNameOpensTheCurrentFolder) {
  Answer answer = reveal("out.csv");
  EXPECT_TRUE(answer.ok);
  // The folder of a bare name is empty text, which becomes "." for the opener.
  EXPECT_EQ(recorded(), ".\n");
}

TEST_F(FakeOpenerTest, AMissingOpenerAnswersTheSystemMessage) {
  // PATH now names one folder without an opener, so neither the fake nor an installed one can be
  // found.
  setenv("PATH", dir_.path("empty").c_str(), 1);
  Answer answer = reveal("/tmp/out.csv");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"j("Could not open Explorer: No such file or directory (os error 2)")j");
}

}  // namespace
}  // namespace vexmar::lib
