#include "merge/table/table_ops.h"

#include <algorithm>
#include <unordered_map>

#include "base/concurrency.h"

namespace vexmar::merge {

namespace {

// The column of each name in `table` (null where it lacks the name). A table whose columns
// are exactly `names` in order, the usual case, is matched by position without hashing.
std::vector<const ColumnCells*> columns_by_name(const Table& table, const std::vector<std::string>& names) {
  std::vector<const ColumnCells*> found(names.size(), nullptr);
  const auto& columns = table.columns();
  bool same_order = columns.size() == names.size();
  for (size_t i = 0; same_order && i < names.size(); ++i) same_order = columns[i].name == names[i];
  if (same_order) {
    for (size_t i = 0; i < names.size(); ++i) found[i] = &columns[i].cells;
    return found;
  }
  std::unordered_map<std::string_view, const ColumnCells*> by_name;
  by_name.reserve(columns.size());
  for (const auto& column : columns) by_name.emplace(column.name, &column.cells);
  for (size_t i = 0; i < names.size(); ++i) {
    auto hit = by_name.find(names[i]);
    if (hit != by_name.end()) found[i] = hit->second;
  }
  return found;
}

}  // namespace

Table stack_tables(std::vector<Table> tables, const std::vector<std::string>& names) {
  size_t height = 0;
  std::vector<TextOwner> owners;
  std::vector<std::vector<const ColumnCells*>> sources(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    height += tables[t].height();
    sources[t] = columns_by_name(tables[t], names);
    owners.insert(owners.end(), tables[t].owners().begin(), tables[t].owners().end());
  }
  Table stacked;
  for (size_t name_idx = 0; name_idx < names.size(); ++name_idx) {
    ColumnCells cells;
    for (size_t t = 0; t < tables.size(); ++t) {
      if (const ColumnCells* source = sources[t][name_idx])
        cells.append(*source);
      else
        cells.append_part(nullptr, tables[t].height());
    }
    stacked.add_column(Column{names[name_idx], std::move(cells)});
  }
  stacked.set_height(height);
  stacked.add_owners(owners);
  return stacked;
}

ColumnCells gather_cells(const ColumnCells& source, const std::vector<uint32_t>& rows) {
  if (source.all_null()) return ColumnCells::nulls(rows.size());
  // A single part is read directly; a column of several parts is flattened once rather than
  // searched for every row.
  CellVector flat;
  const CellRef* cells = source.part_count() == 1 ? source.range(0, source.size(), flat) : nullptr;
  if (cells == nullptr) {
    flat = source.flatten();
    cells = flat.data();
  }
  // Each block of rows becomes parts of its own, built only from the cells it holds: rows
  // without a match, or matched to rows without a cell, cost nothing while they are many.
  constexpr size_t kBlockRows = size_t{1} << 16;
  std::vector<ColumnCells> blocks((rows.size() + kBlockRows - 1) / kBlockRows);
  parallel_for(blocks.size(), [&](size_t block) {
    size_t begin = block * kBlockRows;
    size_t end = std::min(rows.size(), begin + kBlockRows);
    ColumnBuilder builder;
    builder.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
      CellRef cell = rows[i] == kNoRow ? CellRef::null() : cells[rows[i]];
      if (!cell.is_null()) builder.put(i - begin, cell);
    }
    blocks[block] = builder.finish(end - begin);
  });
  ColumnCells gathered;
  for (const auto& block : blocks) gathered.append(block);
  return gathered;
}

}  // namespace vexmar::merge
