// Files stacked one below the other, columns matched by exact name.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"

namespace vexmar::merge {

using NameSet = std::unordered_set<std::string>;

// The names every table has, in the first table's column order (empty for no tables).
std::vector<std::string> common_columns(const std::vector<Table>& tables);

// Every name of any table once, in order of first appearance.
std::vector<std::string> union_names(const std::vector<Table>& tables);

bool is_common_or_selected(const std::string& name, const NameSet& common, const NameSet& selected);

// The union names, in union order, that are common or selected.
std::vector<std::string> selected_union_names(const std::vector<std::string>& union_list,
                                              const NameSet& common, const NameSet& selected);

// Stacks the files' tables: only the common columns, or with `keep_unmatched` the union
// (narrowed to common and selected names when `selected_unmatched` is not empty).
Table merge_vertical(std::vector<Table> tables, bool keep_unmatched,
                     const std::vector<std::string>& selected_unmatched);

// Drops every column that any file excludes; never fails, keeps the height.
void drop_excluded_columns(Table& table, const std::vector<FileConfig>& files);

}  // namespace vexmar::merge
