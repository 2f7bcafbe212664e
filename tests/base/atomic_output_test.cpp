#include "base/atomic_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "support/fake_os.h"
#include "support/temp_dir.h"

namespace vexmar {
namespace {

namespace fs = std::filesystem;
using test_support::FakeOs;
using test_support::TempDir;

constexpr OutputOptions kReplaceOnly{
    .refuse_unwritable = false, .allow_in_place = false, .mode_required = true};

struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

mode_t mode_of(const std::string& path) { return stat_of(path).st_mode & 07777; }

Status write_file(const std::string& path, std::string_view contents, const OutputOptions& options = {}) {
  auto output = AtomicOutput::create(path, options);
  if (!output) return output.failure();
  if (auto written = output->write_all(contents.data(), contents.size()); !written) return written;
  return output->commit();
}

std::vector<std::string> listing(const TempDir& dir, const std::string& sub = "") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / sub)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the umask for one test; the new-file cases depend on it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(AtomicOutput, ReplacesTheContentsAndLeavesNoTemporary) {
  TempDir dir;
  std::string target = dir.write("target", "old contents, longer than the new");
  ASSERT_TRUE(write_file(target, std::string("new\0bytes", 9)));
  EXPECT_EQ(dir.read("target"), std::string("new\0bytes", 9));
  EXPECT_EQ(listing(dir), std::vector<std::string>{"target"});
}

TEST(AtomicOutput, ANewFileGetsTheModeAskedForUnderTheUmask) {
  ScopedUmask mask(022);
  TempDir dir;
  ASSERT_TRUE(write_file(dir.path("plain"), ""));
  ASSERT_TRUE(write_file(dir.path("private"), "", OutputOptions{.new_file_mode = 0600}));
  EXPECT_EQ(mode_of(dir.path("plain")), 0644u);
  EXPECT_EQ(mode_of(dir.path("private")), 0600u);
  EXPECT_EQ(dir.read("plain"), "");
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"plain", "private"}));
}

// A 0600 file that became 0644 would expose what it holds.
TEST(AtomicOutput, AnExistingFileKeepsItsModeBits) {
  ScopedUmask mask(022);
  for (mode_t mode : {0600, 0640, 0751, 0444, 02755}) {
    TempDir dir;
    std::string target = dir.write("target", "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(write_file(target, "new")) << std::oct << mode;
    EXPECT_EQ(dir.read("target"), "new");
    EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
  }
}

TEST(AtomicOutput, AnExistingFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  std::string target = dir.write("target", "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_file(target, "new"));
  struct stat info = stat_of(target);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("target"), "new");
}

// The link stays a link; the file it names takes the new contents, its temporary file made
// beside it (the link's folder may be another file system).
TEST(AtomicOutput, WritesThroughSymbolicLinks) {
  TempDir dir;
  std::string real = dir.write("real/data.csv", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "links");
  fs::create_symlink("../real/data.csv", dir.path() / "links/relative");
  fs::create_symlink(dir.path() / "links/relative", dir.path() / "links/chain");
  fs::create_symlink("../real/new.csv", dir.path() / "links/dangling");

  ASSERT_TRUE(write_file(dir.path("links/chain"), "through two links"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "links/chain"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "links/relative"));
  EXPECT_EQ(dir.read("real/data.csv"), "through two links");
  EXPECT_EQ(mode_of(real), 0600u);

  ASSERT_TRUE(write_file(dir.path("links/dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "links/dangling"));
  EXPECT_EQ(dir.read("real/new.csv"), "made");
  EXPECT_EQ(listing(dir, "links"), (std::vector<std::string>{"chain", "dangling", "relative"}));
  EXPECT_EQ(listing(dir, "real"), (std::vector<std::string>{"data.csv", "new.csv"}));

  fs::create_symlink("loop", dir.path() / "links/loop");
  EXPECT_EQ(write_file(dir.path("links/loop"), "x").error(),
            "Too many levels of symbolic links (os error 40)");
}

// After a power loss the renamed file must hold its data: the data are flushed before the
// rename, the folder's entry after it. The replaced file is let go only then, on a thread of
// its own, so the freeing of its blocks does not hold up the answer.
TEST(AtomicOutput, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  TempDir dir;
  std::string target = dir.write("target", "old");
  FakeOs fake;
  ScopedOs seam(fake);
  auto output = AtomicOutput::create(target);
  ASSERT_TRUE(output);
  std::string temp = output->temp_path();
  ASSERT_TRUE(output->write_all("new", 3));
  ASSERT_TRUE(output->commit());
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"fsync " + temp, "rename " + temp + " -> " + target,
                                      "fsync " + dir.path().string(), "close in background " + target}));
  EXPECT_EQ(dir.read("target"), "new");
}

// The flush at the end must not have the whole file to write: each finished step of 8 MiB is
// sent to disk while the next is being written.
TEST(AtomicOutput, StartsWritingFinishedStepsToDiskWhileWriting) {
  constexpr off_t kStep = off_t{8} << 20;
  TempDir dir;
  FakeOs fake;
  ScopedOs seam(fake);
  auto output = AtomicOutput::create(dir.path("target"));
  ASSERT_TRUE(output);
  std::string temp = output->temp_path();
  std::string piece(3 << 20, 'x');
  for (int piece_idx = 0; piece_idx < 7; ++piece_idx)
    ASSERT_TRUE(output->write_all(piece.data(), piece.size()));
  // 21 MiB written: two whole steps are on their way, the last 5 MiB are still being filled.
  ASSERT_EQ(fake.calls, (std::vector<std::string>{"write back " + temp + " 0+" + std::to_string(kStep),
                                                  "write back " + temp + " " + std::to_string(kStep) + "+" +
                                                      std::to_string(kStep)}));
  ASSERT_TRUE(output->commit());
  EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + 2, fake.calls.end()),
            (std::vector<std::string>{"fsync " + temp, "rename " + temp + " -> " + dir.path("target"),
                                      "fsync " + dir.path().string()}));
  EXPECT_EQ(fs::file_size(dir.path() / "target"), 7u * piece.size());
}

// Refuses to create the temporary file beside `target`, as a folder the user may not write
// does.
void refuse_temporary_files(FakeOs& fake) {
  fake.open_error = [](const std::string& path) {
    return path.find(".vexmar-") != std::string::npos ? EACCES : 0;
  };
}

// A file the user may write in a folder that takes no new file is written in place: the same
// file, with its mode, cut to the new length or grown to it.
TEST(AtomicOutput, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  for (const std::string contents : {"new", "new contents, longer than the old ones", ""}) {
    TempDir dir;
    std::string target = dir.write("target", "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ino_t inode = stat_of(target).st_ino;
    FakeOs fake;
    refuse_temporary_files(fake);
    ScopedOs seam(fake);
    ASSERT_TRUE(write_file(target, contents)) << contents;
    EXPECT_EQ(dir.read("target"), contents);
    EXPECT_EQ(stat_of(target).st_ino, inode) << contents;
    EXPECT_EQ(mode_of(target), 0640u) << contents;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"target"}) << contents;
  }
}

// Written in place on a full disk, the old file stays whole when the new contents need more
// room than it has, whether or not the file system can reserve space; contents that fit in the
// old file's room are written.
TEST(AtomicOutput, AFullDiskLeavesAFileWrittenInPlaceWhole) {
  const std::string old_contents = "old contents of some length";
  struct Case {
    const char* name;
    std::string contents;
    bool reservation_unsupported;
    std::string error;  // empty: written
  };
  const std::vector<Case> cases = {
      {"longer", old_contents + " and more", false, "No space left on device (os error 28)"},
      {"longer, no reservation", old_contents + " and more", true, "No space left on device (os error 28)"},
      {"shorter", "new", false, ""},
      {"shorter, no reservation", "new", true, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string target = dir.write("target", old_contents);
    FakeOs fake;
    refuse_temporary_files(fake);
    fake.full = [&target](const std::string& path) { return path == target; };
    fake.fallocate_unsupported = c.reservation_unsupported;
    ScopedOs seam(fake);
    Status written = write_file(target, c.contents);
    if (c.error.empty()) {
      ASSERT_TRUE(written) << c.name << ": " << written.error();
      EXPECT_EQ(dir.read("target"), c.contents) << c.name;
    } else {
      ASSERT_FALSE(written) << c.name;
      EXPECT_EQ(written.error(), c.error) << c.name;
      EXPECT_EQ(dir.read("target"), old_contents) << c.name;
    }
    EXPECT_EQ(listing(dir), std::vector<std::string>{"target"}) << c.name;
  }
}

// Whatever step fails, the old file is left as it was and no temporary file stays behind.
TEST(AtomicOutput, AFailedStepLeavesTheTargetAndNoTemporary) {
  struct Case {
    const char* name;
    std::function<void(FakeOs&)> fault;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"full disk", [](FakeOs& fake) { fake.write_error = ENOSPC; }, "No space left on device (os error 28)"},
      {"flush", [](FakeOs& fake) { fake.fsync_error = EIO; }, "Input/output error (os error 5)"},
      {"quota", [](FakeOs& fake) { fake.write_error = EDQUOT; }, "Disk quota exceeded (os error 122)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string target = dir.write("target", "precious");
    FakeOs fake;
    c.fault(fake);
    ScopedOs seam(fake);
    Status written = write_file(target, "new");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
    EXPECT_EQ(dir.read("target"), "precious") << c.name;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"target"}) << c.name;
  }
}

TEST(AtomicOutput, AFailedRenameRemovesTheTemporaryAndLeavesTheTargetAlone) {
  TempDir dir;
  dir.write("target/inside", "kept");  // a folder that is not empty cannot be renamed over
  {
    auto output = AtomicOutput::create(dir.path("target"), kReplaceOnly);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->write_all("new", 3));
    Status committed = output->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "Is a directory (os error 21)");
  }
  EXPECT_EQ(dir.read("target/inside"), "kept");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"target"});
}

TEST(AtomicOutput, PathsThatCannotBeWrittenFailAtTheStart) {
  TempDir dir;
  dir.write("file", "x");
  fs::create_directory(dir.path() / "folder");
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {dir.path("missing/target"), "No such file or directory (os error 2)"},
      {dir.path("folder"), "Is a directory (os error 21)"},
      {dir.path("folder/"), "Is a directory (os error 21)"},
      {dir.path("file/target"), "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
      // The system would read the path only up to the NUL, and write "cut" instead.
      {dir.path("cut") + std::string("\0.csv", 5), "Invalid argument (os error 22)"},
      {dir.path("folder") + std::string("\0/x", 3), "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    auto output = AtomicOutput::create(c.path);
    ASSERT_FALSE(output) << c.path;
    EXPECT_EQ(output.error(), c.error) << c.path;
  }
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// A device or a pipe is written, never replaced by a regular file.
TEST(AtomicOutput, APipeIsWrittenInPlace) {
  TempDir dir;
  std::string pipe = dir.path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = test_support::read_file(pipe); });
  ASSERT_TRUE(write_file(pipe, "through the pipe"));
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(S_ISFIFO(stat_of(pipe).st_mode));
  EXPECT_EQ(listing(dir), std::vector<std::string>{"pipe"});
}

// A write may take only part of the bytes or be interrupted; every part must arrive, in order.
TEST(AtomicOutput, WritesEveryByteThroughPartialAndInterruptedWrites) {
  TempDir dir;
  std::string sent(1 << 16, '\0');
  for (size_t idx = 0; idx < sent.size(); ++idx) sent[idx] = static_cast<char>(idx * 31 % 251);
  FakeOs fake;
  fake.write_piece = 1000;
  fake.interrupt_writes = true;
  ScopedOs seam(fake);
  ASSERT_TRUE(write_file(dir.path("target"), sent));
  EXPECT_TRUE(dir.read("target") == sent);
}

TEST(AtomicOutput, TheTemporaryFileIsNamedForTheTargetAndThisProcess) {
  TempDir dir;
  std::string two_byte_letters;
  for (int idx = 0; idx < 125; ++idx) two_byte_letters += "\xC3\xA9";
  // Long names are cut to fit one path component, never inside a character.
  for (const std::string& name : {std::string("out.csv"), std::string(250, 'n'), two_byte_letters}) {
    auto output = AtomicOutput::create(dir.path(name));
    ASSERT_TRUE(output) << output.error();
    std::string temp = fs::path(output->temp_path()).filename();
    EXPECT_EQ(fs::path(output->temp_path()).parent_path(), dir.path());
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(temporary_file_owner(temp), ::getpid()) << temp;
    std::string kept = temp.substr(1, temp.rfind(".vexmar-") - 1);
    bool whole_letters =
        kept.size() == name.size() || (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80;
    EXPECT_TRUE(name.starts_with(kept) && whole_letters && kept.size() >= std::min<size_t>(name.size(), 200))
        << temp;
    ASSERT_TRUE(output->commit());
    EXPECT_TRUE(fs::exists(dir.path() / name));
  }
}

TEST(TemporaryFileOwner, ReadsTheProcessIdOfOurPatternOnly) {
  struct Case {
    std::string name;
    std::optional<pid_t> owner;
  };
  const std::vector<Case> cases = {
      {".out.csv.vexmar-4242-aB3xY9.tmp", 4242},
      {".a.vexmar-1.vexmar-77-zzzzzz.tmp", 77},  // the last marker counts
      {"..vexmar-5-000000.tmp", 5},
      {".out.csv.vexmar-4242-aB3xY.tmp", std::nullopt},   // five letters
      {".out.csv.vexmar-4242-aB3x_9.tmp", std::nullopt},  // not a letter
      {".out.csv.vexmar--aB3xY9.tmp", std::nullopt},
      {".out.csv.vexmar-04242-aB3xY9.tmp", std::nullopt},
      {".out.csv.vexmar-42x2-aB3xY9.tmp", std::nullopt},
      {".out.csv.vexmar-99999999999-aB3xY9.tmp", std::nullopt},
      {"out.csv.vexmar-4242-aB3xY9.tmp", std::nullopt},  // not hidden
      {".out.csv.vexmar-4242-aB3xY9.tmp.csv", std::nullopt},
      {".out.csv.vexmar-4242-aB3xY9", std::nullopt},
      {".vexmar-4242-aB3xY9.tmp", std::nullopt},
      {".tmp", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(temporary_file_owner(c.name), c.owner) << c.name;
}

// A killed run leaves its temporary file; the next write into the folder removes it, and only
// it: a file of a live process, of this process, or that someone holds locked stays.
TEST(AtomicOutput, RemovesLeftoversOfProcessesThatNoLongerExist) {
  TempDir dir;
  // No process can have an id above the system's limit of 4,194,304.
  const std::string dead = "99999999";
  std::string self = std::to_string(::getpid());
  std::vector<std::string> kept = {
      ".out.csv.vexmar-1-abcDEF.tmp",             // the first process lives
      ".out.csv.vexmar-" + self + "-abcDEF.tmp",  // this one's own, maybe being written
      ".out.csv.vexmar-" + dead + "-locked.tmp",  // dead here, but alive where it is locked
      ".out.csv.vexmar-" + dead + "-abcDE.tmp",   // not our pattern
      "out.csv.vexmar-" + dead + "-abcDEF.tmp",   // not our pattern
      "out.csv",
  };
  std::vector<std::string> removed = {".out.csv.vexmar-" + dead + "-abcDEF.tmp",
                                      ".other.xlsx.vexmar-" + dead + "-Zz0Zz0.tmp"};
  for (const auto& name : kept) dir.write(name, "kept");
  for (const auto& name : removed) dir.write(name, "leftover");
  int holder = ::open(dir.path(kept[2]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  ASSERT_TRUE(write_file(dir.path("out.csv"), "new"));
  ::close(holder);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listing(dir), kept);
  EXPECT_EQ(dir.read("out.csv"), "new");
}

}  // namespace
}  // namespace vexmar
