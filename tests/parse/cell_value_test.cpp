/*
 * Checks how spreadsheet cell values become text and how numeric text becomes doubles.
 * Table-driven cases fix the exact text of each kind of value, and the plain decimal form must
 * read back to the same double. Further tests build a small range from scattered cells and turn it
 * into rows of text, and check that text kept in an arena stays readable while more is stored. The
 * expected strings are exact, so a change in number formatting or error names fails here.
 */
#include "parse/workbooks/cell_value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/range_builder.h"

namespace vexmar::parse {
namespace {

// One row of the table below; `name` only labels a failure, so it should say which edge the row
// covers.
struct CellCase {
  const char* name;
  CellValue cell;
  const char* expected;
};

TEST(CellToText, GivesTheOneTextOfEachKind) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole floats within the signed 64-bit range print all their digits: 2^60 gives
  // 1152921504606846976, not the rounded 1152921504606847000. At 2^63, one past that range, the
  // shortest digits that identify the double are padded with zeros, giving 9223372036854776000.
  // -2^63 still fits, so it keeps every digit.
  const CellCase cases[] = {
      {"integer negative", CellValue::integer(-42), "-42"},
      {"integer zero", CellValue::integer(0), "0"},
      {"integer min", CellValue::integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"float whole", CellValue::floating(3.0), "3"},
      {"float whole negative", CellValue::floating(-3.0), "-3"},
      {"float fraction", CellValue::floating(2.5), "2.5"},
      {"float 0.1", CellValue::floating(0.1), "0.1"},
      {"float 1e-7", CellValue::floating(1e-7), "0.0000001"},
      {"float 2^60 all digits", CellValue::floating(std::ldexp(1.0, 60)), "1152921504606846976"},
      {"float -2^63 in range", CellValue::floating(-9223372036854775808.0), "-9223372036854775808"},
      {"float 2^63 out of range", CellValue::floating(9223372036854775808.0), "9223372036854776000"},
      {"float 1e20", CellValue::floating(1e20), "100000000000000000000"},
      {"float -1e19", CellValue::floating(-1e19), "-10000000000000000000"},
      {"float negative zero", CellValue::floating(-0.0), "0"},
      {"float nan", CellValue::floating(std::nan("")), "NaN"},
      {"float inf", CellValue::floating(inf), "inf"},
      {"float -inf", CellValue::floating(-inf), "-inf"},
      {"float tiny", CellValue::floating(1.5e-10), "0.00000000015"},
      {"float long fraction", CellValue::floating(123.456), "123.456"},
      {"float 1/3", CellValue::floating(1.0 / 3.0), "0.3333333333333333"},
      {"date serial whole", CellValue::date_time(45123.0), "45123"},
      {"date serial noon", CellValue::date_time(45123.5), "45123.5"},
      {"time only", CellValue::date_time(0.25), "0.25"},
      {"boolean true", CellValue::boolean(true), "true"},
      {"boolean false", CellValue::boolean(false), "false"},
      {"text spaces unchanged", CellValue::text("  "), "  "},
      {"iso date-time", CellValue::iso_date_time("2023-07-16T12:00:00"), "2023-07-16T12:00:00"},
      {"iso duration", CellValue::iso_duration("PT06H00M00S"), "PT06H00M00S"},
      {"error NA", CellValue::error(CellErrorKind::NA), "#ERR:NA"},
      {"error Div0", CellValue::error(CellErrorKind::Div0), "#ERR:Div0"},
      {"error Value", CellValue::error(CellErrorKind::Value), "#ERR:Value"},
      {"error GettingData", CellValue::error(CellErrorKind::GettingData), "#ERR:GettingData"},
      {"empty", CellValue(), ""},
  };
  for (const CellCase& c : cases) {
    EXPECT_EQ(cell_to_text(c.cell), c.expected) << c.name;
    // Starting from a non-empty string shows that appending keeps what is already there, also for
    // the empty cell, which must leave just "x".
    std::string appended = "x";
    append_cell_text(c.cell, appended);
    EXPECT_EQ(appended, std::string("x") + c.expected) << c.name;
  }
}

// An exact size, so a new or wider member that enlarges every cell fails here.
TEST(CellValue, StaysSmall) { EXPECT_EQ(sizeof(CellValue), 16u); }

TEST(ShortestPlainDecimal, ReadsBackExactlyWithoutExponent) {
  // The extremes matter most: without an exponent, 1e300 needs 301 digits and 5e-324 needs over
  // 300 zeros after the point.
  for (double value : {1e300, 5e-324, 1.7976931348623157e308, 0.1 + 0.2, 123456789.125, -2.5e-5}) {
    std::string text = shortest_plain_decimal(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // from_chars leaves this untouched when it fails, and no listed value is 0, so a failed read
    // also fails the comparison.
    double read_back = 0;
    std::from_chars(text.data(), text.data() + text.size(), read_back);
    EXPECT_EQ(read_back, value) << text;
  }
  EXPECT_EQ(shortest_plain_decimal(0.30000000000000004), "0.30000000000000004");
  EXPECT_EQ(shortest_plain_decimal(1e21), "1000000000000000000000");
}

// Overflow gives a signed infinity and underflow a signed zero, not a refusal. The exponent
// applies together with the digits: 0.000001e315 is 1e309, too large, although its digits are
// small.
TEST(ParseNumberText, ReadsEveryDecimalToTheNearestDoubleAlsoBeyondItsRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"1", 1.0},
      {"-2.5", -2.5},
      {"0.1", 0.1},
      {"1E5", 1e5},
      {".5", 0.5},
      {"1.7976931348623157E+308", 1.7976931348623157e308},
      {"4.9E-324", 5e-324},
      {"0e999999999999", 0.0},
      // Beyond a double: as some writers store the largest double, and far past either end.
      {"1.797693134862316E+308", inf},
      {"-1.797693134862316E+308", -inf},
      {"1e400", inf},
      {"123456789e99999999999999999999", inf},
      {"0.000001e315", inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"0.0000001e-320", 0.0},
      {"1000e-99999999999999999999", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<double> number = parse_number_text(c.text);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(*number, c.expected);
    // -0.0 == 0.0 holds, so only the sign bit tells the result of "-1e-400" from that of "1e-400".
    EXPECT_EQ(std::signbit(*number), std::signbit(c.expected));
  }
  // The whole text has to be a number: surrounding spaces, trailing letters and an exponent
  // without digits are refused.
  for (const char* text : {"", "abc", "1.5x", "1e", "-", " 1", "1 "}) {
    EXPECT_FALSE(parse_number_text(text).has_value()) << text;
  }
}

// The range spans just the used cells: rows 10 to 12 and columns 2 to 5 give height 3 and width 4.
// Row 11 got no cells but still yields a row of four empty texts.
TEST(RangeToRows, GivesRowsOfTheRangeWidth) {
  RangeBuilder builder;
  builder.add(10, 2, CellValue::text(builder.store("id")));
  builder.add(10, 5, CellValue::text(builder.store("name")));
  builder.add(12, 2, CellValue::integer(7));
  builder.add(12, 3, CellValue::floating(1.5));
  builder.add(12, 4, CellValue::boolean(true));
  builder.add(12, 5, CellValue::error(CellErrorKind::Ref));
  Result<CellRange> range = builder.finish();
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->width, 4u);
  EXPECT_EQ(range->height, 3u);
  std::vector<TextRow> expected = {
      {"id", "", "", "name"}, {"", "", "", ""}, {"7", "1.5", "true", "#ERR:Ref"}};
  EXPECT_EQ(range_to_rows(*range), expected);
  // Row numbers here count from the range's first row, and a bound past the last row is cut off:
  // from 1, only two rows remain.
  EXPECT_EQ(range_to_rows(*range, 1, 9), (std::vector<TextRow>(expected.begin() + 1, expected.end())));
  EXPECT_TRUE(range_to_rows(*range, 3, 4).empty());
  EXPECT_TRUE(range_to_rows(CellRange{}).empty());
  // Positions are relative to the range's corner, so (0, 3) is the cell added at row 10, column 5.
  EXPECT_EQ(range->at(0, 3).as_text(), "name");
  EXPECT_TRUE(range->at(0, 1).is_empty());
  EXPECT_TRUE(range->at(1, 0).is_empty());
}

TEST(StringArena, KeepsEveryStoredTextInPlace) {
  StringArena arena;
  std::vector<std::pair<std::string_view, std::string>> stored;
  for (int idx = 0; idx < 5000; ++idx) {
    // Every seventh text has 20000 letters after its number and the others at most 49, so long and
    // short texts alternate: 14 gets 20000, 15 gets 15.
    std::string text =
        std::to_string(idx) + std::string(static_cast<size_t>(idx % 7 == 0 ? 20000 : idx % 50), 'z');
    stored.emplace_back(arena.store(text), text);
  }
  // Compared only after all the stores, so an earlier text that a later store moved or overwrote
  // would show up.
  for (const auto& [view, text] : stored) ASSERT_EQ(view, text);
}

}  // namespace
}  // namespace vexmar::parse
