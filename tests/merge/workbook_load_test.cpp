#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "merge/load.h"
#include "merge/merge_dispatch.h"
#include "merge_fixtures.h"

namespace vexmar::merge {
namespace {

// Two sheets: "Data" whose values start at B3 (a blank row inside the range, a number and a
// boolean cell), and "Other" with one column.
std::string write_workbook(const TempDir& dir) {
  std::string path = dir.path("book.xlsx");
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* data = workbook_add_worksheet(workbook, "Data");
  worksheet_write_string(data, 2, 1, "name", nullptr);
  worksheet_write_string(data, 2, 2, "amount", nullptr);
  worksheet_write_string(data, 3, 1, "a", nullptr);
  worksheet_write_number(data, 3, 2, 2.5, nullptr);
  worksheet_write_string(data, 5, 1, "b", nullptr);
  worksheet_write_boolean(data, 5, 3, 1, nullptr);
  lxw_worksheet* other = workbook_add_worksheet(workbook, "Other");
  worksheet_write_string(other, 0, 0, "x", nullptr);
  worksheet_write_number(other, 1, 0, 7, nullptr);
  EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  return path;
}

TEST(WorkbookLoad, UsedRangeHeaderAndSheets) {
  TempDir dir;
  std::string path = write_workbook(dir);
  struct Case {
    uint64_t sheet;
    uint64_t header_row;
    bool skip_empty_rows;
    Names columns;
    Cells rows;
  };
  const std::vector<Case> cases = {
      {0,
       0,
       false,
       {"name", "amount", ""},
       {{"a", "2.5", nullopt}, {nullopt, nullopt, nullopt}, {"b", nullopt, "true"}}},
      {0, 0, true, {"name", "amount", ""}, {{"a", "2.5", nullopt}, {"b", nullopt, "true"}}},
      {0, 1, false, {"a", "2.5", ""}, {{nullopt, nullopt, nullopt}, {"b", nullopt, "true"}}},
      {1, 0, false, {"x"}, {{"7"}}},
      {1, 9, false, {}, {}},
  };
  for (const auto& c : cases) {
    FileConfig config = config_for(path, c.header_row, c.skip_empty_rows);
    config.sheet_index = c.sheet;
    auto table = load_file_table(config);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->names(), c.columns);
    EXPECT_EQ(rows_of(*table), c.rows);
  }
  FileConfig beyond = config_for(path);
  beyond.sheet_index = 2;
  EXPECT_EQ(load_file_table(beyond).error(), "Sheet index 2 out of range");
}

TEST(WorkbookLoad, HeaderOfEmptyCellsRepeatsTheEmptyName) {
  TempDir dir;
  std::string path = write_workbook(dir);
  // Row 2 of the used range (the blank row) as header: three empty names.
  auto table = load_file_table(config_for(path, 2));
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error(),
            "DataFrame build error: duplicate: column with name '' has more than one occurrence");
}

TEST(WorkbookLoad, WorkbookAndDelimitedFilesMerge) {
  TempDir dir;
  std::string book = write_workbook(dir);
  FileConfig sheet = config_for(book);
  sheet.sheet_index = 1;
  auto merged = merge_files({sheet, config_for(dir.write("more.csv", "x\n8\n"))}, {});
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(rows_of(*merged), (Cells{{"7"}, {"8"}}));
}

TEST(WorkbookLoad, UnreadableWorkbooks) {
  std::string fixtures = VEXMAR_TEST_FIXTURES "/workbooks/";
  auto malformed = load_file_table(config_for(fixtures + "malformed_xml.xlsx"));
  ASSERT_FALSE(malformed.ok());
  bool named_failure =
      malformed.error().rfind("Could not open '" + fixtures + "malformed_xml.xlsx': ", 0) == 0 ||
      malformed.error().rfind("Could not read sheet '", 0) == 0;
  EXPECT_TRUE(named_failure) << malformed.error();
  TempDir dir;
  auto not_a_workbook = load_file_table(config_for(dir.write("fake.xlsx", "plain text")));
  ASSERT_FALSE(not_a_workbook.ok());
  EXPECT_EQ(not_a_workbook.error().rfind("Could not open '" + dir.path("fake.xlsx") + "': Xlsx error: ", 0),
            0u)
      << not_a_workbook.error();
}

}  // namespace
}  // namespace vexmar::merge
