#include "parse/workbooks/range_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::parse {
namespace {

struct Placed {
  uint32_t row;
  uint32_t column;
  int value;
};

RangeBuilder builder_of(const std::vector<Placed>& cells) {
  RangeBuilder builder;
  for (const Placed& cell : cells) builder.add(cell.row, cell.column, CellValue::integer(cell.value));
  return builder;
}

Result<std::vector<TextRow>> rows_of(RangeBuilder& builder) {
  Result<CellRange> range = builder.finish();
  if (!range) return range.failure();
  return range_to_rows(*range);
}

// Cells in any order, repeated places (the later one wins), one builder or a stretch of the
// sheet in each of several appended ones: always the same range.
TEST(RangeBuilder, CellsInAnyOrderGiveTheSameRange) {
  struct Case {
    const char* name;
    std::vector<std::vector<Placed>> stretches;
    std::vector<TextRow> rows;
  };
  const std::vector<Case> cases = {
      {"in order", {{{2, 1, 1}, {2, 3, 2}, {4, 2, 3}}}, {{"1", "", "2"}, {"", "", ""}, {"", "3", ""}}},
      {"backwards", {{{4, 2, 3}, {2, 3, 2}, {2, 1, 1}}}, {{"1", "", "2"}, {"", "", ""}, {"", "3", ""}}},
      {"repeated place", {{{0, 0, 1}, {0, 1, 2}, {0, 0, 3}}}, {{"3", "2"}}},
      {"appended stretches", {{{0, 0, 1}}, {}, {{1, 1, 2}, {2, 0, 3}}}, {{"1", ""}, {"", "2"}, {"3", ""}}},
      {"a later stretch overwrites", {{{0, 0, 1}, {1, 0, 2}}, {{0, 0, 9}}}, {{"9"}, {"2"}}},
      {"a stretch out of order in itself", {{{5, 0, 1}}, {{7, 0, 3}, {6, 0, 2}}}, {{"1"}, {"2"}, {"3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeBuilder whole;
    for (const auto& stretch : c.stretches) {
      for (const Placed& cell : stretch) whole.add(cell.row, cell.column, CellValue::integer(cell.value));
    }
    auto rows = rows_of(whole);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, c.rows);

    RangeBuilder joined = builder_of(c.stretches.front());
    for (size_t i = 1; i < c.stretches.size(); ++i) joined.append(builder_of(c.stretches[i]));
    rows = rows_of(joined);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, c.rows);
  }
}

TEST(RangeBuilder, EmptyCellsAndNoCellsGiveAnEmptyRange) {
  RangeBuilder builder;
  builder.add(3, 3, CellValue());
  Result<CellRange> range = builder.finish();
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->height, 0u);
  EXPECT_EQ(range->width, 0u);
  EXPECT_TRUE(range_to_rows(*range).empty());
}

// The bound is on the rectangle, whichever builder saw which corner; within it, a range of a
// few values far apart holds only those values.
TEST(RangeBuilder, TheRangeIsBoundedByItsRectangleNotItsValues) {
  RangeBuilder corner = builder_of({{0, 0, 1}, {2047, 16383, 2}});
  Result<CellRange> range = corner.finish();
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->height * range->width, kMaxRangeCells);
  EXPECT_EQ(range->value_count(), 2u);
  EXPECT_EQ(cell_to_text(range->at(2047, 16383)), "2");

  const std::string too_large = "Used range of 2049 rows by 16384 columns is too large";
  RangeBuilder one = builder_of({{0, 0, 1}, {2048, 16383, 2}});
  EXPECT_EQ(one.finish().error(), too_large);
  RangeBuilder first = builder_of({{0, 0, 1}});
  first.append(builder_of({{2048, 16383, 2}}));
  EXPECT_EQ(first.finish().error(), too_large);
  RangeBuilder later_too_large = builder_of({{1000, 5, 0}});
  later_too_large.append(builder_of({{0, 0, 1}, {2048, 16383, 2}}));
  EXPECT_EQ(later_too_large.finish().error(), too_large);
}

// A reader may allow a larger range; every builder of one sheet is given the same bound.
TEST(RangeBuilder, AReaderMayAllowALargerRange) {
  const uint64_t bound = 2 * kMaxRangeCells;
  RangeBuilder corner(nullptr, bound);
  corner.add(0, 0, CellValue::integer(1));
  RangeBuilder later(nullptr, bound);
  later.add(4095, 16383, CellValue::integer(2));
  corner.append(std::move(later));
  Result<CellRange> range = corner.finish();
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->height * range->width, bound);
  EXPECT_EQ(range->value_count(), 2u);

  RangeBuilder beyond(nullptr, bound);
  beyond.add(0, 0, CellValue::integer(1));
  beyond.add(4096, 16383, CellValue::integer(2));
  EXPECT_EQ(beyond.finish().error(), "Used range of 4097 rows by 16384 columns is too large");
}

// A sheet that names the same few cells millions of times ends with those cells, each with
// its last value.
TEST(RangeBuilder, RepeatsOfOnePlaceCollapse) {
  RangeBuilder builder;
  for (int i = 0; i < 3'000'000; ++i) builder.add(static_cast<uint32_t>(i % 2), 0, CellValue::integer(i));
  auto rows = rows_of(builder);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, (std::vector<TextRow>{{"2999998"}, {"2999999"}}));
}

}  // namespace
}  // namespace vexmar::parse
