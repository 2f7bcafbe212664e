// Putting the merged table's columns into the requested order.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// The entries of `column_order` that name a present column, in order, repeats kept.
std::vector<std::string> column_order_names(const std::vector<std::string>& column_order,
                                            const std::unordered_set<std::string>& present);

// The named columns first; then, unless `strict`, the others in their order. An empty order
// changes nothing. Fails with "Column reorder failed: " + the selection's text (a repeated
// entry gives the duplicate-name text).
Result<Table> apply_column_order(Table table, const std::vector<std::string>& column_order, bool strict);

}  // namespace vexmar::merge
