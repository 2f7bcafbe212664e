/*
 * Runs whole merges over small CSV files and compares names, rows and error texts with literal
 * values; column ordering and the search for first occurrences are also tested directly on tables
 * built in memory. The fixture writes each file and returns its settings, and a helper runs the
 * merge and hands back just the table or the failure. Default settings stack files vertically,
 * while the join helper selects side-by-side merging, by key or, when the first key is empty, by
 * row position. File order matters throughout, since the first file leads the column order and
 * supplies the left rows of a join.
 */
#include <gtest/gtest.h>

#include "merge/combine/column_order.h"
#include "merge/combine/dedup.h"
#include "merge/combine/merge_dispatch.h"
#include "merge/combine/side_by_side_merge.h"
#include "merge/combine/vertical_merge.h"
#include "merge_fixtures.h"

namespace vexmar::merge {
namespace {

// Passes a failure on with its message unchanged, so tests can compare the text. On success only
// the table is moved out of the merge result, and the rest is discarded.
Result<Table> run(const std::vector<FileConfig>& files, const MergeSettings& settings) {
  auto merged = merge_files(files, settings);
  if (!merged) return merged.failure();
  return std::move(merged->table);
}

class MergeTest : public ::testing::Test {
 protected:
  // The counter gives each call its own file name, f0.csv, f1.csv and so on, so several files in
  // one test don't overwrite each other. The fixture is created anew for each test, which restarts
  // the numbering.
  FileConfig csv(const std::string& contents, Names excluded = {}) {
    return config_for(dir_.write('f' + std::to_string(count_++) + ".csv", contents), 0, false,
                      std::move(excluded));
  }
  TempDir dir_;
  int count_ = 0;
};

TEST_F(MergeTest, NoFilesGiveAnEmptyTableWhateverTheOptions) {
  // Deduplication fails on a table without columns when rows exist, as a later test shows, so an
  // empty file list must succeed even with that option and a strict order set.
  MergeSettings request{.deduplicate = true, .column_order = {"a"}, .strict_column_order = true};
  auto merged = run({}, request);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->width(), 0u);
  EXPECT_EQ(merged->height(), 0u);
}

TEST_F(MergeTest, VerticalCommonColumnsFollowTheFirstFilesOrder) {
  // Names are matched case-sensitively: "A" in the second file is not "a". Values follow their
  // names, not their positions, so the second row 5,6,7,8 under b,A,a,c is read out as c=8, a=7,
  // b=5.
  auto f1 = csv("c,a,x,b\n1,2,3,4\n");
  auto f2 = csv("b,A,a,c\n5,6,7,8\n");
  auto merged = run({f1, f2}, {});
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged->names(), (Names{"c", "a", "b"}));
  EXPECT_EQ(rows_of(*merged), (Cells{{"1", "2", "4"}, {"8", "7", "5"}}));
}

TEST_F(MergeTest, VerticalUnionAndSelectedUnmatched) {
  auto f1 = csv("A,B\n1,2\n3,4\n");
  auto f2 = csv("B,C,A\n5,6,7\n");
  struct Case {
    Names selected;
    Names columns;
    Cells rows;
  };
  // An empty selection means all unmatched columns, not none. A selection naming only an unknown
  // column leaves just the common ones.
  const std::vector<Case> cases = {
      {{}, {"A", "B", "C"}, {{"1", "2", nullopt}, {"3", "4", nullopt}, {"7", "5", "6"}}},
      {{"C"}, {"A", "B", "C"}, {{"1", "2", nullopt}, {"3", "4", nullopt}, {"7", "5", "6"}}},
      {{"X"}, {"A", "B"}, {{"1", "2"}, {"3", "4"}, {"7", "5"}}},
  };
  for (const auto& c : cases) {
    auto merged = run({f1, f2}, {.keep_unmatched = true, .selected_unmatched_columns = c.selected});
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(merged->names(), c.columns);
    EXPECT_EQ(rows_of(*merged), c.rows);
  }
  // The selection applies to the first file's columns as well: B exists only there, isn't
  // selected, and is dropped.
  MergeSettings narrow{.keep_unmatched = true, .selected_unmatched_columns = {"C"}};
  auto merged = run({csv("A,B\n1,2\n"), csv("A,C\n3,4\n")}, narrow);
  EXPECT_EQ(merged->names(), (Names{"A", "C"}));
}

TEST_F(MergeTest, VerticalExclusionReachesEveryFile) {
  auto f1 = csv("A,B\n1,2\n");
  // Only the second file excludes B, yet the first file's B disappears too, although unmatched
  // columns are kept.
  auto f2 = csv("A,B\n3,4\n", {"B"});
  MergeSettings request{.keep_unmatched = true};
  auto merged = run({f1, f2}, request);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->names(), (Names{"A"}));
  EXPECT_EQ(rows_of(*merged), (Cells{{"1"}, {"3"}}));
  // A file whose columns are all excluded adds no rows; one whose table has columns keeps its rows.
  auto gone = csv("X,Y\n1,2\n3,4\n5,6\n", {"X", "Y"});
  auto kept = csv("A,B\n1,2\n3,4\n");
  auto only_second = run({gone, kept}, request);
  EXPECT_EQ(only_second->names(), (Names{"A", "B"}));
  EXPECT_EQ(only_second->height(), 2u);
  // Without unmatched columns, the fully excluded first file leaves nothing in common with the
  // second, and the rows of the second go as well.
  MergeSettings common_only;
  auto nothing = run({gone, kept}, common_only);
  EXPECT_EQ(nothing->width(), 0u);
  EXPECT_EQ(nothing->height(), 0u);
  // Rows without columns stay rows.
  auto no_columns = run({csv("A,B\n1,2\n", {"A"}), csv("A,B\n3,4\n5,6\n", {"B"})}, request);
  EXPECT_EQ(no_columns->width(), 0u);
  // The exclusions of both files together remove A and B from the result. Each file's own table
  // still has one column, so its rows count: 1 + 2 = 3.
  EXPECT_EQ(no_columns->height(), 3u);
}

TEST_F(MergeTest, VerticalStacksRowsInFileOrder) {
  // The middle file has a header and no data; it adds no rows and doesn't disturb the order around
  // it.
  auto merged = run({csv("a\n1\n2\n"), csv("a\n"), csv("a\n3\n4\n5\n")}, {});
  EXPECT_EQ(rows_of(*merged), (Cells{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
  // One bad file fails the whole merge. The PDF path is never written, so the message also shows
  // that the extension is judged before the file is opened.
  auto failed = run({csv("a\n1\n"), csv("a\n2\n"), config_for(dir_.path("x.pdf"))}, {});
  EXPECT_EQ(failed.error(), "Unsupported format: .pdf");
}

// The keys are listed per file. Settings not named here keep their defaults, so a test can change
// single fields of the returned value afterwards.
MergeSettings join_on(Names keys, DuplicateColumns duplicates = DuplicateColumns::Keep) {
  return {.direction = MergeDirection::SideBySide,
          .duplicate_columns = duplicates,
          .join_columns = std::move(keys)};
}

TEST_F(MergeTest, JoinKeepsLeftRowsAndFirstRightMatch) {
  // The left side repeats id 1 and has a null id; both cases keep their rows. The right side
  // offers two matches for id 1, and only the first, "x", is used, so the row count never grows. A
  // null key matches nothing, not even the null key on the right, so "d" gets a null score and not
  // "n".
  auto left = csv("id,name\n1,a\n2,b\n1,c\n,d\n9,e\n");
  auto right = csv("id,score\n1,x\n1,y\n2,z\n,n\n");
  auto merged = run({left, right}, join_on({"id"}));
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged->names(), (Names{"id", "name", "score"}));
  EXPECT_EQ(
      rows_of(*merged),
      (Cells{
          {"1", "a", "x"}, {"2", "b", "z"}, {"1", "c", "x"}, {nullopt, "d", nullopt}, {"9", "e", nullopt}}));
}

TEST_F(MergeTest, JoinKeysPerFileAndMissingKeys) {
  auto f1 = csv("ID,v1\n1,a\n");
  auto f2 = csv("ID,v2\n1,b\n");
  auto f3 = csv("Code,v3\n1,c\n");
  // The empty second key falls back to "ID". The third file joins on its own "Code", and that key
  // column isn't repeated in the result, which leaves four cells.
  auto merged = run({f1, f2, f3}, join_on({"ID", "", "Code"}));
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(rows_of(*merged), (Cells{{"1", "a", "b", "c"}}));
  // File numbers in the message count from 1. The next check shows that the key is required even
  // when a single file leaves nothing to join.
  EXPECT_EQ(run({f1, f3}, join_on({"ID"})).error(), "Join column 'ID' not found in file 2.");
  EXPECT_EQ(run({f3}, join_on({"ID"})).error(), "Join column 'ID' not found in file 1.");
  EXPECT_EQ(rows_of(*run({f1}, join_on({"ID"}))), (Cells{{"1", "a"}}));
}

TEST_F(MergeTest, JoinDuplicateNameHandling) {
  auto f1 = csv("id,Name\n1,a\n");
  auto f2 = csv("id,Name,extra\n1,b,e\n");
  MergeSettings rename = join_on({"id"}, DuplicateColumns::Rename);
  // The suffix is the file's number in the list, so the second file's Name becomes Name_2.
  EXPECT_EQ(run({f1, f2}, rename)->names(), (Names{"id", "Name", "Name_2", "extra"}));
  EXPECT_EQ(run({f1, f2}, join_on({"id"}, DuplicateColumns::Skip))->names(), (Names{"id", "Name", "extra"}));
  // In a keyed join, Keep ends with the same names as Skip here: the right file's clashing column
  // is suffixed by the join and then dropped.
  EXPECT_EQ(run({f1, f2}, join_on({"id"}))->names(), (Names{"id", "Name", "extra"}));
  // A renamed name the right file already holds fails the rename.
  EXPECT_EQ(run({f1, csv("id,Name,Name_2\n1,b,c\n")}, rename).error(),
            "duplicate: column rename attempted with already existing name \"Name_2\"");
  // The suffixed name clashes with one the right file holds.
  EXPECT_EQ(run({csv("id,X\n1,a\n"), csv("id,X,X_right\n1,b,c\n")}, join_on({"id"})).error(),
            "Join failed: duplicate: column with name 'X_right' already exists\n\nYou may want to try:\n"
            "- renaming the column prior to joining\n"
            "- using the `suffix` parameter to specify a suffix different to the default one ('_right')");
}

// Only the columns the join itself suffixed are dropped: a user's own "*_right" columns,
// and a key so named, survive every join.
TEST_F(MergeTest, JoinKeepsTheUsersOwnRightSuffixedColumns) {
  auto f1 = csv("id_right,total_right,v\n1,10,a\n2,20,b\n");
  // The "v" here clashes with the first file's and gets the join's suffix, so it is the one column
  // that must vanish, while "w_right" came with that ending and must stay.
  auto f2 = csv("id_right,w_right,v\n1,x,dropped\n");
  auto f3 = csv("id_right,z\n2,q\n");
  auto merged = run({f1, f2, f3}, join_on({"id_right"}));
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged->names(), (Names{"id_right", "total_right", "v", "w_right", "z"}));
  EXPECT_EQ(rows_of(*merged), (Cells{{"1", "10", "a", "x", nullopt}, {"2", "20", "b", nullopt, "q"}}));
}

TEST_F(MergeTest, PositionMode) {
  auto a1 = csv("A,x\n1,2\n");
  auto a2 = csv("A,A_2\n3,4\n");
  auto a3 = csv("A\n5\n");
  // An empty first key alone selects merging by position; the "ID" given for the second file has
  // no effect.
  MergeSettings position = join_on({"", "ID"}, DuplicateColumns::Rename);
  auto three = run({a1, a3, csv("A,A_2\n7,8\n")}, position);
  ASSERT_TRUE(three.ok()) << three.error();
  // Each later file suffixes clashing names with its own number. The second file's A becomes A_2,
  // so the third file's A becomes A_3 and its A_2, now taken, becomes A_2_3.
  EXPECT_EQ(three->names(), (Names{"A", "x", "A_2", "A_3", "A_2_3"}));
  // Here the first file already owns A_2, and renaming the second file's A to the same name fails
  // instead of trying another suffix.
  EXPECT_EQ(run({a2, a3}, position).error(),
            "duplicate: column with name 'A_2' has more than one occurrence");
  // Unlike a keyed join, merging by position doesn't resolve a clash under Keep; the repeated name
  // is an error.
  position.duplicate_columns = DuplicateColumns::Keep;
  EXPECT_EQ(run({a1, a3}, position).error(), "duplicate: column with name 'A' has more than one occurrence");
  position.duplicate_columns = DuplicateColumns::Skip;
  EXPECT_EQ(rows_of(*run({a1, a2}, position)), (Cells{{"1", "2", "4"}}));
  auto tall = csv("A\n1\n2\n");
  EXPECT_EQ(
      run({a1, tall}, position).error(),
      "Cannot merge side-by-side: file 1 has 1 rows but file 2 has 2 rows. All files must have the same "
      "number of rows for position-based merging.");
}

TEST(ColumnOrder, NamedColumnsLeadOthersFollowUnlessStrict) {
  std::unordered_set<std::string> present{"A", "B", "C", "D"};
  // Names not present are dropped, but a repeated name is passed through. The repeat is rejected
  // later, when the order is applied to a table.
  EXPECT_EQ(column_order_names({"C", "X", "A", "C"}, present), (Names{"C", "A", "C"}));
  Table table;
  for (std::string name : {"A", "B", "C", "D"}) table.add_column(Column{name, ColumnCells::nulls(2)});
  table.set_height(2);
  EXPECT_EQ(apply_column_order(table, {"C", "X", "A"}, false)->names(), (Names{"C", "A", "B", "D"}));
  EXPECT_EQ(apply_column_order(table, {"C", "X", "A"}, true)->names(), (Names{"C", "A"}));
  // An empty order leaves the table alone even when strict; otherwise strict mode would drop every
  // column.
  EXPECT_EQ(apply_column_order(table, {}, true)->names(), (Names{"A", "B", "C", "D"}));
  // Names are compared exactly, without trimming or case folding, so "a " doesn't find "A". With
  // nothing matched, strict mode removes all columns but keeps the height of 2.
  auto none = apply_column_order(table, {"a ", "x"}, true);
  EXPECT_EQ(none->width(), 0u);
  EXPECT_EQ(none->height(), 2u);
  EXPECT_EQ(apply_column_order(table, {"C", "A", "C"}, false).error(),
            "Column reorder failed: duplicate: column with name 'C' has more than one occurrence");
}

TEST_F(MergeTest, DeduplicationKeepsFirstOccurrencesInOrder) {
  MergeSettings dedup{.deduplicate = true};
  auto merged = run({csv("k,v\nx,1\ny,2\nx,1\n,3\n,3\nx,\nx,\ny,2\n")}, dedup);
  // Nulls count as equal to each other here, in contrast to join keys, so the repeated ",3" and
  // "x," rows collapse and eight rows become four.
  EXPECT_EQ(rows_of(*merged), (Cells{{"x", "1"}, {"y", "2"}, {nullopt, "3"}, {"x", nullopt}}));
  // The two files share no column, so the stacked table has none to compare rows by.
  EXPECT_EQ(run({csv("a\n1\n"), csv("b\n2\n")}, dedup).error(),
            "Dedup failed: at least one key is required in a group_by operation");
}

TEST(Dedup, ManyRowsAcrossPartitions) {
  Table table;
  auto buffer = std::make_shared<std::vector<std::string>>();
  // All strings are in place before any cell is made from their addresses. Growing the vector
  // moves the strings, and short ones keep their characters inside the string object, so earlier
  // pointers could dangle.
  for (int i = 0; i < 200000; ++i) buffer->push_back(std::to_string(i % 20011));
  CellVector cells;
  for (const auto& s : *buffer) cells.push_back(CellRef::short_text(s.data(), s.size()));
  table.set_height(cells.size());
  table.add_column(Column{"n", ColumnCells(std::move(cells))});
  auto rows = first_occurrence_rows(table);
  ASSERT_EQ(rows.size(), 20011u);
  // The values first run through 0 to 20010 in order and then repeat, so the first occurrences are
  // exactly rows 0 to 20010. Expecting rows[i] == i therefore checks both the choice of the
  // earliest row and the ascending order.
  for (uint32_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], i);
}

}  // namespace
}  // namespace vexmar::merge
