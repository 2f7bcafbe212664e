/*
 * Turns a requested column order into a list of names the table really has, then lets the table's
 * own selection do the reordering.
 */
#include "merge/combine/column_order.h"

#include "merge/merge_errors.h"

namespace vexmar::merge {

std::vector<std::string> column_order_names(const std::vector<std::string>& column_order,
                                            const std::unordered_set<std::string>& present) {
  std::vector<std::string> names;
  for (const auto& entry : column_order) {
    if (present.count(entry) > 0) names.push_back(entry);
  }
  return names;
}

Result<Table> apply_column_order(Table table, const std::vector<std::string>& column_order, bool strict) {
  if (column_order.empty()) return table;
  auto current = table.names();
  std::vector<std::string> names =
      column_order_names(column_order, std::unordered_set<std::string>(current.begin(), current.end()));
  if (!strict) {
    // Holds the requested names so that a column already placed is not added again: the order c,
    // x, a over the columns a, b, c gives c, a, b, or just c, a when strict.
    std::unordered_set<std::string> ordered(column_order.begin(), column_order.end());
    for (const auto& name : current) {
      if (ordered.count(name) == 0) names.push_back(name);
    }
  }
  auto selected = table.select(names);
  if (!selected) return fail(errors::column_reorder_failed(selected.error()));
  return selected;
}

}  // namespace vexmar::merge
