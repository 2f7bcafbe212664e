// Files put next to each other: chained left joins on a key per file, or row by row.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"

namespace vexmar::merge {

enum class SideBySideMode { Join, Position };

SideBySideMode side_by_side_mode(const std::vector<std::string>& join_columns);

bool is_kept_right_column(const std::string& name, const std::string& right_key,
                          const std::unordered_set<std::string>& left_names);

// The right table's names kept when duplicates are skipped, in the right table's order.
std::vector<std::string> right_columns_to_keep(const std::vector<std::string>& right_names,
                                               const std::string& right_key,
                                               const std::unordered_set<std::string>& left_names);

// Left join of `left` (key `left_key`) with `right` (key `right_key`, at most its first row
// per key counts): one row per left row in order; null keys match nothing. The right columns
// but its key follow the left ones; a right column whose name the left table has is left out
// (it would only carry the join's "_right" suffix), unless the right table also holds that
// suffixed name, which fails with "duplicate: column with name '{name}_right' already
// exists" and its hint lines. The right table is consumed.
Result<Table> left_join(const Table& left, const std::string& left_key, Table right,
                        const std::string& right_key);

// The files' tables put side by side, loaded with each join key kept (load_all_files_for_join).
// Texts: "Join column '{key}' not found in file {n}.", "Join failed: ...", the rename failure,
// the position mode's row-count message and its duplicate-name failure.
Result<Table> merge_side_by_side(std::vector<Table> tables, DuplicateColumns duplicates,
                                 const std::vector<std::string>& join_columns);

}  // namespace vexmar::merge
