/*
 * Checks how number formats are recognised as dates, first by built-in id, then by format code,
 * and last through DateCellFormats, which joins both to decide what a numeric cell becomes. A cell
 * in a date format turns into a DateTime with its serial unchanged; other cells keep their kind.
 */
#include "parse/workbooks/date_format.h"

#include <gtest/gtest.h>

#include "parse/workbooks/biff_records.h"

namespace vexmar::parse {
namespace {

TEST(DateFormat, BuiltInIds) {
  // The two lists hold the ids on both sides of each edge, such as 22 and 23 or 26 and 27, so a
  // range off by one fails.
  for (int id : {14, 17, 22, 27, 36, 45, 47, 50, 58}) EXPECT_TRUE(is_date_format_id(id)) << id;
  for (int id : {0, 1, 2, 9, 10, 13, 23, 26, 37, 44, 48, 49, 59, 164})
    EXPECT_FALSE(is_date_format_id(id)) << id;
}

TEST(DateFormat, CodesWithDateOrTimeTokensOutsideQuotesBracketsAndEscapes) {
  struct Case {
    const char* code;
    bool is_date;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", true}, {"d/m/yy h:mm", true},        {"hh:mm:ss AM/PM", true}, {"[h]:mm:ss", true},
      {"[mm]:ss", true},    {"[$-409]d\\-mmm;@", true},   {"[Red]dd/mm", true},     {"General", false},
      {"0.00", false},      {"#,##0;[Red]-#,##0", false}, {"0.00E+00", false},      {"\"day\" 0", false},
      {"\\d0", false},      {"[$-409]0.00", false},       {"_(* #,##0_)", false},   {"@", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_date_format_code(c.code), c.is_date) << c.code;
}

// The binary readers judge each cell format by the workbook's own code for its format id when
// there is one, else by the built-in id.
TEST(DateCellFormats, NumbersInDateFormatsBecomeSerials) {
  // The first list gives the format id of each XF by index, the second the workbook's codes by id.
  // XF 2 has id 164, whose code is yyyy-mm-dd, so -2 becomes a DateTime; XF 3 has id 165, code
  // 0.00, and stays a Float.
  const DateCellFormats formats({0, 14, 164, 165, 14}, {{164, "yyyy-mm-dd"}, {165, "0.00"}, {0, "d/m"}});
  struct Case {
    uint32_t xf;
    CellValue number;
    CellValue::Kind kind;
    double value;
  };
  const Case cases[] = {
      {0, CellValue::integer(3), CellValue::Kind::DateTime, 3},  // id 0 given a date code
      {1, CellValue::floating(45000.5), CellValue::Kind::DateTime, 45000.5},
      {2, CellValue::integer(-2), CellValue::Kind::DateTime, -2},
      {3, CellValue::floating(1.25), CellValue::Kind::Float, 1.25},  // a custom number format
      {4, CellValue::integer(7), CellValue::Kind::DateTime, 7},
      {5, CellValue::integer(7), CellValue::Kind::Integer, 7},  // past the last XF record
      {70000, CellValue::floating(2), CellValue::Kind::Float, 2},
  };
  for (const Case& c : cases) {
    CellValue cell = formats.number_cell(c.xf, c.number);
    ASSERT_EQ(cell.kind(), c.kind) << c.xf;
    EXPECT_EQ(c.kind == CellValue::Kind::Integer ? static_cast<double>(cell.as_integer()) : cell.as_number(),
              c.value)
        << c.xf;
  }
  EXPECT_EQ(DateCellFormats().number_cell(0, CellValue::integer(1)).kind(), CellValue::Kind::Integer);
}

}  // namespace
}  // namespace vexmar::parse
