#include "parse/workbooks/shared_string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::parse {
namespace {

void add(SharedStringTable& table, std::string_view text) {
  size_t start = table.begin();
  table.buffer().append(text);
  table.end(start);
}

// Every string reads back at its index, empty ones among them, across the 64-string words of
// the index.
TEST(SharedStringTable, EveryStringReadsBackAtItsIndex) {
  SharedStringTable table;
  std::vector<std::string> strings;
  for (int i = 0; i < 1000; ++i) {
    strings.push_back(i % 3 == 0 || (i >= 128 && i < 256) ? "" : 's' + std::to_string(i));
  }
  strings.push_back(std::string(100000, 'y'));
  for (const std::string& text : strings) add(table, text);
  table.seal();
  ASSERT_EQ(table.size(), strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    CellValue cell = table.cell(i);
    ASSERT_EQ(cell.kind(), CellValue::Kind::Text) << i;
    ASSERT_EQ(cell.as_text(), strings[i]) << i;
  }
}

// Millions of empty strings take a fraction of a byte each; a string with text takes its
// text and a few bytes more.
TEST(SharedStringTable, EmptyStringsCostNextToNothing) {
  SharedStringTable empty;
  for (int i = 0; i < 4'000'000; ++i) add(empty, "");
  empty.seal();
  EXPECT_LE(empty.footprint(), 4'000'000u / 2);

  SharedStringTable full;
  for (int i = 0; i < 1'000'000; ++i) add(full, "ab");
  full.seal();
  EXPECT_LE(full.footprint(), 1'000'000u * 11);
  EXPECT_EQ(full.cell(999'999).as_text(), "ab");
}

}  // namespace
}  // namespace vexmar::parse
