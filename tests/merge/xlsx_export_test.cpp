// The XLSX export read back: by our own reader, by openpyxl (the reader Python users have), and
// at the byte level where the package's form matters.
#include "merge/export/xlsx_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "merge/export/parallel_deflate.h"
#include "merge/export/xlsx_cell_text.h"
#include "merge/export/xlsx_sheet.h"
#include "merge_fixtures.h"
#include "parse/containers/zip_archive.h"
#include "parse/workbooks/workbook.h"
#include "support/zip_entry_names.h"

namespace vexmar::merge {
namespace {

// One written cell: worksheet row and column (from 0) and text.
struct SheetCell {
  size_t row;
  size_t column;
  std::string text;
  bool operator==(const SheetCell&) const = default;
};
using SheetCells = std::vector<SheetCell>;

std::ostream& operator<<(std::ostream& out, const SheetCell& cell) {
  std::string shown = cell.text.size() > 40 ? cell.text.substr(0, 40) + "..." : cell.text;
  return out << "(" << cell.row << "," << cell.column << ") " << nlohmann::json(shown).dump(-1, ' ', true);
}

// A table of text columns that owns its texts; `cell` gives each cell (nullopt: null).
using CellSource = std::function<std::optional<std::string>(size_t row, size_t column)>;
Table make_table(const Names& names, size_t height, const CellSource& cell) {
  auto texts = std::make_shared<std::deque<std::string>>();
  auto cell_of = [&](const std::string& text) {
    if (CellRef::fits_short(text.size()))
      return CellRef::short_text(texts->emplace_back(text).data(), text.size());
    uint64_t length = text.size();
    std::string prefixed(reinterpret_cast<const char*>(&length), sizeof length);
    return CellRef::long_text(texts->emplace_back(prefixed + text).data());
  };
  std::vector<Column> columns;
  for (size_t column = 0; column < names.size(); ++column) {
    CellVector cells(height);
    for (size_t row = 0; row < height; ++row) {
      if (auto text = cell(row, column)) cells[row] = cell_of(*text);
    }
    columns.push_back(Column{names[column], ColumnCells(std::move(cells))});
  }
  auto table = Table::build(std::move(columns), height, {texts});
  EXPECT_TRUE(table.ok());
  return std::move(*table);
}

Table make_table(const Names& names, const Cells& rows) {
  return make_table(names, rows.size(), [&](size_t row, size_t column) { return rows[row][column]; });
}

// The cells a table writes: the non-empty names in row 0 with a header, the non-empty texts.
SheetCells written_cells(const Table& table, bool include_header) {
  SheetCells cells;
  size_t offset = include_header ? 1 : 0;
  if (include_header) {
    for (size_t column = 0; column < table.width(); ++column) {
      if (!table.column(column).name.empty()) cells.push_back({0, column, table.column(column).name});
    }
  }
  for (size_t row = 0; row < table.height(); ++row) {
    for (size_t column = 0; column < table.width(); ++column) {
      CellRef cell = table.column(column).cells[row];
      if (!cell.is_null_or_empty()) cells.push_back({offset + row, column, std::string(cell.text())});
    }
  }
  return cells;
}

// The cells moved so the first row and the first column that hold one come first: our reader
// answers a sheet's used range.
SheetCells from_used_range(SheetCells cells) {
  size_t first_row = SIZE_MAX, first_column = SIZE_MAX;
  for (const auto& cell : cells) {
    first_row = std::min(first_row, cell.row);
    first_column = std::min(first_column, cell.column);
  }
  for (auto& cell : cells) {
    cell.row -= first_row;
    cell.column -= first_column;
  }
  return cells;
}

// What our reader reads: every non-empty cell of the used range, each of them a text cell.
SheetCells read_with_our_reader(const std::string& path) {
  auto workbook = parse::open_xlsx(path);
  EXPECT_TRUE(workbook.ok()) << (workbook.ok() ? "" : workbook.error());
  if (!workbook.ok()) return {};
  EXPECT_EQ((*workbook)->sheet_names(), std::vector<std::string>{"Sheet1"});
  auto range = (*workbook)->read_sheet("Sheet1");
  EXPECT_TRUE(range.ok()) << (range.ok() ? "" : range.error());
  if (!range.ok()) return {};
  SheetCells cells;
  for (size_t row = 0; row < range->height; ++row) {
    for (size_t column = 0; column < range->width; ++column) {
      const parse::CellValue& cell = range->at(row, column);
      if (cell.is_empty()) continue;
      EXPECT_EQ(cell.kind(), parse::CellValue::Kind::Text);
      cells.push_back({row, column, std::string(cell.as_text())});
    }
  }
  return cells;
}

// What openpyxl reads: sheet names and every cell holding a value, which must be a text.
SheetCells read_with_openpyxl(const std::string& path) {
  std::string script = VEXMAR_TEST_FIXTURES "/../support/read_xlsx_openpyxl.py";
  FILE* pipe = popen(("/usr/bin/python3 " + script + " '" + path + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[1 << 16];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << "openpyxl could not read " << path;
  auto read = nlohmann::json::parse(output, nullptr, false);
  EXPECT_FALSE(read.is_discarded()) << output.substr(0, 300);
  if (read.is_discarded()) return {};
  EXPECT_EQ(read["sheets"], nlohmann::json::array({"Sheet1"}));
  SheetCells cells;
  for (const auto& cell : read["cells"]) {
    EXPECT_EQ(cell[2], "s") << cell.dump();
    cells.push_back({cell[0].get<size_t>() - 1, cell[1].get<size_t>() - 1, cell[3].get<std::string>()});
  }
  return cells;
}

// openpyxl decodes none of the format's "_xHHHH_" escapes in inline strings: it shows the
// escaped form of the characters XML cannot carry and of a literal "_xHHHH_" (every other text
// it reads exactly). That form is the element's character data without its XML references.
std::string as_openpyxl_shows(std::string_view text) {
  std::string xml;
  EXPECT_TRUE(append_cell_xml_text(xml, text));
  std::string shown;
  const std::pair<std::string_view, char> references[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}};
  for (size_t pos = 0; pos < xml.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : references) {
      if (xml.compare(pos, reference.size(), reference) == 0) {
        shown += character;
        pos += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) shown += xml[pos++];
  }
  return shown;
}

ExportSettings xlsx_settings(const std::string& output, bool include_header) {
  ExportSettings settings;
  settings.output_path = output;
  settings.format = OutputFormat::Xlsx;
  settings.include_header = include_header;
  return settings;
}

std::string repeat(std::string_view unit, size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(XlsxExport, TextsReadBackExactly) {
  struct Case {
    std::string text;
    bool escaped_for_openpyxl;  // holds what only an "_xHHHH_" escape can carry
  };
  const std::vector<Case> cases = {
      {"plain", false},
      {"007", false},
      {"2024-01-02", false},
      {" leading", false},
      {"trailing ", false},
      {"  ", false},
      {"\tx\t", false},
      {"\r\n", false},
      {"cr\ronly", false},
      {"line\nfeed\n", false},
      {"a&b<c>d\"e'f", false},
      {"]]></t></is>", false},
      {"\u00e9\u4e2d\u0645\u0410", false},
      {"\U0001F600\U00010348", false},
      {"\u0085\u00a0\uFFFD", false},
      {"_x004", false},
      {"_X0041_", false},
      {"x005F_", false},
      {"_x0041_", true},
      {"_x005F_", true},
      {"_xD83D__xDE00_", true},
      {std::string("a\0b", 3), true},
      {"\x01\x08\x0B\x1F", true},
      {"\uFFFE\uFFFF", true},
      {"_x1234\x01", true},
      {"_x4_", true},
      {"_x04_", true},
      {"_x004_", true},
      {"_xA_", true},
      {"_x004\x01", true},
      {"_x1\x01", true},
      {"_x_", false},
      {"_x12345_", false},
      {std::string(kXlsxMaxChars, 'a'), false},
      {repeat("\U0001F600", kXlsxMaxChars), false},
      // Counted before escaping: a NUL is one character, not the seven of its escape.
      {std::string(kXlsxMaxChars - 1, 'b') + std::string(1, '\0'), true},
      {repeat("\x01", kXlsxMaxChars), true},
  };
  Cells rows;
  for (const auto& c : cases) rows.push_back({c.text, std::nullopt});
  rows[0][1] = "x";
  Table table = make_table({"text & <more>", "_x0041_\r"}, rows);
  TempDir dir;
  std::string path = dir.path("texts.xlsx");
  auto written = write_xlsx(table, xlsx_settings(path, true));
  ASSERT_TRUE(written.ok()) << written.error();

  SheetCells expected = written_cells(table, true);
  EXPECT_EQ(read_with_our_reader(path), expected);
  SheetCells openpyxl_expected = expected;
  for (auto& cell : openpyxl_expected) cell.text = as_openpyxl_shows(cell.text);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(as_openpyxl_shows(cases[i].text) != cases[i].text, cases[i].escaped_for_openpyxl) << i;
  }
  EXPECT_EQ(read_with_openpyxl(path), openpyxl_expected);
}

TEST(XlsxExport, ShapesReadBack) {
  Names wide_names;
  for (size_t column = 0; column < kXlsxMaxColumns; ++column)
    wide_names.push_back('c' + std::to_string(column));
  struct Case {
    std::string name;
    Names names;
    size_t height;
    CellSource cell;
    bool include_header;
    bool with_openpyxl = true;  // openpyxl takes tens of seconds for a few hundred thousand cells
  };
  auto from_rows = [](Cells rows) {
    return [rows = std::move(rows)](size_t row, size_t column) { return rows[row][column]; };
  };
  auto none = [](size_t, size_t) { return std::optional<std::string>(); };
  const std::vector<Case> cases = {
      {"no columns", {}, 0, none, true},
      {"header only", {"a", "b"}, 0, none, true},
      {"columns without rows or header", {"a", "b"}, 0, none, false},
      {"empty names and cells",
       {"", "b"},
       3,
       from_rows({{std::nullopt, ""}, {"", std::nullopt}, {"x", std::nullopt}}),
       true},
      {"16,384 columns", wide_names, 1,
       [](size_t, size_t column) { return std::optional<std::string>("v" + std::to_string(column)); }, true},
      // The header row and 1,048,575 rows: the last row the format has is used.
      {"1,048,576 rows",
       {"a"},
       kXlsxMaxRows - 1,
       [](size_t row, size_t) {
         bool used = row == 0 || row == 500000 || row == kXlsxMaxRows - 2;
         return used ? std::optional<std::string>("row " + std::to_string(row)) : std::nullopt;
       },
       true},
      // Rows past the format's last one may stay in the table while they are all empty.
      {"empty rows past the limit",
       {"a"},
       kXlsxMaxRows + 10,
       [](size_t row, size_t) { return row == 1 ? std::optional<std::string>("x") : std::nullopt; },
       true},
      // Every row used: the sheet is made in many ranges on many threads.
      {"many ranges",
       {"n", "text"},
       300000,
       [](size_t row, size_t column) {
         return std::optional<std::string>(column == 0 ? std::to_string(row)
                                                       : "r\u00e9\U0001F600" + std::to_string(row * 7919));
       },
       false,
       false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table(c.names, c.height, c.cell);
    std::string path = dir.path("shape.xlsx");
    auto written = write_xlsx(table, xlsx_settings(path, c.include_header));
    ASSERT_TRUE(written.ok()) << written.error();
    SheetCells expected = written_cells(table, c.include_header);
    EXPECT_EQ(read_with_our_reader(path), from_used_range(expected));
    if (c.with_openpyxl) {
      EXPECT_EQ(read_with_openpyxl(path), expected);
    }
  }
}

// The worksheet part as written, for the checks of its form.
std::string sheet_xml(const std::string& path) {
  auto archive = parse::ZipArchive::open(path);
  EXPECT_TRUE(archive.ok());
  if (!archive.ok()) return "";
  EXPECT_EQ(
      test_support::zip_entry_names(path),
      (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
  auto sheet = archive->read(*archive->find("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(sheet.ok());
  return sheet.ok() ? *sheet : "";
}

TEST(XlsxExport, SheetDimensionAndCells) {
  struct Case {
    Names names;
    Cells rows;
    bool include_header;
    std::string dimension;
    std::string first_row;  // the first <row> element, or empty when there is none
  };
  const std::vector<Case> cases = {
      {{}, {}, true, "<dimension ref=\"A1\"/>", ""},
      {{"a", "b"},
       {{"1", "2"}, {"3", std::nullopt}},
       true,
       "<dimension ref=\"A1:B3\"/>",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" "
       "t=\"inlineStr\"><is><t>b</t></is></c></row>"},
      {{"a", "b"},
       {{std::nullopt, " x"}},
       false,
       "<dimension ref=\"B1\"/>",
       "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x</t></is></c></row>"},
      {{"a", "b"},
       {{std::nullopt, std::nullopt}, {"y", std::nullopt}},
       false,
       "<dimension ref=\"A2\"/>",
       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>y</t></is></c></row>"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.path("dimension.xlsx");
    ASSERT_TRUE(write_xlsx(make_table(c.names, c.rows), xlsx_settings(path, c.include_header)).ok());
    std::string xml = sheet_xml(path);
    EXPECT_NE(xml.find(c.dimension + "<sheetData>"), std::string::npos) << xml;
    size_t row = xml.find("<row ");
    EXPECT_EQ(row == std::string::npos ? "" : xml.substr(row, xml.find("</row>", row) + 6 - row),
              c.first_row);
    EXPECT_TRUE(xml.ends_with("</sheetData></worksheet>"));
  }
}

// What a reader that walks the archive front to back finds (tests/support/walk_zip_stream.py):
// each entry's name, ZIP64 extra field and descriptor width; empty when it fails.
std::vector<std::string> walk_front_to_back(const std::string& path) {
  std::string script = VEXMAR_TEST_FIXTURES "/../support/walk_zip_stream.py";
  FILE* pipe = popen(("/usr/bin/python3 " + script + " '" + path + "' 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::vector<std::string> entries;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    entries.push_back(text.substr(0, text.find(" compressed=")));
  }
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << (entries.empty() ? "" : entries.back());
  return status == 0 ? entries : std::vector<std::string>{};
}

// A sheet of 20,000 cells of 32,767 characters: 655 MB of XML, which the writer once took
// for possibly 4 GiB (seven bytes of escape for each byte of text) and wrote as a ZIP64 entry
// with a 64-bit descriptor, no ZIP64 extra field, which streaming readers misread. The entry
// is sized by its real size now.
TEST(XlsxExport, SheetEntryIsZip64OnlyWhenItsSizeNeedsIt) {
  const size_t rows = 20000;
  const std::string text(kXlsxMaxChars, 'a');
  uint64_t length = text.size();
  auto stored = std::make_shared<std::string>(
      std::string(reinterpret_cast<const char*>(&length), sizeof length) + text);
  std::vector<Column> columns;
  columns.push_back(Column{"a", ColumnCells(CellVector(rows, CellRef::long_text(stored->data())))});
  auto table = Table::build(std::move(columns), rows, {stored});
  ASSERT_TRUE(table.ok());
  TempDir dir;
  std::string path = dir.path("big.xlsx");
  ASSERT_TRUE(write_xlsx(*table, xlsx_settings(path, false)).ok());
  uint64_t sheet_size = 0;
  for (size_t row = 0; row < rows; ++row) {
    sheet_size +=
        std::string_view("<row r=\"\"><c r=\"A\" t=\"inlineStr\"><is><t></t></is></c></row>").size() +
        2 * std::to_string(row + 1).size() + text.size();
  }
  std::vector<std::string> walked = walk_front_to_back(path);
  ASSERT_EQ(walked.size(), 6u);
  std::string sheet = walked.back();
  EXPECT_EQ(sheet.substr(0, sheet.find(" size=")), "xl/worksheets/sheet1.xml zip64-extra=no descriptor=32");
  EXPECT_GT(std::stoull(sheet.substr(sheet.find(" size=") + 6)), sheet_size);
}

// The plan's size is the one the ZIP entry is announced with: at least the XML's size, and
// where it is measured (by default only for sheets near 4 GiB) exactly that.
TEST(XlsxSheet, PlannedSizeIsTheWrittenSize) {
  struct Case {
    Names names;
    Cells rows;
    bool include_header;
  };
  Cells many_rows;
  for (size_t row = 0; row < 60000; ++row) {
    many_rows.push_back(
        {"row " + std::to_string(row), row % 7 == 0 ? nullopt : std::optional<std::string>(" x ")});
  }
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{"a", ""}, {}, true},
      {{"a", ""}, {}, false},
      {{"a", "b"}, {{nullopt, ""}, {"x", nullopt}, {"", ""}}, true},
      {{" edge", "_x4_"},
       {{"a&b<c>", "\r\n"}, {"_x004\x01", "\uFFFF_x0041_"}, {"\t", std::string("\0", 1)}},
       true},
      {{"a", "b"}, many_rows, true},
      {{"a", "b"}, many_rows, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Table table = make_table(c.names, c.rows);
    SheetPlan bounded = plan_sheet(table, c.include_header);
    SheetPlan measured = plan_sheet(table, c.include_header, 0);
    auto written = deflate_ranges(
        measured.range_count, 1,
        [&](size_t range, DeflateRange& out) { return write_sheet_range(measured, range, out); },
        [](std::string_view) { return ok_status(); });
    ASSERT_TRUE(written.ok()) << i;
    EXPECT_FALSE(bounded.exact_size) << i;
    EXPECT_GE(bounded.max_xml_size, written->size) << i;
    EXPECT_TRUE(measured.exact_size) << i;
    EXPECT_EQ(measured.max_xml_size, written->size) << i;
    EXPECT_EQ(measured.range_count > 1, c.rows.size() == many_rows.size()) << i;
  }
}

TEST(XlsxExport, TextThatIsNotUtf8IsRefused) {
  TempDir dir;
  std::string path = dir.path("bad.xlsx");
  EXPECT_EQ(write_xlsx(make_table({"a"}, {{"ok"}, {"\xFF"}}), xlsx_settings(path, true)).error(),
            "Cell write error: String is not valid UTF-8.");
  EXPECT_EQ(write_xlsx(make_table({"\xC3("}, {{"ok"}}), xlsx_settings(path, true)).error(),
            "Header write error: String is not valid UTF-8.");
  EXPECT_EQ(dir.entry_count(), 0u);
}

TEST(XlsxExport, LimitsComeBeforeAnyWrite) {
  TempDir dir;
  std::string path = dir.path("limit.xlsx");
  std::string too_long = std::string(kXlsxMaxChars, 'c') + std::string(1, '\0');
  EXPECT_EQ(write_xlsx(make_table({"a"}, {{"\xFF"}, {too_long}}), xlsx_settings(path, true)).error(),
            "Cell write error: String exceeds Excel's limit of 32,767 characters.");
  EXPECT_EQ(dir.entry_count(), 0u);
}

// A table whose sheet takes many ranges and does not compress to nearly nothing.
Table noisy_table(size_t rows) {
  Cells cells;
  uint64_t state = 88172645463325252ull;
  for (size_t row = 0; row < rows; ++row) {
    std::vector<std::optional<std::string>> values;
    for (int column = 0; column < 4; ++column) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      values.push_back(std::to_string(state));
    }
    cells.push_back(values);
  }
  return make_table({"a", "b", "c", "d"}, cells);
}

TEST(XlsxExport, SaveFailureGivesTheSystemsText) {
  Table table = noisy_table(100000);
  size_t calls = 0;
  ASSERT_TRUE(write_xlsx_workbook(table, true, [&](std::string_view) {
                ++calls;
                return ok_status();
              }).ok());
  ASSERT_GT(calls, 10u);
  // The disk fills up in the package's first part, inside the sheet, or at the central directory.
  for (size_t failing : {size_t{1}, calls / 2, calls}) {
    size_t attempts = 0;
    Status written = write_xlsx_workbook(table, true, [&](std::string_view) {
      return ++attempts == failing ? fail("No space left on device (os error 28)") : ok_status();
    });
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "Failed to save XLSX: No space left on device (os error 28)");
    EXPECT_EQ(attempts, failing);
  }
}

// In a child process whose files may not grow past 64 KiB: a real write to the real
// temporary file fails, and the existing output and its folder stay as they were (the child
// is a fork, so it works in this test's folder).
TEST(XlsxExportDeathTest, FailedWriteOfTheFileKeepsTheExistingOne) {
  TempDir dir;
  std::string existing = dir.write("out.xlsx", "precious");
  Table table = noisy_table(20000);
  auto write_limited = [&] {
    rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    auto written = write_xlsx(table, xlsx_settings(existing, true));
    std::fprintf(stderr, "%s\n", written.ok() ? "written" : written.error().c_str());
    std::_Exit(0);
  };
  EXPECT_EXIT(write_limited(), ::testing::ExitedWithCode(0),
              "^Failed to save XLSX: File too large \\(os error 27\\)\n$");
  EXPECT_EQ(dir.read("out.xlsx"), "precious");
  EXPECT_EQ(dir.entry_count(), 1u);
}

}  // namespace
}  // namespace vexmar::merge
