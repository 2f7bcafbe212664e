/*
 * Runs replace_file on real files in throwaway folders, and write_fully on a pipe and on an
 * invalid descriptor. The replace_file cases take their options from options_for, which puts the
 * temporary beside the target, so the entry count afterwards shows one left behind. Failures are
 * checked by the step they name and the errno they carry.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace vexmar {
namespace {

using test_support::TempDir;

ReplaceOptions options_for(const TempDir& dir, mode_t mode = 0600) {
  return ReplaceOptions{.temporary_pattern = dir.path(".target.XXXXXX"), .mode = mode, .mode_required = true};
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ReplaceFile, ReplacesTheContentsWithTheBitsAskedForAndLeavesNoTemporary) {
  TempDir dir;
  std::string target = dir.write("target", "old contents, longer than the new");
  // The length 9 is 3 letters, the NUL and 5 letters; without it the string would end at the NUL.
  ASSERT_EQ(replace_file(target, std::string("new\0bytes", 9), options_for(dir, 0751)), std::nullopt);
  EXPECT_EQ(dir.read("target"), std::string("new\0bytes", 9));
  EXPECT_EQ(mode_of(target), 0751u);
  EXPECT_EQ(dir.entry_count(), 1u);
}

TEST(ReplaceFile, CreatesAMissingTarget) {
  TempDir dir;
  ASSERT_EQ(replace_file(dir.path("target"), "", options_for(dir)), std::nullopt);
  EXPECT_EQ(dir.read("target"), "");
  EXPECT_EQ(mode_of(dir.path("target")), 0600u);
  EXPECT_EQ(dir.entry_count(), 1u);
}

TEST(ReplaceFile, AFailedRenameRemovesTheTemporaryAndLeavesTheTargetAlone) {
  TempDir dir;
  dir.write("target/inside", "kept");  // a folder that is not empty cannot be renamed over
  auto failure = replace_file(dir.path("target"), "new", options_for(dir));
  ASSERT_NE(failure, std::nullopt);
  EXPECT_STREQ(failure->step, "rename");
  EXPECT_EQ(failure->error, EISDIR);
  EXPECT_EQ(dir.read("target/inside"), "kept");
  EXPECT_EQ(dir.entry_count(), 1u);
}

TEST(ReplaceFile, AMissingFolderFailsAtTheTemporary) {
  TempDir dir;
  ReplaceOptions options = options_for(dir);
  options.temporary_pattern = dir.path("missing/.target.XXXXXX");
  auto failure = replace_file(dir.path("missing/target"), "new", options);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_STREQ(failure->step, "create temporary file");
  EXPECT_EQ(failure->error, ENOENT);
  EXPECT_EQ(dir.entry_count(), 0u);
}

// A pipe takes a large write in parts; every part must arrive, in order.
TEST(WriteFully, WritesEveryByteThroughPartialWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string sent(1 << 20, '\0');
  // The pattern repeats every 251 bytes, which does not divide 4096, so a lost or swapped block
  // changes the result.
  for (size_t idx = 0; idx < sent.size(); ++idx) sent[idx] = static_cast<char>(idx * 31 % 251);
  std::string received;
  // The 1 MiB is more than a pipe holds by default, so without a concurrent reader the write would
  // block forever.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_EQ(write_fully(ends[1], sent.data(), sent.size()), 0);
  ::close(ends[1]);
  // The write end must be closed before this join, since the reader's loop ends only at end of
  // file or an error.
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(received == sent);
}

TEST(WriteFully, AnswersTheErrorNumber) {
  EXPECT_EQ(write_fully(-1, "x", 1), EBADF);
  // A system write to -1 would fail with EBADF, so the 0 shows that an empty write skips it.
  EXPECT_EQ(write_fully(-1, "", 0), 0);  // nothing to write is no failure
}

}  // namespace
}  // namespace vexmar
