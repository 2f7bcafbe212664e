/*
 * Runs exports and previews on small files in a temporary folder and checks the returned path or
 * error text together with what is left on disk. Inputs go through config_for and choices through
 * settings_for into export_merged; delimited results are compared byte for byte, workbooks through
 * read_back. Quoting and the XLSX limits are tested on tables built by hand, without a merge. Disk
 * failures and the order of system calls come from a FakeOs that a ScopedOs puts in place for the
 * length of a scope. The last tests go through the worker threads, where a global flag set just
 * before a call makes the worker fail.
 */
#include "merge/export/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/os.h"
#include "merge/combine/preview.h"
#include "merge/export/delimited_writer.h"
#include "merge/export/xlsx_export.h"
#include "merge/worker_thread.h"
#include "merge_fixtures.h"
#include "parse/workbooks/workbook.h"
#include "support/fake_os.h"

namespace vexmar::merge {
namespace {

// The format is passed on as a plain word without a check, so a wrong word reaches export_merged
// and comes back as its error. Tests that need a join take these settings and change the direction
// and the join columns.
ExportSettings settings_for(const std::string& output, const std::string& format, bool header = true) {
  ExportSettings settings;
  settings.output_path = output;
  settings.format = format;
  settings.include_header = header;
  settings.merge_direction = "vertical";
  settings.keep_unmatched = true;
  return settings;
}

// Each text is tried both as a cell and as a column name, since both must follow the same quoting
// rules.
TEST(DelimitedField, QuotingRules) {
  struct Case {
    CellRef cell;
    char delimiter;
    std::string written;
  };
  // The cells are made from string literals, whose bytes live as long as the program, so no owner
  // has to be kept for them.
  auto text = [](const char* s) { return CellRef::short_text(s, std::strlen(s)); };
  const std::vector<Case> cases = {
      {CellRef::null(), ',', ""},
      {text(""), ',', "\"\""},
      {text("a,b"), ',', "\"a,b\""},
      {text("a\tb"), '\t', "\"a\tb\""},
      {text("a\tb"), ',', "a\tb"},
      {text("a\"b\"c"), ',', "\"a\"\"b\"\"c\""},
      {text("line\nbreak"), ';', "\"line\nbreak\""},
      {text("cr\ronly"), ',', "\"cr\ronly\""},
      {text("  spaced  "), ',', "  spaced  "},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // As a cell of the one row, and, when it is text, as the column's name in the header.
    Table row;
    row.add_column(Column{"h", ColumnCells(CellVector{c.cell})});
    row.set_height(1);
    // The delimiter is passed apart from the settings, so the tab and semicolon cases can run
    // under the word csv. With the header off the file holds just the one cell and its newline.
    ASSERT_TRUE(write_delimited(row, settings_for(dir.path("cell.out"), "csv", false), c.delimiter).ok());
    EXPECT_EQ(dir.read("cell.out"), c.written + "\n");
    if (c.cell.is_null()) continue;
    Table header;
    // The column has no cells and the height is left alone, so the header line is all that is
    // written.
    header.add_column(Column{std::string(c.cell.text()), ColumnCells(CellVector{})});
    ASSERT_TRUE(write_delimited(header, settings_for(dir.path("header.out"), "csv"), c.delimiter).ok());
    EXPECT_EQ(dir.read("header.out"), c.written + "\n");
  }
}

TEST(ExportMerged, DelimitedFormats) {
  TempDir dir;
  auto f1 = config_for(dir.write("in.csv", "h1,,h3\n1,\"\",x\n,,\n"));
  struct Case {
    std::string format;
    bool header;
    std::string written;
  };
  // The last input row has only empty cells and must still come out as a row: two delimiters and a
  // newline, not a skipped line.
  const std::vector<Case> cases = {
      {"csv", true, "h1,\"\",h3\n1,,x\n,,\n"},
      {"tsv", false, "1\t\tx\n\t\t\n"},
      {"txt", true, "h1,\"\",h3\n1,,x\n,,\n"},
  };
  for (const auto& c : cases) {
    auto written = export_merged({f1}, settings_for(dir.path("out." + c.format), c.format, c.header));
    ASSERT_TRUE(written.ok()) << written.error();
    // The result of a successful export is the output path as it was given.
    EXPECT_EQ(*written, dir.path("out." + c.format));
    EXPECT_EQ(dir.read("out." + c.format), c.written) << c.format;
  }
  auto semicolons = config_for(dir.write("semi.txt", "a;b,c;d\n1;2;3\n"));
  ASSERT_TRUE(export_merged({semicolons}, settings_for(dir.path("semi_out.txt"), "txt")).ok());
  // The first line splits into three fields at the semicolons, and the comma in the middle one is
  // plain text.
  EXPECT_EQ(dir.read("semi_out.txt"), "a;b,c;d\n1;2;3\n");
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("none.txt"), "txt")).ok());
  EXPECT_EQ(dir.read("none.txt"), "\n");
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("none.csv"), "csv", false)).ok());
  EXPECT_EQ(dir.read("none.csv"), "");
  // Rows whose every column was excluded: nothing but the header line.
  ASSERT_TRUE(export_merged({config_for(dir.write("all_out.csv", "a\n1\n2\n"), 0, false, {"a"})},
                            settings_for(dir.path("cols.csv"), "csv"))
                  .ok());
  // The input's two rows leave no blank lines behind once their only column is gone; the single
  // newline is the header's.
  EXPECT_EQ(dir.read("cols.csv"), "\n");
}

TEST(ExportMerged, ManyRowsKeepTheirOrder) {
  TempDir dir;
  std::string input = "n,text\n";
  // Row 7, for example, is 7,"v,7" with a newline: the number is bare and the text is quoted for
  // its comma, just as the writer would do it.
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + ",\"v," + std::to_string(i) + "\"\n";
  auto written =
      export_merged({config_for(dir.write("big.csv", input))}, settings_for(dir.path("big_out.csv"), "csv"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(dir.read("big_out.csv"), input);
}

// A failed export leaves the file the user already had untouched, and no temporary behind.
TEST(ExportMerged, FailuresLeaveExistingOutputUntouched) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  std::string existing = dir.write("keep.csv", "precious\n");
  // Counted before the exports, so that a leftover temporary shows up as one entry too many.
  size_t entries = dir.entry_count();
  struct Case {
    std::vector<FileConfig> files;
    std::string format;
    std::string error;
  };
  // One character over the cell limit, so the export fails on the content of a cell after the
  // input was read without trouble.
  std::string big(32768, 'x');
  // Format words are matched by exact case, so CSV is refused where csv is accepted. Building this
  // table also writes long.csv, which is why the expected count goes up by one afterwards;
  // missing.csv is only named.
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
  // The folder of the output must exist: an export does not create it. Delimited and XLSX outputs
  // report the same system error, each behind its own opening words.
  auto no_folder = export_merged({input}, settings_for(dir.path("nope/out.csv"), "csv"));
  EXPECT_EQ(no_folder.error(), "Could not create file: No such file or directory (os error 2)");
  std::filesystem::create_directory(dir.path("sub"));
  // The new folder counts as an entry as well.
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

// The static list owns the texts for the rest of the run, because the cells are made from pointers
// into it. Each call adds a list and leaves the earlier ones alone, so tables from several calls
// can be used side by side.
Table one_column(const std::string& name, const std::vector<std::string>& texts) {
  static std::vector<std::vector<std::string>> keep_alive;
  keep_alive.push_back(texts);
  CellVector cells;
  for (const auto& text : keep_alive.back()) cells.push_back(CellRef::short_text(text.data(), text.size()));
  Table table;
  table.set_height(cells.size());
  table.add_column(Column{name, ColumnCells(std::move(cells))});
  return table;
}

// Header names are checked with their own error text, and only when the header is to be written;
// cells are checked at the row where they would land, which the header shifts by one.
TEST(XlsxLimits, CheckedInWriteOrder) {
  std::string fits;
  // The loop ends exactly at the limit, and the header test after it starts one above, so both
  // sides of the boundary are covered.
  for (int i = 0; i < 32767; ++i) fits += "\U0001F600";  // 4 bytes, one character each
  EXPECT_TRUE(check_xlsx_limits(one_column("a", {fits}), true).ok());
  EXPECT_EQ(check_xlsx_limits(one_column(std::string(32768, 'h'), {"x"}), true).error(),
            "Header write error: String exceeds Excel's limit of 32,767 characters.");
  Table tall;
  // With the header this table would need 1,048,577 rows, yet it passes because it has no text to
  // place there.
  tall.add_column(Column{"a", ColumnCells::nulls(kXlsxMaxRows)});
  tall.set_height(kXlsxMaxRows);
  EXPECT_TRUE(check_xlsx_limits(tall, true).ok());  // null cells are never written
  static const std::string value = "v";
  CellVector cells(kXlsxMaxRows);
  cells.back() = CellRef::short_text(value.data(), value.size());
  Table last_row;
  last_row.add_column(Column{"a", ColumnCells(std::move(cells))});
  last_row.set_height(kXlsxMaxRows);
  EXPECT_TRUE(check_xlsx_limits(last_row, false).ok());
  EXPECT_EQ(check_xlsx_limits(last_row, true).error(),
            "Cell write error: Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  Table wide;
  // Runs from c0 to c16384, which is 16,385 columns against the 16,384 allowed.
  for (size_t i = 0; i <= kXlsxMaxColumns; ++i) {
    wide.add_column(Column{'c' + std::to_string(i), ColumnCells::nulls(1)});
  }
  wide.set_height(1);
  EXPECT_EQ(check_xlsx_limits(wide, true).error(),
            "Header write error: Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  EXPECT_TRUE(check_xlsx_limits(wide, false).ok());
}

// Gives the sheet as texts and checks on the way that the workbook has one sheet, named Sheet1.
// Empty cells come back as empty strings, so a null and an empty text look the same here.
std::vector<std::vector<std::string>> read_back(const std::string& path) {
  auto workbook = parse::open_xlsx(path);
  EXPECT_TRUE(workbook.ok()) << (workbook.ok() ? "" : workbook.error());
  // An ASSERT would need a function that returns nothing, so a workbook that did not open ends the
  // helper with an empty result after the failure is recorded.
  if (!workbook.ok()) return {};
  EXPECT_EQ((*workbook)->sheet_names(), std::vector<std::string>{"Sheet1"});
  auto range = (*workbook)->read_sheet("Sheet1");
  EXPECT_TRUE(range.ok());
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < range->height; ++r) {
    rows.emplace_back();
    for (size_t c = 0; c < range->width; ++c) {
      const auto& cell = range->at(r, c);
      // Checked before the conversion to text, which would hide a number or a date stored with its
      // own type.
      EXPECT_TRUE(cell.kind() == parse::CellValue::Kind::Text || cell.is_empty());
      rows.back().push_back(parse::cell_to_text(cell));
    }
  }
  return rows;
}

TEST(ExportMerged, XlsxTextCellsReadBack) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "num,,date\n007,\"\",2024-01-02\n,x,\u00e9\n"));
  auto written = export_merged({input}, settings_for(dir.path("out.xlsx"), "xlsx"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_back(dir.path("out.xlsx")),
            (std::vector<std::vector<std::string>>{
                {"num", "", "date"}, {"007", "", "2024-01-02"}, {"", "x", "\u00e9"}}));
  ASSERT_TRUE(export_merged({input}, settings_for(dir.path("nohead.xlsx"), "xlsx", false)).ok());
  // The two data rows alone, without a row for the names.
  EXPECT_EQ(read_back(dir.path("nohead.xlsx")).size(), 2u);
  // Two files stack into one sheet, the second's missing column left empty.
  auto second = config_for(dir.write("second.csv", "date,num\nd2,n2\n"));
  // Columns are matched by name, not by place: the second file has date before num, and its values
  // still land as n2 under num and d2 under date.
  ASSERT_TRUE(export_merged({input, second}, settings_for(dir.path("two.xlsx"), "xlsx")).ok());
  EXPECT_EQ(read_back(dir.path("two.xlsx")),
            (std::vector<std::vector<std::string>>{
                {"num", "", "date"}, {"007", "", "2024-01-02"}, {"", "x", "\u00e9"}, {"n2", "", "d2"}}));
  // A NUL byte does not cut the text short.
  auto nul = config_for(dir.write("nul.csv", std::string("h\na\0b\n", 6)));
  ASSERT_TRUE(export_merged({nul}, settings_for(dir.path("nul.xlsx"), "xlsx", false)).ok());
  auto nul_rows = read_back(dir.path("nul.xlsx"));
  ASSERT_EQ(nul_rows.size(), 1u);
  // A text cut at the NUL would have length 1.
  EXPECT_EQ(nul_rows[0][0].size(), 3u);
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("empty.xlsx"), "xlsx")).ok());
  EXPECT_TRUE(read_back(dir.path("empty.xlsx")).empty());
}

namespace fs = std::filesystem;
using test_support::FakeOs;

// Folders are listed too, by paths relative to the given one. The paths are compared as text only,
// so a link appears under its own name and not its target's.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  // The order of directory iteration is unspecified, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// An export over an existing file keeps what the user set on it: a private file stays
// private and keeps its owner, and a link stays a link to the file that takes the new data.
TEST(ExportOverExistingOutput, KeepsModeOwnerGroupAndLinks) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  const bool root = ::geteuid() == 0;  // only root may give a file to another user
  for (const std::string format : {"csv", "xlsx"}) {
    std::string target = dir.write("private." + format, "old");
    // The mode is set outright so that the starting point does not depend on the umask of the test
    // run.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(export_merged({input}, settings_for(target, format)).ok()) << format;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << format;
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u) << format;
      EXPECT_EQ(info.st_gid, 65534u) << format;
    }

    std::string real = dir.write("real/out." + format, "old");
    std::string link = dir.path("link." + format);
    // The link's target is relative, so it has to be resolved from the folder of the link and not
    // from the working directory.
    fs::create_symlink("real/out." + format, link);
    auto written = export_merged({input}, settings_for(link, format));
    ASSERT_TRUE(written.ok()) << format;
    // The answer is the path the user gave, not the file the link leads to.
    EXPECT_EQ(*written, link);
    EXPECT_TRUE(fs::is_symlink(link)) << format;
    if (format == "csv") {
      EXPECT_EQ(dir.read("real/out.csv"), "a\n1\n");
    } else {
      EXPECT_EQ(read_back(real), (std::vector<std::vector<std::string>>{{"a"}, {"1"}}));
    }
  }
  // The complete list shows that no temporary is left, neither beside the links nor in the folder
  // of the real file.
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
    // Declared after the fake, the seam is destroyed before it. Both are made anew for each
    // format, so the log holds the calls of one export.
    ScopedOs seam(fake);
    ASSERT_TRUE(export_merged({input}, settings_for(target, format)).ok()) << format;
    auto rename = std::find_if(fake.calls.begin(), fake.calls.end(),
                               [](const std::string& call) { return call.starts_with("rename "); });
    ASSERT_NE(rename, fake.calls.end()) << format;
    // The prefix takes 7 characters, and the name ends where the arrow begins: in "rename /t/x ->
    // /t/y" the arrow is at 11, so 4 characters from 7 give /t/x.
    std::string temp = rename->substr(7, rename->find(" -> ") - 7);
    EXPECT_EQ(*rename, "rename " + temp + " -> " + target);
    // The search stops at the rename and returns it when nothing is found, so the flush of the
    // temporary must come earlier in the log. The next check searches from the rename onwards for
    // the flush of the folder.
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
  // A zero leaves that call without an error. In the last case the writes succeed and only the
  // flush fails, which must fail the export just the same. The numbers in the texts are those of
  // Linux.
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
    // The temporary has to be removed after a failed write and after a failed flush alike.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.csv", "keep.csv"}));
  }
}

// A file the user may write, in a folder that takes no new file: written in place (the same
// file), with no temporary file to leave behind when a write fails.
TEST(ExportOverExistingOutput, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  // The old text has 33 bytes and the new one 4, so a file that was overwritten but not shortened
  // would show the rest of the old text.
  std::string target = dir.write("out.csv", "old contents, longer than the new");
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  FakeOs fake;
  fake.open_error = [](const std::string& path) {
    // Only names holding this marker are refused, which is how the temporary files are recognised;
    // opening the output itself still works.
    return path.find(".vexmar-") != std::string::npos ? EACCES : 0;
  };
  ScopedOs seam(fake);

  ASSERT_TRUE(export_merged({input}, settings_for(target, "csv")).ok());
  EXPECT_EQ(dir.read("out.csv"), "a\n1\n");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  // An equal inode number means the same file was written, not another one renamed over it.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // There is no file here to write in place, so the refusal of the temporary ends the export. The
  // fake would let new.csv itself be opened, so the error also shows that it is not created
  // directly.
  EXPECT_EQ(export_merged({input}, settings_for(dir.path("new.csv"), "csv")).error(),
            "Could not create file: Permission denied (os error 13)");
  // The fake is still in place, so the change takes effect with the next export. Only the error
  // and the list of files are checked after it, not what out.csv then holds.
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
    // The length is given because a literal on its own would end at its first byte. A system call
    // would read the path only up to the NUL, which is a valid name such as out.csv, so the
    // refusal has to come before that.
    auto written = export_merged({input}, settings_for(cut + std::string("\0.x", 3), c.format));
    ASSERT_FALSE(written.ok()) << c.format;
    EXPECT_EQ(written.error(), c.error);
  }
  // An input path holding a NUL is no more read than written.
  auto cut_input = config_for(dir.path("in.csv") + std::string("\0.csv", 5));
  // The part before the NUL names a file that exists, so a path cut short would have been read
  // without an error.
  EXPECT_EQ(export_merged({cut_input}, settings_for(dir.path("out.csv"), "csv")).error(),
            "Could not read file: Invalid argument (os error 22)");
  // The ending after the NUL sends the path to the workbook reader, whose message quotes it whole,
  // NUL included.
  std::string cut_book = dir.path("in.csv") + std::string("\0.xlsx", 6);
  EXPECT_EQ(export_merged({config_for(cut_book)}, settings_for(dir.path("out.csv"), "csv")).error(),
            "Could not open '" + cut_book + "': Xlsx error: I/O error: Invalid argument (os error 22)");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"in.csv"});
}

// Errors of the merge pass through the thread unchanged, while a worker that breaks down becomes
// an ordinary error with a fixed text.
TEST(SpawnMergeThread, AnswersPathErrorsAndPanics) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  EXPECT_EQ(*spawn_merge_thread({input}, settings_for(dir.path("o.csv"), "csv")), dir.path("o.csv"));
  ExportSettings join = settings_for(dir.path("j.csv"), "csv");
  join.merge_direction = "horizontal";
  join.join_columns = {"id"};
  // The input has only the column a, so the join fails; files are counted from 1 in the message.
  EXPECT_EQ(spawn_merge_thread({input}, join).error(), "Join column 'id' not found in file 1.");
  // Set before each of the two calls, since merge and preview start their own workers and answer
  // with their own texts.
  fail_next_worker_for_testing = true;
  EXPECT_EQ(spawn_merge_thread({input}, settings_for(dir.path("p.csv"), "csv")).error(),
            "Merge thread panicked");
  fail_next_worker_for_testing = true;
  EXPECT_EQ(run_preview({input}, {}).error(), "Preview thread panicked");
}

TEST(Preview, FirstHundredRowsInColumnOrder) {
  TempDir dir;
  std::string input = "b,a\n";
  for (int i = 0; i < 250; ++i) input += std::to_string(i) + ",\n";
  auto rows = run_preview({config_for(dir.write("in.csv", input))}, {});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 100u);
  // Row 99 is the last one shown. Its pairs follow the header, b before a, and the empty cell is
  // kept as an empty string instead of being left out.
  EXPECT_EQ((*rows)[99], (PreviewRow{{"b", "99"}, {"a", ""}}));
  EXPECT_TRUE(run_preview({}, {.keep_unmatched = true})->empty());
  EXPECT_EQ(run_preview({config_for(dir.path("gone.csv"))}, {}).error(),
            "Could not read file: No such file or directory (os error 2)");
  // Rows without columns give empty rows.
  auto empty_maps = run_preview({config_for(dir.write("x.csv", "A,B\n1,2\n"), 0, false, {"A"}),
                                 config_for(dir.write("y.csv", "A,B\n3,4\n"), 0, false, {"B"})},
                                {.keep_unmatched = true});
  // One file excludes A and the other B, and neither column survives the merge. Both rows are
  // still there, each without any pairs.
  EXPECT_EQ(*empty_maps, (std::vector<PreviewRow>{{}, {}}));
}

}  // namespace
}  // namespace vexmar::merge
