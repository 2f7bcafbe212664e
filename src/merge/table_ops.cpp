#include "merge/table_ops.h"

#include <unordered_map>

#include "merge/parallel.h"

namespace vexmar::merge {

Table stack_tables(std::vector<Table> tables, const std::vector<std::string>& names) {
  size_t height = 0;
  for (const auto& table : tables) height += table.height();
  // Each table's columns by name, taken out so each can be released once copied.
  std::vector<std::unordered_map<std::string, std::shared_ptr<const CellVector>>> sources(tables.size());
  std::vector<size_t> heights(tables.size());
  std::vector<TextOwner> owners;
  for (size_t t = 0; t < tables.size(); ++t) {
    heights[t] = tables[t].height();
    for (auto& column : tables[t].take_columns()) sources[t].emplace(std::move(column.name), std::move(column.cells));
    for (const auto& owner : tables[t].owners()) owners.push_back(owner);
  }
  tables.clear();
  std::vector<Column> columns(names.size());
  parallel_for(names.size(), [&](size_t column_idx) {
    const std::string& name = names[column_idx];
    auto cells = std::make_shared<CellVector>();
    cells->reserve(height);
    for (size_t t = 0; t < sources.size(); ++t) {
      auto found = sources[t].find(name);
      if (found == sources[t].end()) {
        cells->insert(cells->end(), heights[t], CellRef::null());
        continue;
      }
      cells->insert(cells->end(), found->second->begin(), found->second->end());
      found->second.reset();
    }
    columns[column_idx] = Column{name, std::move(cells)};
  });
  Table stacked;
  for (auto& column : columns) stacked.add_column(std::move(column));
  stacked.set_height(height);
  stacked.add_owners(owners);
  return stacked;
}

CellVector gather_cells(const CellVector& source, const std::vector<uint32_t>& rows) {
  CellVector cells(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) cells[i] = rows[i] == kNoRow ? CellRef::null() : source[rows[i]];
  return cells;
}

Table gather_rows(const Table& table, const std::vector<uint32_t>& rows) {
  std::vector<Column> columns(table.width());
  parallel_for(table.width(), [&](size_t column_idx) {
    const Column& column = table.column(column_idx);
    columns[column_idx] = Column{column.name, std::make_shared<CellVector>(gather_cells(*column.cells, rows))};
  });
  Table gathered;
  for (auto& column : columns) gathered.add_column(std::move(column));
  gathered.set_height(rows.size());
  gathered.add_owners(table.owners());
  return gathered;
}

}  // namespace vexmar::merge
