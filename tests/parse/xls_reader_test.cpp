#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

const std::string kFixtures = std::string(VEXMAR_TEST_FIXTURES) + "/workbooks/";

std::unique_ptr<Workbook> open_fixture(const std::string& name) {
  Result<std::unique_ptr<Workbook>> book = open_xls(kFixtures + name);
  EXPECT_TRUE(book.ok()) << name << ": " << (book.ok() ? "" : book.error());
  return book.ok() ? std::move(*book) : nullptr;
}

CellRange read_fixture_sheet(const std::string& name, const std::string& sheet) {
  std::unique_ptr<Workbook> book = open_fixture(name);
  if (!book) return {};
  Result<CellRange> range = book->read_sheet(sheet);
  EXPECT_TRUE(range.ok()) << (range.ok() ? "" : range.error());
  return range.ok() ? std::move(*range) : CellRange{};
}

using Rows = std::vector<std::vector<std::string>>;

TEST(XlsReader, CellKindsReadAsTheirTexts) {
  CellRange range = read_fixture_sheet("xls_cell_kinds.xls", "Kinds");
  std::vector<TextRow> rows = range_to_rows(range);
  ASSERT_EQ(range.width, 5u);  // the multiple-RK row reaches column E
  std::map<std::string, std::string> value_of;
  for (const TextRow& row : rows) value_of[row[0]] = row[1];

  const std::pair<const char*, std::string> cases[] = {
      {"integer", "42"},
      {"negative integer", "-42"},
      {"zero", "0"},
      {"beyond rk", "3000000000"},
      {"float", "2.5"},
      {"tenth", "0.1"},
      {"cents", "12.34"},
      {"pi", "3.14159265358979"},
      {"huge", "100000000000000000000"},
      {"negative huge", "-10000000000000000000"},
      {"tiny", "0.0000001"},
      {"text", "hello"},
      {"spaces", "   "},
      {"non-ascii", "Zürich – 東京 😀"},
      {"true", "true"},
      {"false", "false"},
      {"div0", "#ERR:Div0"},
      {"na", "#ERR:NA"},
      {"value error", "#ERR:Value"},
      {"formula number", "6"},
      {"formula text", "abcd"},
      {"formula boolean", "true"},
      {"formula empty text", ""},
      {"date", "45123"},
      {"date time", "45123.5"},
      {"time", "0.25"},
      {"built-in date", "45123"},
      {"formula date", "45123"},
      {"percent", "0.5"},
  };
  for (const auto& [name, expected] : cases) {
    ASSERT_EQ(value_of.count(name), 1u) << name;
    EXPECT_EQ(value_of[name], expected) << name;
  }
  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "long ";
  EXPECT_EQ(value_of["long text"], long_text);
  EXPECT_EQ(rows.front(), (TextRow{"case", "value", "", "", ""}));
  EXPECT_EQ(rows.back(), (TextRow{"mulrk", "1", "2.5", "-3", "1000000"}));
}

TEST(XlsReader, NumbersKeepTheirKinds) {
  CellRange range = read_fixture_sheet("xls_cell_kinds.xls", "Kinds");
  std::map<std::string, CellValue::Kind> kind_of;
  for (size_t row = 0; row < range.height; ++row)
    kind_of[std::string(range.at(row, 0).as_text())] = range.at(row, 1).kind();
  EXPECT_EQ(kind_of["integer"], CellValue::Kind::Integer);  // stored as an RK integer
  EXPECT_EQ(kind_of["float"], CellValue::Kind::Float);
  EXPECT_EQ(kind_of["beyond rk"], CellValue::Kind::Float);
  EXPECT_EQ(kind_of["date"], CellValue::Kind::DateTime);
  EXPECT_EQ(kind_of["time"], CellValue::Kind::DateTime);
  EXPECT_EQ(kind_of["built-in date"], CellValue::Kind::DateTime);
  EXPECT_EQ(kind_of["formula date"], CellValue::Kind::DateTime);
  EXPECT_EQ(kind_of["percent"], CellValue::Kind::Float);
  EXPECT_EQ(kind_of["true"], CellValue::Kind::Boolean);
  EXPECT_EQ(kind_of["na"], CellValue::Kind::Error);
}

TEST(XlsReader, UsedRangeStartsAtTheFirstValueAndKeepsEmptyRows) {
  CellRange range = read_fixture_sheet("xls_values_start_at_c5.xls", "Data");
  // The formatted blank cells at A1 and on row 20 hold no value and stay outside.
  EXPECT_EQ(range_to_rows(range), (Rows{{"name", "qty"}, {"a", "1"}, {"", ""}, {"", ""}, {"b", "2"}}));
}

TEST(XlsReader, ListsEverySheetAndReadsAnyByName) {
  std::unique_ptr<Workbook> book = open_fixture("xls_three_sheets_one_hidden.xls");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->sheet_names(), (std::vector<std::string>{"Visible", "Secret", "Last"}));
  Result<CellRange> hidden = book->read_sheet("Secret");
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_EQ(range_to_rows(*hidden), (Rows{{"on Secret"}}));
  Result<CellRange> last = book->read_sheet("Last");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(range_to_rows(*last), (Rows{{"on Last"}}));
  Result<CellRange> missing = book->read_sheet("Nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Xls error: Worksheet 'Nope' not found");
}

// The shared string table spans many CONTINUE records; strings of 8-bit and 16-bit
// characters cross their boundaries, and one string spans several records on its own.
TEST(XlsReader, SharedStringsAcrossContinueRecords) {
  CellRange range = read_fixture_sheet("xls_big_shared_strings.xls", "Strings");
  std::vector<TextRow> rows = range_to_rows(range);
  ASSERT_EQ(rows.size(), 1501u);
  for (int idx = 0; idx < 1500; ++idx) {
    char expected[64];
    if (idx % 3 == 2) {
      std::snprintf(expected, sizeof expected, "zeile %04d – äöü ✓", idx);
    } else {
      std::snprintf(expected, sizeof expected, "row %04d plain ascii text", idx);
    }
    ASSERT_EQ(rows[idx], TextRow{expected}) << idx;
  }
  std::string long_text;
  for (int i = 0; i < 4000; ++i) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "✓%05d", i);
    long_text += piece;
  }
  EXPECT_EQ(rows[1500][0], long_text);
}

// Records that LibreOffice does not write, in a workbook small enough for the mini stream.
TEST(XlsReader, HandMadeRecords) {
  std::unique_ptr<Workbook> book = open_fixture("xls_hand_made_records.xls");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->sheet_names(), (std::vector<std::string>{"Hand"}));  // the chart sheet is left out
  Result<CellRange> range = book->read_sheet("Hand");
  ASSERT_TRUE(range.ok()) << range.error();
  // LABEL of 16-bit characters with a surrogate pair; a cached formula string continued from
  // 8-bit into 16-bit characters; BOOLERR; RK integer and hundredths; dates by a custom format
  // and by built-in id 14, their serials as stored although the workbook counts from 1904.
  // The nested chart substream's cell at row 51 and the BLANK stay out.
  EXPECT_EQ(range_to_rows(*range),
            (Rows{{"Grüße 😀", "abcdéfgh"}, {"true", "#ERR:NA"}, {"-123456", "12.34"}, {"45123", "45123"}}));
  EXPECT_EQ(range->at(2, 0).kind(), CellValue::Kind::Integer);
  EXPECT_EQ(range->at(2, 1).kind(), CellValue::Kind::Float);
  EXPECT_EQ(range->at(3, 0).kind(), CellValue::Kind::DateTime);
  EXPECT_EQ(range->at(3, 1).kind(), CellValue::Kind::DateTime);
}

TEST(XlsReader, Excel95Workbook) {
  CellRange range = read_fixture_sheet("xls_excel95.xls", "Old");
  EXPECT_EQ(range_to_rows(range), (Rows{{"café €5", "42", "1.5"}, {"45123", "true", "xy"}}));
  EXPECT_EQ(range.at(1, 0).kind(), CellValue::Kind::DateTime);
}

// Excel 95 text is bytes in the workbook's code page: sheet names, text cells and cached formula
// strings all read in it, whether it takes one byte per character or two. BIFF8's 8-bit strings
// are Unicode without the high byte, whatever the code page says.
TEST(XlsReader, EightBitTextReadsInTheWorkbooksCodePage) {
  struct Case {
    const char* file;
    std::vector<std::string> sheets;
    Rows first_sheet;
  };
  const Case cases[] = {
      {"xls_biff5_code_page_932.xls", {"売上表", "東京支店"}, {{"商品名", "ｶﾀｶﾅ", "C:\\temp", "合計"}}},
      {"xls_biff5_code_page_1251.xls", {"Лист"}, {{"Привет", "ёЁ №"}}},
      {"xls_biff8_code_page_932.xls", {"Latin"}, {{"café", "naïve"}}},
      {"xls_excel95.xls", {"Old"}, {{"café €5", "42", "1.5"}, {"45123", "true", "xy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<Workbook> book = open_fixture(c.file);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheet_names(), c.sheets);
    Result<CellRange> range = book->read_sheet(c.sheets.front());
    ASSERT_TRUE(range.ok()) << range.error();
    EXPECT_EQ(range_to_rows(*range), c.first_sheet);
  }
  CellRange second = read_fixture_sheet("xls_biff5_code_page_932.xls", "東京支店");
  EXPECT_EQ(range_to_rows(second), (Rows{{"数量"}}));
}

TEST(XlsReader, EncryptedWorkbooksAreRefused) {
  for (const char* fixture :
       {"xls_password_protected.xls", "xls_filepass_record.xls", "encrypted_xlsx_container.xls"}) {
    Result<std::unique_ptr<Workbook>> book = open_xls(kFixtures + fixture);
    ASSERT_FALSE(book.ok()) << fixture;
    EXPECT_EQ(book.error(), "Xls error: Workbook is password protected") << fixture;
  }
}

TEST(XlsReader, CellBeyondTheLastColumnFailsTheRead) {
  std::unique_ptr<Workbook> book = open_fixture("xls_cell_beyond_last_column.xls");
  ASSERT_TRUE(book);
  Result<CellRange> range = book->read_sheet("Wide");
  ASSERT_FALSE(range.ok());
  EXPECT_EQ(range.error(), "Xls error: Cell outside the sheet at row 3, column 300");
}

// Text cells view bytes that the range owns: they stay valid after the workbook is gone.
TEST(XlsReader, RangeOutlivesTheWorkbook) {
  CellRange range;
  {
    std::unique_ptr<Workbook> book = open_fixture("xls_three_sheets_one_hidden.xls");
    ASSERT_TRUE(book);
    Result<CellRange> read = book->read_sheet("Visible");
    ASSERT_TRUE(read.ok());
    range = std::move(*read);
  }
  EXPECT_EQ(cell_to_text(range.at(0, 0)), "on Visible");
}

}  // namespace
}  // namespace vexmar::parse
