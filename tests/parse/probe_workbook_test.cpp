/*
 * Calls probe_workbook directly on fixtures, with the format passed in by the caller, and checks
 * the FileMeta or the error text. The first row of the first sheet becomes the columns, and the
 * rows after it are counted and previewed.
 */
#include <gtest/gtest.h>

#include "parse/probe/probe.h"
#include "workbook_fixtures.h"

namespace vexmar::parse {
namespace {

using testing::workbook_fixture;

TEST(ProbeWorkbook, AnswersSheetsFirstRowCountAndPreviewOfTheFirstSheet) {
  auto meta = probe_workbook(workbook_fixture("values_start_at_c5.xlsx"), "xlsx");
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->path, workbook_fixture("values_start_at_c5.xlsx"));
  EXPECT_EQ(meta->filename, "values_start_at_c5.xlsx");
  EXPECT_EQ(meta->format, "xlsx");
  EXPECT_EQ(meta->sheets, (std::vector<std::string>{"Data"}));
  EXPECT_EQ(meta->columns, (TextRow{"name", "qty"}));
  // Four rows less the header leave 3. The blank row between the values is counted and previewed,
  // unlike an empty line in a delimited file.
  EXPECT_EQ(meta->row_count, 3u);
  EXPECT_EQ(meta->preview_rows, (std::vector<TextRow>{{"a", "1"}, {"", ""}, {"b", "2"}}));
}

TEST(ProbeWorkbook, PreviewStopsAtFiveRowsWhileTheCountCoversAll) {
  auto meta = probe_workbook(workbook_fixture("cell_kinds.xlsx"), "xlsx");
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->columns, (TextRow{"kind", "value"}));
  EXPECT_EQ(meta->row_count, 22u);
  // front() and back() are undefined on an empty vector, so the size is asserted first.
  ASSERT_EQ(meta->preview_rows.size(), 5u);
  EXPECT_EQ(meta->preview_rows.front(), (TextRow{"float_whole", "3"}));
  EXPECT_EQ(meta->preview_rows.back(), (TextRow{"float_negative", "-3"}));
}

TEST(ProbeWorkbook, OnlyTheFirstSheetIsReadEvenWhenEmpty) {
  auto meta = probe_workbook(workbook_fixture("several_sheets.ods"), "ods");
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->sheets, (std::vector<std::string>{"Empty", "Hidden", "Data"}));
  EXPECT_TRUE(meta->columns.empty());
  // With no header row to take off, the count must stay at 0 and not go below it. No later sheet
  // is tried in place of the empty one.
  EXPECT_EQ(meta->row_count, 0u);
  EXPECT_TRUE(meta->preview_rows.empty());
}

TEST(ProbeWorkbook, FailuresWrapTheReadersText) {
  struct Case {
    const char* file;
    std::string error;
  };
  // A broken sheet part does not stop the workbook from opening, so malformed_xml.xlsx fails at
  // the reading step and its error names the sheet.
  const Case cases[] = {
      {"missing.xlsx", "Could not open file: Xlsx error: I/O error: No such file or directory (os error 2)"},
      {"text_as.xlsx",
       "Could not open file: Xlsx error: Zip error: invalid Zip archive: Could not find central directory "
       "end"},
      {"xlsx_as.xls",
       "Could not open file: Xls error: Cfb error: Invalid OLE signature (not an office document?)"},
      {"malformed_xml.xlsx",
       "Could not read sheet 'Sheet1': Xlsx error: Xml error: mismatched tag at line 1, column 157"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The format is "xlsx" for every file, yet xlsx_as.xls answers with an Xls error: this
    // argument does not choose the reader.
    auto meta = probe_workbook(workbook_fixture(c.file), "xlsx");
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error(), c.error);
  }
}

}  // namespace
}  // namespace vexmar::parse
