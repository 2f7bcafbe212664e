#include "merge/table_ops.h"

#include <unordered_map>


namespace vexmar::merge {

Table stack_tables(std::vector<Table> tables, const std::vector<std::string>& names) {
  size_t height = 0;
  std::vector<TextOwner> owners;
  std::vector<std::unordered_map<std::string_view, const ColumnCells*>> by_name(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    height += tables[t].height();
    for (const auto& column : tables[t].columns()) by_name[t].emplace(column.name, &column.cells);
    owners.insert(owners.end(), tables[t].owners().begin(), tables[t].owners().end());
  }
  Table stacked;
  for (const auto& name : names) {
    ColumnCells cells;
    for (size_t t = 0; t < tables.size(); ++t) {
      auto found = by_name[t].find(name);
      if (found == by_name[t].end()) cells.append_part(nullptr, tables[t].height());
      else cells.append(*found->second);
    }
    stacked.add_column(Column{name, std::move(cells)});
  }
  stacked.set_height(height);
  stacked.add_owners(owners);
  return stacked;
}

CellVector gather_cells(const ColumnCells& source, const std::vector<uint32_t>& rows) {
  CellVector cells(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) cells[i] = rows[i] == kNoRow ? CellRef::null() : source[rows[i]];
  return cells;
}

}  // namespace vexmar::merge
