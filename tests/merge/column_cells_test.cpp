#include "merge/table/column_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "merge/table/table_ops.h"

namespace vexmar::merge {
namespace {

const std::string kLetters = "abcdefgh";

CellVector letters(size_t from, size_t count) {
  CellVector cells;
  for (size_t i = 0; i < count; ++i) cells.push_back(CellRef::short_text(kLetters.data() + from + i, 1));
  return cells;
}

std::string spell(const CellRef* cells, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += cells[i].is_null() ? "." : std::string(cells[i].text());
  return out;
}

TEST(ColumnCells, PartsReadAsOneColumn) {
  ColumnCells column(letters(0, 3));          // abc
  column.append_part(nullptr, 2);             // ..
  column.append(ColumnCells(letters(3, 2)));  // de
  column.append_part(nullptr, 0);
  ASSERT_EQ(column.size(), 7u);
  EXPECT_EQ(column.part_count(), 3u);
  std::string all;
  for (size_t row = 0; row < column.size(); ++row)
    all += column[row].is_null() ? "." : std::string(column[row].text());
  EXPECT_EQ(all, "abc..de");
  CellVector scratch;
  const std::vector<std::tuple<size_t, size_t, std::string>> ranges = {
      {0, 3, "abc"}, {1, 2, "b"}, {2, 6, "c..d"}, {3, 5, ".."}, {5, 7, "de"}, {0, 7, "abc..de"}};
  for (const auto& [begin, end, expected] : ranges) {
    EXPECT_EQ(spell(column.range(begin, end, scratch), end - begin), expected) << begin << ".." << end;
  }
  CellVector flat = column.flatten();
  EXPECT_EQ(spell(flat.data(), flat.size()), "abc..de");
  ColumnCells nulls = ColumnCells::nulls(2);
  nulls.append_part(nullptr, 3);
  EXPECT_EQ(nulls.part_count(), 1u);  // neighbouring null runs merge
  EXPECT_EQ(nulls.size(), 5u);
}

// A column built row by row, where a pattern letter is a cell, '_' an empty cell given to
// the column, and '.' a row that gives the column no cell at all (a short record).
ColumnCells build(const std::string& pattern, const std::string& letters) {
  ColumnBuilder builder;
  for (size_t row = 0; row < pattern.size(); ++row) {
    char c = pattern[row];
    if (c == '.') continue;
    builder.put(row, c == '_' ? CellRef::null() : CellRef::short_text(letters.data() + (c - 'a'), 1));
  }
  return builder.finish(pattern.size());
}

// What a column of the pattern reads as: the letters, and '.' for every null.
std::string expected_of(const std::string& pattern) {
  std::string out = pattern;
  for (char& c : out) c = (c == '_') ? '.' : c;
  return out;
}

// Patterns that drive the builder through each of its forms: dense, dense with a few rows
// padded, sparse, sparse that turns dense again at the end, and no cell at all.
const std::vector<std::string> kBuilderPatterns = {
    "abcdefgh",
    "ab_d_fgh",
    "abc.efgh",
    "abcdefg.",
    "a.......",
    "........",
    ".......h",
    "a...e...",
    "a.c.e.g.",
    "a_c.e.g.hhhhhhhhhhhhhhhhhhhhhh",
    "a" + std::string(200, '.') + "b" + std::string(50, '.'),
    "abcdefgh" + std::string(40, '.') + "abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh",
    std::string(70000, '.') + "c" + std::string(10, '.'),
};

TEST(ColumnBuilder, ReadsBackWhatWasPutInEveryForm) {
  const std::string letters = "abcdefgh";
  for (const auto& pattern : kBuilderPatterns) {
    ColumnCells column = build(pattern, letters);
    std::string expected = expected_of(pattern);
    ASSERT_EQ(column.size(), pattern.size()) << pattern;
    std::string by_row;
    for (size_t row = 0; row < column.size(); ++row)
      by_row += column[row].is_null() ? "." : std::string(column[row].text());
    EXPECT_EQ(by_row, expected) << pattern;
    CellVector flat = column.flatten();
    EXPECT_EQ(spell(flat.data(), flat.size()), expected) << pattern;
    CellVector scratch;
    for (size_t begin = 0; begin < pattern.size(); begin += 3) {
      for (size_t end : {begin + 1, begin + 5, begin + 300, begin == 0 ? pattern.size() : begin}) {
        end = std::min(end, pattern.size());
        EXPECT_EQ(spell(column.range(begin, end, scratch), end - begin), expected.substr(begin, end - begin))
            << pattern << " " << begin << ".." << end;
      }
    }
  }
}

TEST(ColumnBuilder, StackedAndGatheredColumnsKeepTheirCells) {
  const std::string letters = "abcdefgh";
  ColumnCells stacked;
  std::string expected;
  for (const auto& pattern : kBuilderPatterns) {
    stacked.append(build(pattern, letters));
    expected += expected_of(pattern);
  }
  ASSERT_EQ(stacked.size(), expected.size());
  std::vector<uint32_t> rows;
  std::string gathered_expected;
  for (size_t row = 0; row < expected.size(); row += 1 + row % 4) {
    rows.push_back(static_cast<uint32_t>(row));
    gathered_expected += expected[row];
  }
  ColumnCells gathered = stacked.gather_ascending(rows);
  CellVector flat = gathered.flatten();
  EXPECT_EQ(spell(flat.data(), flat.size()), gathered_expected);
  CellVector scratch;
  EXPECT_EQ(spell(stacked.range(0, stacked.size(), scratch), stacked.size()), expected);

  // The join's gather: any order, rows without a match, and a column without any cell.
  std::vector<uint32_t> picks;
  std::string picked_expected;
  for (size_t i = 0; i < 200000; ++i) {
    uint32_t row = static_cast<uint32_t>((i * 7919) % expected.size());
    bool unmatched = i % 5 == 0;
    picks.push_back(unmatched ? kNoRow : row);
    picked_expected += unmatched ? '.' : expected[row];
  }
  ColumnCells picked = gather_cells(stacked, picks);
  CellVector picked_flat = picked.flatten();
  EXPECT_EQ(spell(picked_flat.data(), picked_flat.size()), picked_expected);
  ColumnCells none = gather_cells(ColumnCells::nulls(10), picks);
  EXPECT_EQ(none.size(), picks.size());
  EXPECT_TRUE(none.all_null());
}

}  // namespace
}  // namespace vexmar::merge
