#include "merge/column_cells.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vexmar::merge
