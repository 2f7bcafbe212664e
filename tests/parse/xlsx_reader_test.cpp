/*
 * Runs the xlsx reader against fixture workbooks and checks what comes back, either as cell kinds
 * and texts or as whole text rows. A workbook is opened first, a sheet is then read by name into a
 * range, and the range is compared directly or turned into rows. Each step yields a result that
 * holds a value or an error text, so the tests assert success before they dereference it and
 * compare the full text where a failure is expected. The last test writes its own package to reach
 * a size limit exactly.
 */
#include <gtest/gtest.h>

#include <map>

#include "parse/workbooks/range_builder.h"
#include "parse/workbooks/workbook.h"
#include "support/temp_dir.h"
#include "workbook_fixtures.h"
#include "xlsx_package.h"

namespace vexmar::parse {
namespace {

using testing::read_failure;
using testing::read_sheet_rows;
using testing::workbook_fixture;

// Column A of cell_kinds.xlsx names a case; column B holds its value.
std::map<std::string, CellValue> cells_by_label(const CellRange& range) {
  // Needs a range of at least two columns if it has rows; a range of height 0 gives an empty map.
  // A label that occurs twice keeps the value of its last row.
  std::map<std::string, CellValue> cells;
  for (size_t row_idx = 0; row_idx < range.height; ++row_idx) {
    cells[std::string(range.at(row_idx, 0).as_text())] = range.at(row_idx, 1);
  }
  return cells;
}

// The same cases as xlsxwriter writes them and after a round trip through LibreOffice.
class XlsxCellKinds : public ::testing::TestWithParam<const char*> {
 protected:
  // A fatal assertion in here makes GoogleTest skip the test body, so the body may rely on both
  // members being filled.
  void SetUp() override {
    auto workbook = open_xlsx(workbook_fixture(GetParam()));
    ASSERT_TRUE(workbook) << workbook.error();
    // The workbook is local to this method, so the test body uses the range and its cells after
    // this handle to the workbook is gone.
    auto range = (*workbook)->read_sheet("Kinds");
    ASSERT_TRUE(range) << range.error();
    range_ = std::move(*range);
    // Built from the member after the move, since the local range has already given up its
    // contents.
    cells_ = cells_by_label(range_);
  }
  // Declared before cells_ and therefore destroyed after it, so the copied values never outlive
  // the range they came from.
  CellRange range_;
  std::map<std::string, CellValue> cells_;
};

// One table serves both writers, so a difference in how they store a value or its number format
// must not show in kind or text.
TEST_P(XlsxCellKinds, EveryKindReadsAsItsText) {
  struct Case {
    const char* label;
    CellValue::Kind kind;
    const char* text;
  };
  // Numbers are written out without an exponent or a trailing ".0", so the huge one has 21 digits.
  // Dates and times keep the DateTime kind but print as their serial: 45123.5 is noon of day
  // 45123, and an elapsed 1.5 is 36 hours.
  const Case cases[] = {
      {"float_whole", CellValue::Kind::Float, "3"},
      {"float_fraction", CellValue::Kind::Float, "2.5"},
      {"float_tenth", CellValue::Kind::Float, "0.1"},
      {"float_tiny", CellValue::Kind::Float, "0.0000001"},
      {"float_negative", CellValue::Kind::Float, "-3"},
      {"float_huge", CellValue::Kind::Float, "100000000000000000000"},
      {"date", CellValue::Kind::DateTime, "45123"},
      {"date_time", CellValue::Kind::DateTime, "45123.5"},
      {"time", CellValue::Kind::DateTime, "0.25"},
      {"builtin_date", CellValue::Kind::DateTime, "45123"},
      {"elapsed", CellValue::Kind::DateTime, "1.5"},
      {"fixed", CellValue::Kind::Float, "1.25"},
      {"quoted_d", CellValue::Kind::Float, "7"},
      {"bool_true", CellValue::Kind::Boolean, "true"},
      {"bool_false", CellValue::Kind::Boolean, "false"},
      {"error_div0", CellValue::Kind::Error, "#ERR:Div0"},
      {"error_na", CellValue::Kind::Error, "#ERR:NA"},
      {"error_value", CellValue::Kind::Error, "#ERR:Value"},
      {"formula_number", CellValue::Kind::Float, "2"},
      {"formula_text", CellValue::Kind::Text, "ab"},
      {"formula_bool", CellValue::Kind::Boolean, "true"},
      {"spaces", CellValue::Kind::Text, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Must come before the lookups below: operator[] on a missing label would insert a default
    // cell and hide that the row is absent.
    ASSERT_TRUE(cells_.count(c.label));
    EXPECT_EQ(cells_[c.label].kind(), c.kind);
    EXPECT_EQ(cell_to_text(cells_[c.label]), c.text);
  }
  EXPECT_EQ(range_.width, 2u);
  // One row more than there are cases, so 22 cases need a height of 23. A row added to the
  // fixtures without a case here fails the test.
  EXPECT_EQ(range_.height, 1u + std::size(cases));
}

// The parameter is the fixture's file name, which SetUp opens, so the whole table runs once for
// each file.
INSTANTIATE_TEST_SUITE_P(Writers, XlsxCellKinds,
                         ::testing::Values("cell_kinds.xlsx", "libreoffice_cell_kinds.xlsx"));

// The range begins at its first used cell, so index 0 means column C and row 5. The blank sheet
// row 7 lies between used rows and stays as a row of two empty texts, which keeps the row
// distances intact.
TEST(XlsxReader, ValuesStartingAtC5KeepEmptyRowsInsideTheRange) {
  auto rows = read_sheet_rows(workbook_fixture("values_start_at_c5.xlsx"), "Data");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<TextRow> expected = {{"name", "qty"}, {"a", "1"}, {"", ""}, {"b", "2"}};
  EXPECT_EQ(*rows, expected);
}

TEST(XlsxReader, ListsEverySheetInOrderHiddenIncludedAndReadsAnEmptySheetAsNoRows) {
  auto workbook = open_xlsx(workbook_fixture("several_sheets.xlsx"));
  ASSERT_TRUE(workbook) << workbook.error();
  EXPECT_EQ((*workbook)->sheet_names(), (std::vector<std::string>{"Empty", "Hidden", "Data"}));
  // A sheet without cells is a success with height 0, not an error, unlike the unknown sheet name
  // at the end of this test.
  auto empty = (*workbook)->read_sheet("Empty");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->height, 0u);
  EXPECT_TRUE(range_to_rows(*empty).empty());
  auto hidden = (*workbook)->read_sheet("Hidden");
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_EQ(range_to_rows(*hidden), (std::vector<TextRow>{{"secret"}}));
  EXPECT_EQ(read_failure(workbook_fixture("several_sheets.xlsx"), "Nope"),
            "Xlsx error: Worksheet 'Nope' not found");
}

TEST(XlsxReader, TextsKeepLengthSpacesLineBreaksAndNonAsciiAndJoinRichRuns) {
  auto rows = read_sheet_rows(workbook_fixture("strings.xlsx"), "Strings");
  ASSERT_TRUE(rows) << rows.error();
  // Fatal, because the lines below index all six rows.
  ASSERT_EQ(rows->size(), 6u);
  // The loop adds 16 characters at a time and stops at 32768, so the resize drops the last one.
  // The repeating pattern makes lost or shifted characters show, not just a wrong length.
  std::string long_text;
  while (long_text.size() < 32767) long_text += "0123456789abcdef";
  long_text.resize(32767);
  EXPECT_EQ((*rows)[0][0], long_text);
  EXPECT_EQ((*rows)[1][0], "Grüße, 日本語, 😀");
  EXPECT_EQ((*rows)[2][0], "  spaced  ");
  EXPECT_EQ((*rows)[3][0], "bold and plain");
  EXPECT_EQ((*rows)[4][0], "line1\nline2");
  EXPECT_EQ((*rows)[5][0], "Grüße, 日本語, 😀");
}

TEST(XlsxReader, SharedStringsAreStoredOnceAndViewedByEveryCell) {
  auto workbook = open_xlsx(workbook_fixture("strings.xlsx"));
  ASSERT_TRUE(workbook);
  auto range = (*workbook)->read_sheet("Strings");
  ASSERT_TRUE(range);
  // Compares addresses, not contents: both cells hold the same text, and equal pointers prove that
  // neither has a copy of its own.
  EXPECT_EQ(range->at(1, 0).as_text().data(), range->at(5, 0).as_text().data());
}

TEST(XlsxReader, HandWrittenPartsInlineStringsPhoneticRunsAndCellsWithoutReference) {
  auto workbook = open_xlsx(workbook_fixture("handmade_cells.xlsx"));
  ASSERT_TRUE(workbook) << workbook.error();
  auto range = (*workbook)->read_sheet("Cells");
  ASSERT_TRUE(range) << range.error();
  // Cells that hold nothing still appear as empty texts, so each row has the full three columns
  // and the blank third row is kept. The carriage return in "a\rb" must survive as it is.
  std::vector<TextRow> expected = {
      {"plain", "Hello World", "inline"},
      {"1", "", "2023-07-16T12:00:00"},
      {"", "", ""},
      {"", "rich", "a\rb"},
      {"45123", "45123", "cached"},
  };
  EXPECT_EQ(range_to_rows(*range), expected);
  EXPECT_EQ(range->at(1, 2).kind(), CellValue::Kind::IsoDateTime);
  // Both cells of this row print as 45123, so only the kind tells the date from the plain number.
  EXPECT_EQ(range->at(4, 0).kind(), CellValue::Kind::DateTime) << "custom code d-mmm is a date";
  EXPECT_EQ(range->at(4, 1).kind(), CellValue::Kind::Float) << "a quoted d is literal text";
}

TEST(XlsxReader, DatesOfOtherWritersAndOfThe1904SystemStaySerials) {
  auto openpyxl_rows = read_sheet_rows(workbook_fixture("openpyxl_dates.xlsx"), "Dates");
  ASSERT_TRUE(openpyxl_rows) << openpyxl_rows.error();
  EXPECT_EQ(*openpyxl_rows, (std::vector<TextRow>{{"45123.5"}, {"45123"}, {"0.25"}, {"12.5"}, {"text"}}));
  auto rows_1904 = read_sheet_rows(workbook_fixture("date1904.xlsx"), "Sheet1");
  ASSERT_TRUE(rows_1904) << rows_1904.error();
  // The serial comes back as stored, without a shift to the 1900 system: adding the 1462 days
  // between the two systems to 43661 would give 45123.
  EXPECT_EQ(*rows_1904, (std::vector<TextRow>{{"43661"}}));
}

TEST(XlsxReader, OpenFailuresCarryTheReaderPrefixAndDetail) {
  struct Case {
    const char* file;
    std::string error;
  };
  // Each layer puts its own prefix before the detail, so the texts show how far opening came:
  // reading the file, finding the archive, or recognising an encrypted package.
  const Case cases[] = {
      {"missing.xlsx", "Xlsx error: I/O error: No such file or directory (os error 2)"},
      {"text_as.xlsx", "Xlsx error: Zip error: invalid Zip archive: Could not find central directory end"},
      {"tiny.xlsx", "Xlsx error: Zip error: invalid Zip archive: Invalid zip header"},
      {"encrypted.xlsx", "Xlsx error: Workbook is password protected"},
      // A compound file without an encrypted package is just no ZIP.
      {"xls_cell_kinds.xls",
       "Xlsx error: Zip error: invalid Zip archive: Could not find central directory end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto workbook = open_xlsx(workbook_fixture(c.file));
    ASSERT_FALSE(workbook);
    EXPECT_EQ(workbook.error(), c.error);
  }
}

TEST(XlsxReader, ABrokenOrHostileSheetFailsWithAClearText) {
  struct Case {
    const char* file;
    const char* sheet;
    std::string error;
  };
  // A sheet whose part is missing fails with the same text as a name that the workbook does not
  // list.
  const Case cases[] = {
      {"malformed_xml.xlsx", "Sheet1", "Xlsx error: Xml error: mismatched tag at line 1, column 157"},
      {"doctype_entity.xlsx", "Sheet1", "Xlsx error: Xml error: document type declarations are not allowed"},
      {"missing_sheet_part.xlsx", "Gone", "Xlsx error: Worksheet 'Gone' not found"},
      {"compression_bomb.xlsx", "Sheet1",
       "Xlsx error: Zip error: entry 'xl/worksheets/sheet1.xml' inflates far beyond any real workbook part "
       "(compression bomb)"},
      {"far_corner.xlsx", "Sheet1", "Xlsx error: Used range of 1048576 rows by 16384 columns is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(read_failure(workbook_fixture(c.file), c.sheet), c.error);
  }
  // The missing part spoils its own sheet only; the other sheet of that workbook must still read.
  auto present = read_sheet_rows(workbook_fixture("missing_sheet_part.xlsx"), "Present");
  ASSERT_TRUE(present) << present.error();
  EXPECT_EQ(*present, (std::vector<TextRow>{{"1"}}));
}

// A used range may span more than kMaxRangeCells when its part is large enough to fill it: two
// cells per compressed byte. A sheet of a million rows by a hundred columns, as written, was
// once refused. Stored entries here, so that blanks between the rows count in full.
TEST(XlsxReader, ALargeSheetPartMaySpanALargerRange) {
  test_support::TempDir dir;
  // 2049 rows of 16384 columns are 33570816 cells, computed in 64 bits.
  const uint64_t cells = uint64_t{2049} * 16384;  // just beyond kMaxRangeCells
  // Keeps the test meaningful: if the limit were raised past this size, the larger range would be
  // accepted whatever the size of the part.
  ASSERT_GT(cells, kMaxRangeCells);
  struct Case {
    const char* label;
    uint64_t part_bytes;
    std::string error;
  };
  // At two cells per byte, a part of 16785408 bytes allows exactly the 33570816 cells needed,
  // while one of 11190272 bytes allows 22380544 and is refused.
  const Case cases[] = {
      {"part of two cells per byte", cells / 2, ""},
      {"part of three cells per byte", cells / 3,
       "Xlsx error: Used range of 2049 rows by 16384 columns is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string head = std::string("<worksheet xmlns=\"") + testing::kMainNamespace +
                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    std::string tail = "<row r=\"2049\"><c r=\"XFD2049\"><v>2</v></c></row></sheetData></worksheet>";
    // Spaces between the two rows bring the part to exactly part_bytes without adding a cell. The
    // size must exceed head and tail together, or the unsigned subtraction would wrap.
    std::string sheet = head + std::string(c.part_bytes - head.size() - tail.size(), ' ') + tail;
    std::string path = dir.path(std::string(c.label) + ".xlsx");
    ASSERT_TRUE(testing::write_xlsx_package(path, sheet, std::nullopt, ZIP_CM_STORE));
    auto workbook = open_workbook(path);
    ASSERT_TRUE(workbook) << workbook.error();
    Result<CellRange> range = (*workbook)->read_sheet("Sheet1");
    if (!c.error.empty()) {
      ASSERT_FALSE(range);
      EXPECT_EQ(range.error(), c.error);
      continue;
    }
    ASSERT_TRUE(range) << range.error();
    EXPECT_EQ(range->height, 2049u);
    EXPECT_EQ(range->width, 16384u);
    // Only the two opposite corners hold a value; the range spans all the cells between them.
    EXPECT_EQ(range->value_count(), 2u);
  }
}

}  // namespace
}  // namespace vexmar::parse
