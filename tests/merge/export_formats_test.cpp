// What each output format writes: delimited text and its quoting, the first file's delimiter
// for "txt", the XLSX limits and text cells read back.
#include <gtest/gtest.h>

#include "export_fixtures.h"
#include "merge/export/delimited_writer.h"
#include "merge/export/xlsx_export.h"

namespace vexmar::merge {
namespace {

// A null cell writes nothing, while an empty text writes a pair of quotes, so the two stay apart
// in the output. Other text is quoted only if it holds the delimiter in use, a quote, a line feed
// or a carriage return; spaces at its ends are no reason to quote.
TEST(DelimitedField, QuotingRules) {
  struct Case {
    CellRef cell;
    char delimiter;
    std::string written;
  };
  auto text = [](const char* s) { return CellRef::short_text(s, std::strlen(s)); };
  // The tab text appears twice: quoted when the tab is the delimiter, bare when the comma is.
  // Quotes inside a field are doubled, so a"b"c becomes "a""b""c".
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
    ASSERT_TRUE(
        write_delimited(row, settings_for(dir.path("cell.out"), "csv", false).output, c.delimiter).ok());
    EXPECT_EQ(dir.read("cell.out"), c.written + "\n");
    // A column name is a plain string and has no null form, so the null case ends with the cell
    // check.
    if (c.cell.is_null()) continue;
    Table header;
    header.add_column(Column{std::string(c.cell.text()), ColumnCells(CellVector{})});
    ASSERT_TRUE(
        write_delimited(header, settings_for(dir.path("header.out"), "csv").output, c.delimiter).ok());
    EXPECT_EQ(dir.read("header.out"), c.written + "\n");
  }
}

// The empty cell quoted in the input comes out bare, yet the empty column name comes out as a pair
// of quotes.
TEST(ExportMerged, DelimitedFormats) {
  TempDir dir;
  auto f1 = config_for(dir.write("in.csv", "h1,,h3\n1,\"\",x\n,,\n"));
  struct Case {
    std::string format;
    bool header;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"csv", true, "h1,\"\",h3\n1,,x\n,,\n"},
      {"tsv", false, "1\t\tx\n\t\t\n"},
      {"txt", true, "h1,\"\",h3\n1,,x\n,,\n"},
  };
  for (const auto& c : cases) {
    auto written = export_merged({f1}, settings_for(dir.path("out." + c.format), c.format, c.header));
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, dir.path("out." + c.format));
    EXPECT_EQ(dir.read("out." + c.format), c.written) << c.format;
  }
  auto semicolons = config_for(dir.write("semi.txt", "a;b,c;d\n1;2;3\n"));
  ASSERT_TRUE(export_merged({semicolons}, settings_for(dir.path("semi_out.txt"), "txt")).ok());
  // The name b,c stays unquoted because the delimiter taken over is the semicolon; written with
  // commas it would need quotes.
  EXPECT_EQ(dir.read("semi_out.txt"), "a;b,c;d\n1;2;3\n");
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("none.txt"), "txt")).ok());
  // With no input the header is still written as a line of no fields, a lone newline. With the
  // header off, as for none.csv, the file is created empty.
  EXPECT_EQ(dir.read("none.txt"), "\n");
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("none.csv"), "csv", false)).ok());
  EXPECT_EQ(dir.read("none.csv"), "");
  // Rows whose every column was excluded: nothing but the header line.
  ASSERT_TRUE(export_merged({config_for(dir.write("all_out.csv", "a\n1\n2\n"), 0, false, {"a"})},
                            settings_for(dir.path("cols.csv"), "csv"))
                  .ok());
  EXPECT_EQ(dir.read("cols.csv"), "\n");
}

// The comma in each text forces quotes, so the output can equal the input byte for byte, and one
// comparison catches a row lost, doubled or moved among the 100,000.
TEST(ExportMerged, ManyRowsKeepTheirOrder) {
  TempDir dir;
  std::string input = "n,text\n";
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + ",\"v," + std::to_string(i) + "\"\n";
  auto written =
      export_merged({config_for(dir.write("big.csv", input))}, settings_for(dir.path("big_out.csv"), "csv"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(dir.read("big_out.csv"), input);
}

// Cells are built from a pointer and a length, so the texts are kept in static storage that
// outlives the returned table. Growth of the outer vector moves the inner vectors but not their
// strings, so earlier pointers stay valid, even into short strings held inside the string object.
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

TEST(XlsxLimits, CheckedInWriteOrder) {
  std::string fits;
  // The text is 131,068 bytes long and passes, so the limit counts neither bytes nor UTF-16 units,
  // of which there are 65,534.
  for (int i = 0; i < 32767; ++i) fits += "\U0001F600";  // 4 bytes, one character each
  EXPECT_TRUE(check_xlsx_limits(one_column("a", {fits}), true).ok());
  EXPECT_EQ(check_xlsx_limits(one_column(std::string(32768, 'h'), {"x"}), true).error(),
            "Header write error: String exceeds Excel's limit of 32,767 characters.");
  Table tall;
  tall.add_column(Column{"a", ColumnCells::nulls(kXlsxMaxRows)});
  tall.set_height(kXlsxMaxRows);
  EXPECT_TRUE(check_xlsx_limits(tall, true).ok());  // null cells are never written
  static const std::string value = "v";
  CellVector cells(kXlsxMaxRows);
  // Only the last cell has text. Without a header it lands on row 1,048,576, the last one allowed;
  // the header pushes it one row down, past the limit.
  cells.back() = CellRef::short_text(value.data(), value.size());
  Table last_row;
  last_row.add_column(Column{"a", ColumnCells(std::move(cells))});
  last_row.set_height(kXlsxMaxRows);
  EXPECT_TRUE(check_xlsx_limits(last_row, false).ok());
  EXPECT_EQ(check_xlsx_limits(last_row, true).error(),
            "Cell write error: Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  Table wide;
  // The inclusive bound makes one column too many. Its name breaks the limit when the header is
  // written; with the header off only nulls are left, and the same table passes.
  for (size_t i = 0; i <= kXlsxMaxColumns; ++i) {
    wide.add_column(Column{'c' + std::to_string(i), ColumnCells::nulls(1)});
  }
  wide.set_height(1);
  EXPECT_EQ(check_xlsx_limits(wide, true).error(),
            "Header write error: Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  EXPECT_TRUE(check_xlsx_limits(wide, false).ok());
}

// Leading zeros and dates must survive as typed, which works because cells are stored as text;
// read_back also checks the kind of each cell.
TEST(ExportMerged, XlsxTextCellsReadBack) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "num,,date\n007,\"\",2024-01-02\n,x,\u00e9\n"));
  auto written = export_merged({input}, settings_for(dir.path("out.xlsx"), "xlsx"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_back(dir.path("out.xlsx")),
            (std::vector<std::vector<std::string>>{
                {"num", "", "date"}, {"007", "", "2024-01-02"}, {"", "x", "\u00e9"}}));
  ASSERT_TRUE(export_merged({input}, settings_for(dir.path("nohead.xlsx"), "xlsx", false)).ok());
  EXPECT_EQ(read_back(dir.path("nohead.xlsx")).size(), 2u);
  // Two files stack into one sheet, the second's missing column left empty.
  auto second = config_for(dir.write("second.csv", "date,num\nd2,n2\n"));
  ASSERT_TRUE(export_merged({input, second}, settings_for(dir.path("two.xlsx"), "xlsx")).ok());
  EXPECT_EQ(read_back(dir.path("two.xlsx")),
            (std::vector<std::vector<std::string>>{
                {"num", "", "date"}, {"007", "", "2024-01-02"}, {"", "x", "\u00e9"}, {"n2", "", "d2"}}));
  // A NUL byte does not cut the text short.
  auto nul = config_for(dir.write("nul.csv", std::string("h\na\0b\n", 6)));
  ASSERT_TRUE(export_merged({nul}, settings_for(dir.path("nul.xlsx"), "xlsx", false)).ok());
  auto nul_rows = read_back(dir.path("nul.xlsx"));
  ASSERT_EQ(nul_rows.size(), 1u);
  // The length 3 counts a, the NUL and b. The input needs its explicit length of 6 for the same
  // reason: a string built from a plain literal would end at the NUL.
  EXPECT_EQ(nul_rows[0][0].size(), 3u);
  ASSERT_TRUE(export_merged({}, settings_for(dir.path("empty.xlsx"), "xlsx")).ok());
  // With no columns the sheet reads back without rows, although the header was asked for.
  EXPECT_TRUE(read_back(dir.path("empty.xlsx")).empty());
}

}  // namespace
}  // namespace vexmar::merge
