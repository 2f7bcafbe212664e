/*
 * Builds the column list for files stacked one below the other and hands the tables to
 * stack_tables. merge_vertical either intersects the names through common_columns or takes
 * union_names, which it may narrow with selected_union_names. Names are compared exactly, and both
 * lists keep first-seen order, so the order of the input tables decides the order of the output
 * columns. drop_excluded_columns works on one table in place and is not called by the merge here.
 */
#include "merge/combine/vertical_merge.h"

#include "merge/table/cell_hash.h"
#include "merge/table/row_hash_set.h"
#include "merge/table/table_ops.h"

namespace vexmar::merge {

std::vector<std::string> common_columns(const std::vector<Table>& tables) {
  if (tables.empty()) return {};
  // Only the later tables need lookup sets: walking the first table's own list gives the result
  // its order. With a single table there are no sets, so all its names pass.
  std::vector<NameSet> later;
  for (size_t t = 1; t < tables.size(); ++t) {
    auto names = tables[t].names();
    later.emplace_back(names.begin(), names.end());
  }
  std::vector<std::string> common;
  for (const auto& name : tables[0].names()) {
    bool everywhere = true;
    for (const auto& set : later) everywhere = everywhere && set.count(name) > 0;
    if (everywhere) common.push_back(name);
  }
  return common;
}

std::vector<std::string> union_names(const std::vector<Table>& tables) {
  size_t columns = 0;
  for (const auto& table : tables) columns += table.width();
  std::vector<std::string> list;
  RowHashSet seen(columns);  // positions in `list`
  for (const auto& table : tables) {
    for (const auto& column : table.columns()) {
      const std::string& name = column.name;
      uint32_t position = static_cast<uint32_t>(list.size());
      // A name is new when insert answers the position just offered. For tables (a, b) and (b, c),
      // the second b is offered as 2 but answers 1 and is skipped; c is then offered as 2 and
      // appended.
      uint32_t first =
          seen.insert(position, hash_bytes(name), [&](uint32_t other) { return list[other] == name; });
      if (first == position) list.push_back(name);
    }
  }
  return list;
}

bool is_common_or_selected(const std::string& name, const NameSet& common, const NameSet& selected) {
  return common.count(name) > 0 || selected.count(name) > 0;
}

std::vector<std::string> selected_union_names(const std::vector<std::string>& union_list,
                                              const NameSet& common, const NameSet& selected) {
  std::vector<std::string> names;
  for (const auto& name : union_list) {
    if (is_common_or_selected(name, common, selected)) names.push_back(name);
  }
  return names;
}

Table merge_vertical(std::vector<Table> tables, bool keep_unmatched,
                     const std::vector<std::string>& selected_unmatched) {
  // A file whose every column is excluded adds no rows to the stack.
  for (auto& table : tables) {
    if (table.width() == 0) table = Table();
  }

  if (!keep_unmatched) {
    std::vector<std::string> common = common_columns(tables);
    // One table without columns is enough to leave no common name, and the result is then an empty
    // table.
    if (common.empty()) return Table();
    return stack_tables(std::move(tables), common);
  }
  std::vector<std::string> names = union_names(tables);
  // An empty selection means the whole union, not just the common columns. Selected names that no
  // table has drop out, because the filter walks the union.
  if (!selected_unmatched.empty()) {
    auto common = common_columns(tables);
    names = selected_union_names(names, NameSet(common.begin(), common.end()),
                                 NameSet(selected_unmatched.begin(), selected_unmatched.end()));
  }
  // Stacking under the narrowed names aligns every table to them on the way (a name a table
  // lacks becomes a run of nulls), and gives the same table as stacking the union and
  // selecting afterwards, without building columns that would be dropped.
  return stack_tables(std::move(tables), names);
}

void drop_excluded_columns(Table& table, const std::vector<FileConfig>& files) {
  NameSet excluded;
  // Exclusions are pooled over all files, so a name excluded for one file is dropped whichever
  // file the table came from.
  for (const auto& file : files) excluded.insert(file.excluded_columns.begin(), file.excluded_columns.end());
  if (excluded.empty()) return;
  std::vector<std::string> kept;
  for (const auto& column : table.columns()) {
    if (excluded.count(column.name) == 0) kept.push_back(column.name);
  }
  // Read before the table is replaced and set again afterwards, so the row count survives even
  // when no column is kept.
  size_t height = table.height();
  table = table.select(kept).value();
  table.set_height(height);
}

}  // namespace vexmar::merge
