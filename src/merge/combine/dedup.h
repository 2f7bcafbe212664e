// Removing duplicate rows of the merged table.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// Numbers of the rows that are the first of their value over all columns (null equal to
// null), ascending.
std::vector<uint32_t> first_occurrence_rows(const Table& table);

// The first occurrence of each distinct row, in the table's order. A table without columns
// fails with "Dedup failed: at least one key is required in a group_by operation". The
// table is consumed column by column, so the cells of a column it alone holds are freed as
// soon as that column is gathered.
Result<Table> deduplicate_rows(Table table);

}  // namespace vexmar::merge
