/*
 * Replaces small files in temporary folders and then looks at what is on disk: contents,
 * permissions, links and leftover files. Each test has its own folder, so none depends on another.
 * Together they require that the new file takes over the old one's name, and that the old file is
 * not overwritten in place.
 */
#include "shell/updater/program_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace vexmar::updater {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The mask drops the file type, so 0100755 becomes 0755, and keeps the set-id and sticky bits.
// Links are followed, so the mode is the target's.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ReplaceProgram, ReplacesContentsAndKeepsPermissions) {
  // The modes 0700 and 0750 would catch a replacement that gives every program a fixed 0755.
  for (mode_t mode : {0755, 0700, 0750}) {
    TempDir dir;
    fs::path program = dir.path() / "vexmar";
    write_file(program, "old program");
    ::chmod(program.c_str(), mode);

    ASSERT_TRUE(replace_program(program, bytes_of("new program, longer than the old one")));
    EXPECT_EQ(read_file(program), "new program, longer than the old one");
    EXPECT_EQ(mode_of(program), mode);
    // Only the program is left in its folder: the temporary file was renamed, not copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(ReplaceProgram, ReplacesTheFileBehindALink) {
  TempDir dir;
  write_file(dir.path() / "real" / "vexmar", "old");
  ::chmod((dir.path() / "real" / "vexmar").c_str(), 0755);
  fs::create_symlink(dir.path() / "real" / "vexmar", dir.path() / "link");

  // A rename onto the link's own path would turn the link into a plain file and leave the real
  // program old, so both are checked.
  ASSERT_TRUE(replace_program(dir.path() / "link", bytes_of("new")));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(read_file(dir.path() / "real" / "vexmar"), "new");
}

TEST(ReplaceProgram, RunningProgramKeepsItsOpenFile) {
  // The old contents stay readable through an open descriptor, as for a running program.
  TempDir dir;
  fs::path program = dir.path() / "vexmar";
  write_file(program, "old");
  FILE* open_file = std::fopen(program.c_str(), "rb");
  // The file is opened before the replacement and first read after it. Had the contents been
  // overwritten in place, the read would give "new".
  ASSERT_TRUE(replace_program(program, bytes_of("new")));
  char buffer[4] = {};
  EXPECT_EQ(std::fread(buffer, 1, 3, open_file), 3u);
  std::fclose(open_file);
  EXPECT_STREQ(buffer, "old");
  EXPECT_EQ(read_file(program), "new");
}

TEST(ReplaceProgram, MissingProgramFailsAndWritesNothing) {
  TempDir dir;
  auto status = replace_program(dir.path() / "absent", bytes_of("new"));
  ASSERT_FALSE(status);
  // The error must name the path, and the empty folder shows that no temporary file stays behind
  // after the failure.
  EXPECT_NE(status.error().find("absent"), std::string::npos) << status.error();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vexmar::updater
