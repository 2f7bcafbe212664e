/*
 * Stacks tables and gathers cells by row. stack_tables looks each name up in every table and
 * appends that table's parts, or a null run of its height, so the columns end at the summed
 * height. The owners go along because the shared cells view their text. gather_cells instead
 * writes one dense vector, with null for kNoRow.
 */
#include "merge/table_ops.h"

#include <algorithm>
#include <unordered_map>

#include "merge/parallel.h"

namespace vexmar::merge {

Table stack_tables(std::vector<Table> tables, const std::vector<std::string>& names) {
  size_t height = 0;
  std::vector<TextOwner> owners;
  std::vector<std::unordered_map<std::string_view, const ColumnCells*>> by_name(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    height += tables[t].height();
    // Views and pointers into `tables`, which this function holds until it returns.
    for (const auto& column : tables[t].columns()) by_name[t].emplace(column.name, &column.cells);
    owners.insert(owners.end(), tables[t].owners().begin(), tables[t].owners().end());
  }
  Table stacked;
  for (const auto& name : names) {
    ColumnCells cells;
    for (size_t t = 0; t < tables.size(); ++t) {
      auto found = by_name[t].find(name);
      if (found == by_name[t].end())
        cells.append_part(nullptr, tables[t].height());
      else
        cells.append(*found->second);
    }
    stacked.add_column(Column{name, std::move(cells)});
  }
  stacked.set_height(height);
  stacked.add_owners(owners);
  return stacked;
}

CellVector gather_cells(const ColumnCells& source, const std::vector<uint32_t>& rows) {
  // A single part is read directly; a column of several parts is flattened once rather than
  // searched for every row.
  CellVector flat;
  const CellRef* cells = source.part_count() == 1 ? source.range(0, source.size(), flat) : nullptr;
  if (cells == nullptr) {
    flat = source.flatten();
    cells = flat.data();
  }
  CellVector gathered(rows.size());
  // Rounds up to blocks of 65536 rows: 65537 rows make two, the second with one row. Blocks write
  // disjoint ranges of `gathered`.
  parallel_for((rows.size() + (1 << 16) - 1) >> 16, [&](size_t block) {
    size_t end = std::min(rows.size(), (block + 1) << 16);
    for (size_t i = block << 16; i < end; ++i)
      gathered[i] = rows[i] == kNoRow ? CellRef::null() : cells[rows[i]];
  });
  return gathered;
}

}  // namespace vexmar::merge
