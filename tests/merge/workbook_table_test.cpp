/*
 * Turns cell ranges built in memory into columns with columns_from_range and then into a Table,
 * with no workbook file involved. RangeBuilder collects cells by sheet position, and the finished
 * range starts at the first used row and column. The tests compare names, rows and nulls, run the
 * same input on one and on several threads, and check that long empty stretches stay compact.
 */
#include "merge/load/workbook_table.h"

#include <gtest/gtest.h>

#include "merge_fixtures.h"
#include "parse/workbooks/range_builder.h"

namespace vexmar::merge {
namespace {

using parse::CellValue;
using parse::RangeBuilder;

// Builds the table in one step for tests that need no look at the columns in between. The owners
// move into the table together with the columns, because cells refer to their texts instead of
// holding them.
Result<Table> table_of(const parse::CellRange& range, uint64_t header_row, bool skip_empty_rows,
                       size_t threads) {
  RangeColumns built = columns_from_range(range, header_row, skip_empty_rows, threads);
  return Table::build(std::move(built.columns), built.height, std::move(built.owners));
}

// Rows 0..6 of a range three columns wide (B..D of the sheet), with a gap row, blank texts,
// an empty text and one text too long for a short view.
parse::CellRange sample_range(const std::string& long_text) {
  // add takes sheet positions from 0, so sheet rows 3 to 9 become range rows 0 to 6 and sheet
  // column 1 becomes column 0. Texts go through builder.store, which keeps them for the cell
  // values that refer to them.
  RangeBuilder builder;
  auto text = [&](std::string_view t) { return CellValue::text(builder.store(t)); };
  builder.add(3, 1, text("id"));
  builder.add(3, 2, text("name"));
  builder.add(3, 3, text("when"));
  builder.add(4, 1, CellValue::floating(1));
  builder.add(4, 2, text(" \t"));
  builder.add(4, 3, CellValue::date_time(45123.5));
  // row 5 holds nothing
  builder.add(6, 2, text(""));
  builder.add(6, 3, text("\xE3\x80\x80"));  // an ideographic space: blank
  builder.add(7, 1, CellValue::boolean(true));
  builder.add(7, 3, CellValue::iso_date_time(builder.store("2023-07-16")));
  builder.add(8, 2, text(long_text));
  builder.add(9, 1, CellValue::error(parse::CellErrorKind::NA));
  return std::move(builder.finish()).value();
}

TEST(WorkbookTable, RangeRowsBecomeColumnsWithNullsForEmptyCells) {
  const std::string long_text(70000, 'x');
  parse::CellRange range = sample_range(long_text);
  struct Case {
    uint64_t header_row;
    bool skip_empty_rows;
    Names names;
    Cells rows;
  };
  // An empty text becomes null, while a blank one such as " \t" keeps its characters. Skipping
  // goes further: range row 3 holds only an empty text and an ideographic space, so it is dropped
  // along with the gap row. With header_row 4 the names come from the row of the boolean, and only
  // the two rows below it remain.
  const std::vector<Case> cases = {
      {0,
       false,
       {"id", "name", "when"},
       {{"1", " \t", "45123.5"},
        {nullopt, nullopt, nullopt},
        {nullopt, nullopt, "\xE3\x80\x80"},
        {"true", nullopt, "2023-07-16"},
        {nullopt, long_text, nullopt},
        {"#ERR:NA", nullopt, nullopt}}},
      {0,
       true,
       {"id", "name", "when"},
       {{"1", " \t", "45123.5"},
        {"true", nullopt, "2023-07-16"},
        {nullopt, long_text, nullopt},
        {"#ERR:NA", nullopt, nullopt}}},
      {3, false, {"", "", "\xE3\x80\x80"}, {}},  // two empty names: no table, see below
      {4, true, {"true", "", "2023-07-16"}, {{nullopt, long_text, nullopt}, {"#ERR:NA", nullopt, nullopt}}},
      {6, false, {"#ERR:NA", "", ""}, {}},
  };
  for (const Case& c : cases) {
    for (size_t threads : {size_t{1}, size_t{4}}) {
      SCOPED_TRACE(std::to_string(c.header_row) + (c.skip_empty_rows ? " skip" : "") + " threads " +
                   std::to_string(threads));
      RangeColumns built = columns_from_range(range, c.header_row, c.skip_empty_rows, threads);
      // The names are copied out first, since Table::build takes the columns by move and refuses
      // two of these cases.
      Names names;
      for (const Column& column : built.columns) names.push_back(column.name);
      EXPECT_EQ(names, c.names);
      auto table = Table::build(std::move(built.columns), built.height, std::move(built.owners));
      if (c.header_row == 3 || c.header_row == 6) {
        EXPECT_EQ(table.error(), "duplicate: column with name '' has more than one occurrence");
        continue;
      }
      ASSERT_TRUE(table) << table.error();
      EXPECT_EQ(rows_of(*table), c.rows);
    }
  }
}

// A range of two values at opposite corners: every column is a run of nulls with at most one
// cell, not a cell per row.
TEST(WorkbookTable, EmptyStretchesOfAColumnAreRunsOfNulls) {
  RangeBuilder builder;
  for (uint32_t column = 0; column < 16384; ++column) {
    builder.add(0, column, CellValue::text(builder.store('c' + std::to_string(column))));
  }
  // This cell stretches the range to 2,048 rows, one of them the header. A cell for each position
  // would mean 16,384 × 2,047, over 33 million. The last column needs two parts, 2,046 nulls and
  // then the value; the others are a single run of nulls.
  builder.add(2047, 16383, CellValue::integer(5));
  parse::CellRange range = std::move(builder.finish()).value();
  auto table = table_of(range, 0, false, 4);
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->height(), 2047u);
  EXPECT_EQ(table->width(), 16384u);
  for (const Column& column : table->columns()) ASSERT_LE(column.cells.part_count(), 2u) << column.name;
  EXPECT_TRUE(table->column(0).cells[2046].is_null());
  EXPECT_EQ(table->column(16383).cells[2046].text(), "5");
  EXPECT_TRUE(table->column(16383).cells[2045].is_null());
}

// Many values split into parallel stretches read the same as one stretch.
TEST(WorkbookTable, ParallelStretchesKeepEveryRowInOrder) {
  RangeBuilder builder;
  builder.add(0, 0, CellValue::text(builder.store("a")));
  builder.add(0, 1, CellValue::text(builder.store("b")));
  for (uint32_t row = 1; row <= 300000; ++row) {
    // Column a is empty in each third row, and column b holds a text in each fifth, blank when the
    // row number is odd. Row 15 is therefore blank throughout, while row 30 is kept by its "x".
    if (row % 3 != 0) builder.add(row, 0, CellValue::integer(row));
    if (row % 5 == 0) builder.add(row, 1, CellValue::text(builder.store(row % 2 ? " " : "x")));
  }
  parse::CellRange range = std::move(builder.finish()).value();
  for (bool skip : {false, true}) {
    auto one = table_of(range, 0, skip, 1);
    auto many = table_of(range, 0, skip, 8);
    ASSERT_TRUE(one && many);
    // Skipping drops the 100,000 multiples of 3, except the 10,000 multiples of 30 that have an
    // "x" in column b, which leaves 210,000 rows.
    EXPECT_EQ(many->height(), skip ? 300000u - 100000u + 10000u : 300000u);
    EXPECT_EQ(rows_of(*many), rows_of(*one));
  }
}

}  // namespace
}  // namespace vexmar::merge
