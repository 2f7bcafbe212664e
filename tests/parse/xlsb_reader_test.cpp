/*
 * Reads prepared XLSB workbooks and compares sheet lists, cell texts, cell kinds and failure texts
 * with fixed expectations. The same expected rows serve a direct open_xlsb and an open_workbook
 * that has to find the reader by trial, so both routes must yield equal data. Damage inside a
 * sheet shows up when that sheet is read, not when the workbook is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

const std::string kFixtures = std::string(VEXMAR_TEST_FIXTURES) + "/workbooks/";

using Rows = std::vector<std::vector<std::string>>;

// Yields 400 copies of a 12-character piece, 4800 characters in all, with a non-ASCII letter in
// each copy.
std::string long_text() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "long ü text ";
  return text;
}

// Rows are padded to the full width of four, and the empty third row stays because values follow
// it. With the range starting at C5, that row is sheet row 7.
const Rows kDataRows = {
    {"name", "shared ü 😀", "42", ""},
    {"-7", "12.34", "2.5", "100000000000000000000"},
    {"", "", "", ""},
    {"true", "#ERR:Div0", "#ERR:NA", "45123.5"},
    {"abcd", "6", "false", "#ERR:Value"},
    {"45123", "0.5", "rich", long_text()},
};

TEST(XlsbReader, ReadsEveryCellKind) {
  Result<std::unique_ptr<Workbook>> book = open_xlsb(kFixtures + "xlsb_cell_kinds.xlsb");
  ASSERT_TRUE(book.ok()) << book.error();
  // The chart sheet holds no cells and is not listed; the hidden sheet is.
  EXPECT_EQ((*book)->sheet_names(), (std::vector<std::string>{"Data", "Hidden", "Empty"}));
  Result<CellRange> data = (*book)->read_sheet("Data");
  ASSERT_TRUE(data.ok()) << data.error();
  // Values start at C5; the formatted blank cells on row 7 and row 21 hold no value.
  EXPECT_EQ(range_to_rows(*data), kDataRows);
  // Positions count from the range's first cell, so (0, 2) is E5, which holds 42. Kinds need their
  // own checks because the text hides them: a date reads as "45123", just as a plain number would.
  EXPECT_EQ(data->at(0, 2).kind(), CellValue::Kind::Integer);
  EXPECT_EQ(data->at(1, 1).kind(), CellValue::Kind::Float);
  EXPECT_EQ(data->at(3, 3).kind(), CellValue::Kind::DateTime);  // custom date-time format
  EXPECT_EQ(data->at(5, 0).kind(), CellValue::Kind::DateTime);  // built-in date format 14
  EXPECT_EQ(data->at(5, 1).kind(), CellValue::Kind::Float);     // only a style format is a date

  Result<CellRange> hidden = (*book)->read_sheet("Hidden");
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_EQ(range_to_rows(*hidden), (Rows{{"hidden value"}}));
  Result<CellRange> empty = (*book)->read_sheet("Empty");
  ASSERT_TRUE(empty.ok()) << empty.error();
  // A sheet without values is a successful read of height 0, not a failure.
  EXPECT_EQ(empty->height, 0u);
}

// An XLSB file under an upper-case extension is found by trying the readers in turn.
TEST(XlsbReader, ReachedThroughTheTrialOfReaders) {
  Result<std::unique_ptr<Workbook>> book = open_workbook(kFixtures + "xlsb_named_upper.XLSX");
  ASSERT_TRUE(book.ok()) << book.error();
  Result<CellRange> data = (*book)->read_sheet("Data");
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(range_to_rows(*data), kDataRows);
}

TEST(XlsbReader, DamagedSheetsFailWithTheirCause) {
  Result<std::unique_ptr<Workbook>> book = open_xlsb(kFixtures + "xlsb_damaged.xlsb");
  ASSERT_TRUE(book.ok()) << book.error();
  const std::pair<const char*, const char*> cases[] = {
      {"Ghost", "Xlsb error: Worksheet 'Ghost' not found"},
      {"Nope", "Xlsb error: Worksheet 'Nope' not found"},
      {"Cut", "Xlsb error: Record runs past the end of the sheet part"},
      {"FarCell", "Xlsb error: Cell outside the sheet at row 2147483647, column 0"},
      {"BadIndex", "Xlsb error: Shared string index 5 out of range"},
  };
  // The reads share one open workbook, so each must report its own cause even after earlier reads
  // have failed.
  for (const auto& [sheet, error] : cases) {
    Result<CellRange> range = (*book)->read_sheet(sheet);
    ASSERT_FALSE(range.ok()) << sheet;
    EXPECT_EQ(range.error(), error);
  }
}

TEST(XlsbReader, OpenFailuresCarryTheReaderPrefix) {
  EXPECT_EQ(open_xlsb(kFixtures + "no_such_file.xlsb").error(),
            "Xlsb error: I/O error: No such file or directory (os error 2)");
  EXPECT_EQ(open_xlsb(kFixtures + "xls_cell_kinds.xls").error(),
            "Xlsb error: Zip error: invalid Zip archive: Could not find central directory end");
}

}  // namespace
}  // namespace vexmar::parse
