/*
 * Loads small workbooks through load_file_table and compares column names, rows and error texts.
 * write_workbook builds a valid two-sheet file in a temporary folder, and each test points a
 * FileConfig at it, choosing the sheet and the header row. The cases cover how the used range
 * becomes a table, how a sheet merges with a CSV file, and what is answered for a workbook that
 * cannot be read. TempDir must outlive the loads, since the paths lead into it.
 */
#include <gtest/gtest.h>

#include "merge/combine/merge_dispatch.h"
#include "merge/export/zip_writer.h"
#include "merge/load/load.h"
#include "merge_fixtures.h"

namespace vexmar::merge {
namespace {

// Two sheets: "Data" whose values start at B3 (a blank row inside the range, a number and a
// boolean cell), and "Other" with one column; the parts written by hand, stored in a ZIP.
std::string write_workbook(const TempDir& dir) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Puts `value` into the XML as it is, so it must hold no markup characters such as & or <.
  auto text = [](const char* ref, const char* value) {
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
  };
  // The parts refer to each other: _rels/.rels leads to the workbook, whose r:id values are looked
  // up in workbook.xml.rels to find the sheet files. Changing an Id or a Target in one part means
  // changing its counterpart too.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       xml +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           relationships +
           "/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>"},
      {"xl/workbook.xml", xml + "<workbook " + main + " xmlns:r=\"" + relationships +
                              "\"><sheets>"
                              "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" "
                              "sheetId=\"2\" r:id=\"rId2\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       xml +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           relationships +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           relationships +
           "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml", xml + "<worksheet " + main +
                                       "><sheetData>"
                                       "<row r=\"3\">" +
                                       text("B3", "name") + text("C3", "amount") +
                                       "</row>"
                                       "<row r=\"4\">" +
                                       text("B4", "a") +
                                       "<c r=\"C4\"><v>2.5</v></c></row>"
                                       "<row r=\"6\">" +
                                       text("B6", "b") +
                                       "<c r=\"D6\" t=\"b\"><v>1</v></c></row>"
                                       "</sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml", xml + "<worksheet " + main +
                                       "><sheetData>"
                                       "<row r=\"1\">" +
                                       text("A1", "x") +
                                       "</row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row>"
                                       "</sheetData></worksheet>"},
  };
  std::string bytes;
  ZipWriter zip([&bytes](std::string_view more) {
    bytes += more;
    return ok_status();
  });
  for (const auto& [name, contents] : parts) EXPECT_TRUE(zip.add_stored(name, contents).ok());
  // A ZIP reader finds the entries through the central directory at the archive's end, so `bytes`
  // is written to disk only after finish().
  EXPECT_TRUE(zip.finish().ok());
  return dir.write("book.xlsx", bytes);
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
  // The used range of "Data" is B3:D6, and header_row counts from its first row: 0 is sheet row 3,
  // 1 is sheet row 4. Column D has no header cell and gets the empty name, yet it stays because D6
  // holds a value. Sheet row 5 becomes a row of nulls unless empty rows are skipped. A header row
  // past the end, as 9 on the two-row sheet, gives a table without columns or rows instead of an
  // error.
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
  // The sheets have indexes 0 and 1, so 2 is the first one out of range.
  beyond.sheet_index = 2;
  EXPECT_EQ(load_file_table(beyond).error(), "Sheet index 2 out of range");
}

// One empty column name is accepted, as the third column above shows; a second one collides with
// it, and the whole load fails.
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
  // Both inputs have the single column "x", so their rows are stacked in file order. The number
  // cell 7 comes out as the text "7", just like the 8 from the CSV file.
  auto merged = merge_files({sheet, config_for(dir.write("more.csv", "x\n8\n"))}, {});
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(rows_of(merged->table), (Cells{{"7"}, {"8"}}));
}

TEST(WorkbookLoad, UnreadableWorkbooks) {
  std::string fixtures = VEXMAR_TEST_FIXTURES "/workbooks/";
  auto malformed = load_file_table(config_for(fixtures + "malformed_xml.xlsx"));
  ASSERT_FALSE(malformed.ok());
  // Either message will do, because the broken XML may be noticed on opening the workbook or only
  // on reading a sheet. rfind with position 0 tests for a prefix.
  bool named_failure =
      malformed.error().rfind("Could not open '" + fixtures + "malformed_xml.xlsx': ", 0) == 0 ||
      malformed.error().rfind("Could not read sheet '", 0) == 0;
  EXPECT_TRUE(named_failure) << malformed.error();
  TempDir dir;
  // The contents are plain text, but the name ends in .xlsx, and the expected message shows that
  // the file is still opened as a workbook. Only the start of the message is compared.
  auto not_a_workbook = load_file_table(config_for(dir.write("fake.xlsx", "plain text")));
  ASSERT_FALSE(not_a_workbook.ok());
  EXPECT_EQ(not_a_workbook.error().rfind("Could not open '" + dir.path("fake.xlsx") + "': Xlsx error: ", 0),
            0u)
      << not_a_workbook.error();
}

}  // namespace
}  // namespace vexmar::merge
