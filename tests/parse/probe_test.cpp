/*
 * Drives probe_file from a path on disk to the FileMeta it answers (format, sheet names, header,
 * row count and a short preview) or to its exact error text. The inputs are written through the
 * fixture's dir_, mostly as small delimited files, with workbooks built by write_xlsx_package. The
 * last test puts a FakeOs in place through ScopedOs, so that a read fails at a chosen byte while
 * probe_file is called as usual.
 */
#include "parse/probe/probe.h"

#include <gtest/gtest.h>

#include "support/fake_os.h"
#include "support/temp_dir.h"
#include "xlsx_package.h"

namespace vexmar::parse {
namespace {

using Rows = std::vector<TextRow>;

// GoogleTest builds a new fixture object for each test, so dir_ lives just as long as the test
// that writes into it.
class ProbeTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
};

struct ProbeCase {
  const char* file;
  // A std::string, because the UTF-16 case holds NUL bytes at which a C string would end. That
  // case passes its length: 2 bytes of mark and 7 units of 2 bytes make 16. In it, \0001 is the
  // escape \000 followed by the digit 1, as an octal escape takes at most three digits.
  std::string content;
  const char* format;
  TextRow columns;
  uint64_t row_count;
  Rows preview;
};

TEST_F(ProbeTest, DelimitedFilesAnswerColumnsCountAndPreview) {
  // The header is neither counted nor previewed, and the preview stops at five records:
  // eight_records.csv has a header and seven records, so the count is 7 and the preview ends at 5.
  // Empty lines are skipped, but a line of three spaces is a record with one field, which makes
  // two records in blank_lines.csv. Records shorter or longer than the header keep their own
  // length. A line break inside quotes does not end a record.
  const ProbeCase cases[] = {
      {"empty.csv", "", "csv", {}, 0, {}},
      {"header_only.csv", "a,b,c\n", "csv", {"a", "b", "c"}, 0, {}},
      {"blank_lines.csv", "a,b\n\n1,2\r\n\r\n   \n", "csv", {"a", "b"}, 2, {{"1", "2"}, {"   "}}},
      {"ragged.csv",
       "a,b,c\n1,2\n1,2,3,4,5\n",
       "csv",
       {"a", "b", "c"},
       2,
       {{"1", "2"}, {"1", "2", "3", "4", "5"}}},
      {"quoted_line_break.csv",
       "id,note\n1,\"two\nlines\"\n2,x\n",
       "csv",
       {"id", "note"},
       2,
       {{"1", "two\nlines"}, {"2", "x"}}},
      {"eight_records.csv", "h\n1\n2\n3\n4\n5\n6\n7\n", "csv", {"h"}, 7, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}},
      {"semicolons.txt", "a;b\n1;2,5\n", "txt", {"a", "b"}, 1, {{"1", "2,5"}}},
      {"Report.CSV", "x,y\n", "csv", {"x", "y"}, 0, {}},
      {"tabs_always.tsv", "a,b\tc\n1,2\t3\n", "tsv", {"a,b", "c"}, 1, {{"1,2", "3"}}},
      {"utf16le_bom.csv",
       std::string("\xFF\xFE"
                   "a\0;\0b\0\n\0001\0;\0002\0",
                   16),
       "csv",
       {"a", "b"},
       1,
       {{"1", "2"}}},
      {"utf8_bom.csv",
       "\xEF\xBB\xBF"
       "id,name\n1,\xC3\xA9\n",
       "csv",
       {"id", "name"},
       1,
       {{"1", "\xC3\xA9"}}},
  };
  for (const ProbeCase& c : cases) {
    std::string path = dir_.write(c.file, c.content);
    Result<FileMeta> meta = probe_file(path);
    ASSERT_TRUE(meta.ok()) << c.file << ": " << meta.error();
    EXPECT_EQ(meta->path, path) << c.file;
    EXPECT_EQ(meta->filename, c.file) << c.file;
    EXPECT_EQ(meta->format, c.format) << c.file;
    // A delimited file has no sheets of its own and answers this one fixed name.
    EXPECT_EQ(meta->sheets, std::vector<std::string>{"Sheet1"}) << c.file;
    EXPECT_EQ(meta->columns, c.columns) << c.file;
    EXPECT_EQ(meta->row_count, c.row_count) << c.file;
    EXPECT_EQ(meta->preview_rows, c.preview) << c.file;
  }
}

TEST_F(ProbeTest, ParseDelimitedFileTakesTheDelimiterGiven) {
  std::string path = dir_.write("data.csv", "a;b,c\n1;2,3\n");
  // The header holds one semicolon and one comma, a tie that detection would give to the comma.
  // The field "b,c" shows that the delimiter passed in is used instead.
  Result<FileMeta> meta = parse_delimited_file(path, Delimiter::Semicolon, "csv");
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->columns, (TextRow{"a", "b,c"}));
  EXPECT_EQ(meta->row_count, 1u);
}

TEST_F(ProbeTest, FailuresAnswerTheirExactText) {
  struct Case {
    std::string path;
    std::string error;
  };
  // The extension is lower-cased beyond ASCII too, so .DÉJÀ is reported as .déjà. A name without a
  // dot, or with its only dot in front, has no extension. The strings that begin with \0 pass
  // their length, since a constructor given the pointer alone would stop at the NUL. Failures of a
  // workbook carry the reader's own prefix after "Could not open file", while delimited files
  // answer "Could not read file" or a decode error.
  const Case cases[] = {
      {dir_.write("book.xlsm", "x"), "Unsupported file format: .xlsm"},
      {dir_.write("book.xlsb", "x"), "Unsupported file format: .xlsb"},
      {dir_.write("data.json", "{}"), "Unsupported file format: .json"},
      {dir_.write("README", "x"), "Unsupported file format: ."},
      {dir_.write(".csv", "a,b"), "Unsupported file format: ."},
      {dir_.write("\xC3\x89T\xC3\x89.D\xC3\x89J\xC3\x80", "x"),
       "Unsupported file format: .d\xC3\xA9j\xC3\xA0"},
      {dir_.path("missing.csv"), "Could not read file: No such file or directory (os error 2)"},
      {dir_.path("missing.tsv"), "Could not read file: No such file or directory (os error 2)"},
      // A NUL would cut the path short, to a file that exists: nothing is read.
      {dir_.write("cut.csv", "a,b\n") + std::string("\0.csv", 5),
       "Could not read file: Invalid argument (os error 22)"},
      {dir_.write("cut.xlsx", "not a workbook") + std::string("\0.xlsx", 6),
       "Could not open file: Xlsx error: I/O error: Invalid argument (os error 22)"},
      {dir_.write("cut.ods", "not a workbook") + std::string("\0.ods", 5),
       "Could not open file: Ods error: I/O error: Invalid argument (os error 22)"},
      {dir_.write("cut.xls", "not a workbook") + std::string("\0.xls", 5),
       "Could not open file: Xls error: I/O error: Invalid argument (os error 22)"},
      {dir_.write("latin1.csv", "caf\xE9,x\n"),
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
      {dir_.write("lone_surrogate.txt", std::string("\xFF\xFE\x00\xD8\x41\x00", 6)),
       "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
      {dir_.write("lone_surrogate.tsv", std::string("\xFE\xFF\xDC\x00", 4)),
       "UTF-16 BE decode error: invalid utf-16: lone surrogate found"},
  };
  for (const Case& c : cases) {
    Result<FileMeta> meta = probe_file(c.path);
    ASSERT_FALSE(meta.ok()) << c.path;
    EXPECT_EQ(meta.error(), c.error) << c.path;
  }
}

// Two entries of one name: programs that take the first and the last show different data.
TEST_F(ProbeTest, AWorkbookWithTwoEntriesOfOneNameIsRefused) {
  std::string path = dir_.path("twice.xlsx");
  ASSERT_TRUE(testing::write_xlsx_package(path, "<worksheet><sheetData/></worksheet>"));
  // The expected error names sheet1.xml, so the # must come out as 1, which gives the entry the
  // name of the sheet part already in the package.
  ASSERT_TRUE(testing::add_stored_entries(path, {{"xl/worksheets/sheet#.xml", "<worksheet/>"}}));
  Result<FileMeta> meta = probe_file(path);
  ASSERT_FALSE(meta.ok());
  // The duplicate is refused on opening, before a sheet is read; otherwise the text would begin
  // with "Could not read sheet".
  EXPECT_EQ(meta.error(),
            "Could not open file: Xlsx error: Zip error: duplicate entry 'xl/worksheets/sheet1.xml'");
}

// A disk that fails partway through a file, in the middle of a delimited file and of a
// workbook's sheet part.
TEST_F(ProbeTest, AReadFailingPartwayAnswersTheSystemText) {
  std::string text = "a,b\n";
  std::string sheet = "<worksheet xmlns=\"" + std::string(testing::kMainNamespace) + "\"><sheetData>";
  // The product wraps modulo 2^32, which is well defined for unsigned values: row 2 gives
  // 1013904226. The row numbers, commas and line feeds of the delimited text alone come to 128,894
  // bytes, so its bad byte at 100'000 lies well inside the file.
  for (uint32_t row = 1; row <= 20000; ++row) {
    text += std::to_string(row) + "," + std::to_string(row * 2654435761u) + "\n";
    sheet += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
             std::to_string(row * 2654435761u) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  std::string book = dir_.path("book.xlsx");
  ASSERT_TRUE(testing::write_xlsx_package(book, sheet));
  const std::string sheet_name = "xl/worksheets/sheet1.xml";
  // In a zip archive an entry's name stands in its local header, followed by the extra field and
  // the data. The place just past the name is therefore about where the sheet's bytes begin, and
  // 1000 bytes further on lies within them.
  off_t sheet_data = static_cast<off_t>(test_support::read_file(book).find(sheet_name) + sheet_name.size());

  struct Case {
    std::string path;
    off_t bad_byte;
    std::string error;
  };
  const Case cases[] = {
      {dir_.write("data.csv", text), 100'000, "Could not read file: Input/output error (os error 5)"},
      {book, sheet_data + 1000,
       "Could not read sheet 'Sheet1': Xlsx error: I/O error: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test_support::FakeOs fake;
    fake.bad_byte = c.bad_byte;
    // Both files are written before the fake is in place. Locals are destroyed in reverse order,
    // so seam goes before fake on each pass, also when an ASSERT returns early.
    ScopedOs seam(fake);
    Result<FileMeta> meta = probe_file(c.path);
    ASSERT_FALSE(meta.ok());
    EXPECT_EQ(meta.error(), c.error);
  }
}

}  // namespace
}  // namespace vexmar::parse
