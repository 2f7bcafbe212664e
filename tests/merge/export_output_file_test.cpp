// What an export does to the file at its output path: a failure leaves it untouched, a
// success replaces it keeping its mode, owner and links, and reaches the disk first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/os.h"
#include "export_fixtures.h"
#include "support/fake_os.h"

namespace vexmar::merge {
namespace {

namespace fs = std::filesystem;
using test_support::FakeOs;

// A failed export leaves the file the user already had untouched, and no temporary behind.
TEST(ExportMerged, FailuresLeaveExistingOutputUntouched) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  std::string existing = dir.write("keep.csv", "precious\n");
  size_t entries = dir.entry_count();
  struct Case {
    std::vector<FileConfig> files;
    std::string format;
    std::string error;
  };
  std::string big(32768, 'x');
  const std::vector<Case> cases = {
      {{input}, "CSV", "Unknown output format: CSV"},
      {{input}, "xls", "Unknown output format: xls"},
      {{config_for(dir.path("missing.csv"))},
       "csv",
       "Could not read file: No such file or directory (os error 2)"},
      {{config_for(dir.write("long.csv", "a\n" + big + "\n"))},
       "xlsx",
       "Cell write error: String exceeds Excel's limit of 32,767 characters."},
  };
  entries += 1;  // long.csv
  for (const auto& c : cases) {
    auto written = export_merged(c.files, settings_for(existing, c.format));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), c.error);
    EXPECT_EQ(dir.read("keep.csv"), "precious\n");
    EXPECT_EQ(dir.entry_count(), entries);
  }
  auto no_folder = export_merged({input}, settings_for(dir.path("nope/out.csv"), "csv"));
  EXPECT_EQ(no_folder.error(), "Could not create file: No such file or directory (os error 2)");
  std::filesystem::create_directory(dir.path("sub"));
  entries += 1;
  auto onto_folder = export_merged({input}, settings_for(dir.path("sub"), "csv"));
  EXPECT_EQ(onto_folder.error(), "Could not create file: Is a directory (os error 21)");
  auto xlsx_no_folder = export_merged({input}, settings_for(dir.path("nope/out.xlsx"), "xlsx"));
  EXPECT_EQ(xlsx_no_folder.error(), "Failed to save XLSX: No such file or directory (os error 2)");
  auto xlsx_onto_folder = export_merged({input}, settings_for(dir.path("sub"), "xlsx"));
  EXPECT_EQ(xlsx_onto_folder.error(), "Failed to save XLSX: Is a directory (os error 21)");
  EXPECT_EQ(dir.entry_count(), entries);
  // Success replaces the file.
  ASSERT_TRUE(export_merged({input}, settings_for(existing, "csv")).ok());
  EXPECT_EQ(dir.read("keep.csv"), "a\n1\n");
}

// An export over an existing file keeps what the user set on it: a private file stays
// private and keeps its owner, and a link stays a link to the file that takes the new data.
TEST(ExportOverExistingOutput, KeepsModeOwnerGroupAndLinks) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  const bool root = ::geteuid() == 0;  // only root may give a file to another user
  for (const std::string format : {"csv", "xlsx"}) {
    std::string target = dir.write("private." + format, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(export_merged({input}, settings_for(target, format)).ok()) << format;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << format;
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u) << format;
      EXPECT_EQ(info.st_gid, 65534u) << format;
    }

    std::string real = dir.write("real/out." + format, "old");
    std::string link = dir.path("link." + format);
    fs::create_symlink("real/out." + format, link);
    auto written = export_merged({input}, settings_for(link, format));
    ASSERT_TRUE(written.ok()) << format;
    EXPECT_EQ(*written, link);
    EXPECT_TRUE(fs::is_symlink(link)) << format;
    if (format == "csv") {
      EXPECT_EQ(dir.read("real/out.csv"), "a\n1\n");
    } else {
      EXPECT_EQ(read_back(real), (std::vector<std::vector<std::string>>{{"a"}, {"1"}}));
    }
  }
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"in.csv", "link.csv", "link.xlsx", "private.csv", "private.xlsx",
                                      "real", "real/out.csv", "real/out.xlsx"}));
}

// After a power loss the output must hold its data: they are flushed before the rename that
// puts them in place, and the folder's entry after it.
TEST(ExportOverExistingOutput, DataReachTheDiskBeforeTheRename) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  for (const std::string format : {"csv", "xlsx"}) {
    std::string target = dir.write("out." + format, "old");
    FakeOs fake;
    ScopedOs seam(fake);
    ASSERT_TRUE(export_merged({input}, settings_for(target, format)).ok()) << format;
    auto rename = std::find_if(fake.calls.begin(), fake.calls.end(),
                               [](const std::string& call) { return call.starts_with("rename "); });
    ASSERT_NE(rename, fake.calls.end()) << format;
    std::string temp = rename->substr(7, rename->find(" -> ") - 7);
    EXPECT_EQ(*rename, "rename " + temp + " -> " + target);
    EXPECT_NE(std::find(fake.calls.begin(), rename, "fsync " + temp), rename) << format;
    EXPECT_NE(std::find(rename, fake.calls.end(), "fsync " + dir.path().string()), fake.calls.end())
        << format;
  }
}

// A failed write answers the system's own text, and the old file stays as it was.
TEST(ExportOverExistingOutput, WriteFailuresGiveTheSystemsTextAndKeepTheOldFile) {
  struct Case {
    int write_error;
    int fsync_error;
    std::string error;
  };
  const std::vector<Case> cases = {
      {ENOSPC, 0, "Failed to write: No space left on device (os error 28)"},
      {EDQUOT, 0, "Failed to write: Disk quota exceeded (os error 122)"},
      {0, EIO, "Failed to write: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto input = config_for(dir.write("in.csv", "a\n1\n"));
    dir.write("keep.csv", "precious\n");
    FakeOs fake;
    fake.write_error = c.write_error;
    fake.fsync_error = c.fsync_error;
    ScopedOs seam(fake);
    auto written = export_merged({input}, settings_for(dir.path("keep.csv"), "csv"));
    ASSERT_FALSE(written.ok()) << c.error;
    EXPECT_EQ(written.error(), c.error);
    EXPECT_EQ(dir.read("keep.csv"), "precious\n");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.csv", "keep.csv"}));
  }
}

// A file the user may write, in a folder that takes no new file: written in place (the same
// file), with no temporary file to leave behind when a write fails.
TEST(ExportOverExistingOutput, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  std::string target = dir.write("out.csv", "old contents, longer than the new");
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  FakeOs fake;
  fake.open_error = [](const std::string& path) {
    return path.find(".vexmar-") != std::string::npos ? EACCES : 0;
  };
  ScopedOs seam(fake);

  ASSERT_TRUE(export_merged({input}, settings_for(target, "csv")).ok());
  EXPECT_EQ(dir.read("out.csv"), "a\n1\n");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  EXPECT_EQ(export_merged({input}, settings_for(dir.path("new.csv"), "csv")).error(),
            "Could not create file: Permission denied (os error 13)");
  fake.write_error = ENOSPC;
  EXPECT_EQ(export_merged({input}, settings_for(target, "csv")).error(),
            "Failed to write: No space left on device (os error 28)");
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.csv", "out.csv"}));
}

// A NUL would cut the path short, to another file: such a path is refused, nothing written.
TEST(ExportOutputPath, ANulCharacterIsRefused) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  struct Case {
    std::string format;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"csv", "Could not create file: Invalid argument (os error 22)"},
      {"tsv", "Could not create file: Invalid argument (os error 22)"},
      {"xlsx", "Failed to save XLSX: Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    std::string cut = dir.path("out." + c.format);
    auto written = export_merged({input}, settings_for(cut + std::string("\0.x", 3), c.format));
    ASSERT_FALSE(written.ok()) << c.format;
    EXPECT_EQ(written.error(), c.error);
  }
  // An input path holding a NUL is no more read than written.
  auto cut_input = config_for(dir.path("in.csv") + std::string("\0.csv", 5));
  EXPECT_EQ(export_merged({cut_input}, settings_for(dir.path("out.csv"), "csv")).error(),
            "Could not read file: Invalid argument (os error 22)");
  std::string cut_book = dir.path("in.csv") + std::string("\0.xlsx", 6);
  EXPECT_EQ(export_merged({config_for(cut_book)}, settings_for(dir.path("out.csv"), "csv")).error(),
            "Could not open '" + cut_book + "': Xlsx error: I/O error: Invalid argument (os error 22)");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"in.csv"});
}

}  // namespace
}  // namespace vexmar::merge
