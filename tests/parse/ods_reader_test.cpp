/*
 * Checks the ODS reader from open_ods through read_sheet to the cells and error texts it gives, on
 * workbook fixtures. Opening yields the sheet names; a sheet is then read by name from the open
 * workbook, and its range is compared as rows of text or cell by cell. Failures come back as
 * Result values whose text is compared in full, so a change of wording breaks these tests. Several
 * tests use handmade_cells.ods, so a change to that fixture touches more than one of them.
 */
#include <gtest/gtest.h>

#include "parse/workbooks/workbook.h"
#include "workbook_fixtures.h"

namespace vexmar::parse {
namespace {

using testing::read_sheet_rows;
using testing::workbook_fixture;

TEST(OdsReader, ParagraphTextAnnotationsCoveredCellsAndRepeats) {
  auto workbook = open_ods(workbook_fixture("handmade_cells.ods"));
  // The message after << is evaluated only when the assertion fails, so error() is not called on a
  // Result that holds a workbook.
  ASSERT_TRUE(workbook) << workbook.error();
  EXPECT_EQ((*workbook)->sheet_names(), (std::vector<std::string>{"Text", "Kinds", "Empty"}));
  auto range = (*workbook)->read_sheet("Text");
  ASSERT_TRUE(range) << range.error();
  // Spaces, tabs and line breaks inside paragraphs, paragraphs joined by a line feed, the
  // annotation left out, the covered cell empty, and a repeated row of repeated cells
  // materialised; the trailing runs of a million empty cells and rows add nothing.
  std::vector<TextRow> expected = {
      {"a   b\tc\nsecond\nline span", "shown", "1.5"},
      {"0.25", "0.25", ""},
      {"0.25", "0.25", ""},
  };
  // Whole rows are compared, so the shape of the range counts too: a trailing empty row or column
  // kept by the reader would fail here just as a wrong text would.
  EXPECT_EQ(range_to_rows(*range), expected);
}

TEST(OdsReader, ValueTypesGiveTheirValueOrTheFilesOwnText) {
  auto workbook = open_ods(workbook_fixture("handmade_cells.ods"));
  ASSERT_TRUE(workbook) << workbook.error();
  auto range = (*workbook)->read_sheet("Kinds");
  ASSERT_TRUE(range) << range.error();
  // Asserted rather than expected, since the loop below reads row 0 without looking at the height
  // again.
  ASSERT_EQ(range->height, 1u);
  struct Case {
    CellValue::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {CellValue::Kind::IsoDateTime, "2023-07-16"},
      {CellValue::Kind::IsoDateTime, "2023-07-16T12:00:00"},
      {CellValue::Kind::IsoDuration, "PT06H00M00S"},
      {CellValue::Kind::Boolean, "true"},
      {CellValue::Kind::Boolean, "false"},
      {CellValue::Kind::Float, "-3"},
      {CellValue::Kind::Empty, ""},
      {CellValue::Kind::Text, "  "},
  };
  // The empty cell at index 6 still takes a column because a text of two spaces follows at index
  // 7, which makes the width 8. The check also keeps the loop inside the range.
  ASSERT_EQ(range->width, std::size(cases));
  for (size_t column_idx = 0; column_idx < std::size(cases); ++column_idx) {
    SCOPED_TRACE(column_idx);
    // The kind is checked besides the text because the text alone cannot tell the Boolean true
    // from a Text cell that reads "true".
    EXPECT_EQ(range->at(0, column_idx).kind(), cases[column_idx].kind);
    EXPECT_EQ(cell_to_text(range->at(0, column_idx)), cases[column_idx].text);
  }
  auto empty = (*workbook)->read_sheet("Empty");
  ASSERT_TRUE(empty) << empty.error();
  // A sheet without values is a successful read of height 0, not an error.
  EXPECT_EQ(empty->height, 0u);
}

TEST(OdsReader, FilesWrittenByLibreOffice) {
  auto c5 = read_sheet_rows(workbook_fixture("values_start_at_c5.ods"), "Data");
  ASSERT_TRUE(c5) << c5.error();
  // The range begins at the first value, so no blank rows or columns come before the header, while
  // the gap between the values stays as a row of empty strings.
  EXPECT_EQ(*c5, (std::vector<TextRow>{{"name", "qty"}, {"a", "1"}, {"", ""}, {"b", "2"}}));

  auto kinds = read_sheet_rows(workbook_fixture("cell_kinds.ods"), "Kinds");
  ASSERT_TRUE(kinds) << kinds.error();
  // The fixed indexes below would run past the end of a shorter vector, so the test has to stop
  // here if the count is wrong.
  ASSERT_EQ(kinds->size(), 23u);
  EXPECT_EQ((*kinds)[3], (TextRow{"float_tenth", "0.1"}));
  EXPECT_EQ((*kinds)[7], (TextRow{"date", "2023-07-16"}));
  EXPECT_EQ((*kinds)[8], (TextRow{"date_time", "2023-07-16T12:00:00"}));
  // A time keeps its ISO duration form: six hours read as PT06H00M00S, not as a clock time.
  EXPECT_EQ((*kinds)[9], (TextRow{"time", "PT06H00M00S"}));

  auto workbook = open_ods(workbook_fixture("several_sheets.ods"));
  ASSERT_TRUE(workbook) << workbook.error();
  EXPECT_EQ((*workbook)->sheet_names(), (std::vector<std::string>{"Empty", "Hidden", "Data"}));

  auto strings = read_sheet_rows(workbook_fixture("strings.ods"), "Strings");
  ASSERT_TRUE(strings) << strings.error();
  ASSERT_EQ(strings->size(), 6u);
  EXPECT_EQ((*strings)[0][0].size(), 32767u);
  EXPECT_EQ((*strings)[1][0], "Grüße, 日本語, 😀");
  EXPECT_EQ((*strings)[4][0], "line1\nline2");
}

// Every sheet lives in content.xml, but only the sheet asked for is built: a sheet that breaks a
// bound fails alone, and the others read in any order, as often as asked.
TEST(OdsReader, OnlyTheSheetAskedForIsReadAndFailsAlone) {
  // The workbook opens although one of its sheets is too large. The bound is met only when that
  // sheet is read, so the error below comes from read_sheet and not from open_ods.
  auto workbook = open_ods(workbook_fixture("second_sheet_too_large.ods"));
  ASSERT_TRUE(workbook) << workbook.error();
  EXPECT_EQ((*workbook)->sheet_names(), (std::vector<std::string>{"Before", "Huge", "After"}));
  struct Read {
    const char* sheet;
    // The text of the range's first cell for a sheet that reads, or the whole error text for one
    // that does not.
    std::string text_or_error;
  };
  // The order matters: After is read first, past the Huge sheet, then Huge fails, and Before and
  // After still give their text. A skipped sheet or a failed read must leave nothing behind that
  // changes a later one.
  const Read reads[] = {
      {"After", "last"},   {"Huge", "Ods error: Sheet 'Huge' holds too many cells"},
      {"Before", "first"}, {"Before", "first"},
      {"After", "last"},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.sheet);
    Result<CellRange> range = (*workbook)->read_sheet(read.sheet);
    // Both outcomes are strings, so one comparison covers them, and at(0, 0) is evaluated only
    // when there is a range.
    EXPECT_EQ(range ? cell_to_text(range->at(0, 0)) : range.error(), read.text_or_error);
  }

  auto huge_first = open_ods(workbook_fixture("first_sheet_too_large.ods"));
  ASSERT_TRUE(huge_first) << huge_first.error();
  // The second attempt must fail with the same text: the first failure may not leave a half-built
  // sheet that is then handed out.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<CellRange> range = (*huge_first)->read_sheet("Huge");
    EXPECT_EQ(range ? "read" : range.error(), "Ods error: Sheet 'Huge' holds too many cells");
  }

  auto handmade = open_ods(workbook_fixture("handmade_cells.ods"));
  ASSERT_TRUE(handmade) << handmade.error();
  // The three sheets have different heights (1, 3 and 0), so a read that answered with the range
  // of the sheet read before it would show.
  const std::pair<const char*, size_t> heights[] = {
      {"Kinds", 1}, {"Text", 3}, {"Text", 3}, {"Empty", 0}, {"Kinds", 1}};
  for (const auto& [sheet, height] : heights) {
    SCOPED_TRACE(sheet);
    auto range = (*handmade)->read_sheet(sheet);
    ASSERT_TRUE(range) << range.error();
    EXPECT_EQ(range->height, height);
  }
}

TEST(OdsReader, FailuresCarryThePrefix) {
  struct Case {
    const char* file;
    std::string error;
  };
  // The files go straight to the ODS reader, so the bytes decide the error and not the extension.
  // text_as.xlsx already fails as a zip archive, while cell_kinds.xlsx gets through that step and
  // fails only because it has no content.xml.
  const Case cases[] = {
      {"missing.ods", "Ods error: I/O error: No such file or directory (os error 2)"},
      {"text_as.xlsx", "Ods error: Zip error: invalid Zip archive: Could not find central directory end"},
      {"tiny.xlsx", "Ods error: Zip error: invalid Zip archive: Invalid zip header"},
      {"malformed_xml.ods", "Ods error: Xml error: mismatched tag at line 1, column 350"},
      {"encrypted_manifest.ods", "Ods error: Workbook is password protected"},
      {"cell_kinds.xlsx", "Ods error: content.xml not found (not an ODS workbook?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto workbook = open_ods(workbook_fixture(c.file));
    ASSERT_FALSE(workbook);
    EXPECT_EQ(workbook.error(), c.error);
  }
  auto workbook = open_ods(workbook_fixture("handmade_cells.ods"));
  ASSERT_TRUE(workbook);
  // An unknown name is an error of read_sheet alone; the workbook itself has opened.
  auto missing = (*workbook)->read_sheet("Nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Ods error: Worksheet 'Nope' not found");
}

}  // namespace
}  // namespace vexmar::parse
