/*
 * Puts tables next to each other in one of two ways, chosen by whether the first join column has a
 * name. The join starts from the first table and folds each later one into it: check that its key
 * is there, settle clashing names by the duplicate choice, then left_join against the first file's
 * key. The position mode demands equal heights and lines the columns up row by row. Either way the
 * result has as many rows as the first table.
 */
#include "merge/combine/side_by_side_merge.h"

#include "base/concurrency.h"
#include "merge/load/load.h"
#include "merge/merge_errors.h"
#include "merge/table/key_index.h"
#include "merge/table/table_ops.h"

namespace vexmar::merge {

namespace {

using NameSet = std::unordered_set<std::string>;

const std::string kRightSuffix = "_right";

NameSet name_set(const Table& table) {
  auto names = table.names();
  return NameSet(names.begin(), names.end());
}

// Renames, in the right table's order, every non-key column whose name the left table has
// to the name followed by "_" and the file number; a new name the right table already holds
// fails the rename, as renaming one column after the other would.
Status rename_duplicates_of(Table& right, const std::string& key, const NameSet& left_names,
                            size_t file_number) {
  NameSet right_names = name_set(right);
  // From here until the columns are added back `right` has none, so after a failure it is not fit
  // for use; join_files gives it up and returns.
  std::vector<Column> columns = right.take_columns();
  for (auto& column : columns) {
    if (column.name == key || left_names.count(column.name) == 0) continue;
    std::string renamed = column.name + "_" + std::to_string(file_number);
    if (right_names.count(renamed) > 0) return fail(errors::rename_to_existing(renamed));
    // Giving up the old name frees it for a later column. If file 2 holds a_2 and then a, both
    // taken on the left, a_2 becomes a_2_2 and a can become a_2; in the opposite order the rename
    // fails.
    right_names.erase(column.name);
    right_names.insert(renamed);
    column.name = std::move(renamed);
  }
  for (auto& column : columns) right.add_column(std::move(column));
  return ok_status();
}

Result<Table> join_files(std::vector<Table> tables, DuplicateColumns duplicates,
                         const std::vector<std::string>& join_columns) {
  if (tables.empty()) return Table();
  // The join is chosen only when a first join column exists and is not empty, so this index is
  // valid.
  const std::string& left_key = join_columns[0];
  Table accumulated = std::move(tables[0]);
  if (!accumulated.has(left_key)) return fail(errors::join_column_not_found(left_key, 1));
  for (size_t index = 1; index < tables.size(); ++index) {
    size_t file_number = index + 1;
    std::string key = join_key(join_columns, index);
    Table right = std::move(tables[index]);
    if (!right.has(key)) {
      return fail(errors::join_column_not_found(key, file_number));
    }
    // Taken anew for each file because the accumulated table grows with the joins: file 3 is also
    // checked against the columns file 2 brought in.
    NameSet left_names = name_set(accumulated);
    if (duplicates == DuplicateColumns::Rename) {
      auto renamed = rename_duplicates_of(right, key, left_names, file_number);
      if (!renamed) return renamed.failure();
    } else if (duplicates == DuplicateColumns::Skip) {
      // Leaving clashing columns out beforehand also avoids the suffix failure in left_join. With
      // x on the left, a right table with the non-key columns x and x_right keeps x_right here,
      // while under Keep the same table fails the join.
      auto kept = right.select(right_columns_to_keep(right.names(), key, left_names));
      if (!kept) return kept.failure();
      right = std::move(kept).value();
    }
    auto joined = left_join(accumulated, left_key, std::move(right), key);
    if (!joined) return fail(errors::join_failed(joined.error()));
    accumulated = std::move(joined).value();
  }
  return accumulated;
}

Result<Table> place_by_position(std::vector<Table> tables, DuplicateColumns duplicates) {
  if (tables.empty()) return Table();
  size_t first_height = tables[0].height();
  for (size_t index = 1; index < tables.size(); ++index) {
    if (tables[index].height() != first_height) {
      return fail(errors::row_count_mismatch(first_height, index + 1, tables[index].height()));
    }
  }
  NameSet taken;
  std::vector<Column> placed;
  std::vector<TextOwner> owners;
  for (size_t index = 0; index < tables.size(); ++index) {
    for (const auto& column : tables[index].columns()) {
      bool fresh = taken.insert(column.name).second;
      if (fresh || duplicates == DuplicateColumns::Keep) {
        // Copying a column shares its cell parts and copies no cells. Under Keep a repeated name
        // passes through here, and refusing it is left to Table::build.
        placed.push_back(column);
      } else if (duplicates == DuplicateColumns::Rename) {
        std::string renamed = column.name + "_" + std::to_string(index + 1);
        // The new name is recorded so that later columns see it as taken: if files 1 and 2 both
        // hold a, the second becomes a_2, and an a_2 in file 3 becomes a_2_3.
        taken.insert(renamed);
        placed.push_back(Column{renamed, column.cells});
      }
    }
    owners.insert(owners.end(), tables[index].owners().begin(), tables[index].owners().end());
  }
  return Table::build(std::move(placed), first_height, std::move(owners));
}

}  // namespace

SideBySideMode side_by_side_mode(const std::vector<std::string>& join_columns) {
  // Only the first entry counts: an empty first name means the position mode even when later files
  // have a key.
  return !join_columns.empty() && !join_columns[0].empty() ? SideBySideMode::Join : SideBySideMode::Position;
}

bool is_kept_right_column(const std::string& name, const std::string& right_key, const NameSet& left_names) {
  return name == right_key || left_names.count(name) == 0;
}

std::vector<std::string> right_columns_to_keep(const std::vector<std::string>& right_names,
                                               const std::string& right_key, const NameSet& left_names) {
  std::vector<std::string> kept;
  for (const auto& name : right_names) {
    if (is_kept_right_column(name, right_key, left_names)) kept.push_back(name);
  }
  return kept;
}

// Both key columns must be present, which join_files checks first; without the right one,
// right_keys would stay null and there would be nothing to index.
Result<Table> left_join(const Table& left, const std::string& left_key, Table right,
                        const std::string& right_key) {
  NameSet left_names = name_set(left);
  NameSet right_names = name_set(right);
  std::vector<Column> right_columns = right.take_columns();
  std::vector<size_t> carried;
  const ColumnCells* right_keys = nullptr;
  for (size_t i = 0; i < right_columns.size(); ++i) {
    const std::string& name = right_columns[i].name;
    if (name == right_key) {
      // Points into right_columns, which must therefore not change size before the index is done.
      // The key is not put into `carried`, so it adds no column to the result.
      right_keys = &right_columns[i].cells;
    } else if (left_names.count(name) == 0) {
      carried.push_back(i);
    } else if (std::string suffixed = name + kRightSuffix; right_names.count(suffixed) > 0) {
      return fail(errors::join_suffix_clash(suffixed));
    }
    // A right column whose name the left table has would come out suffixed only to be
    // dropped again: it is left out.
  }
  const ColumnCells& left_keys = left.column(static_cast<size_t>(left.index_of(left_key))).cells;
  std::vector<uint32_t> matches(left.height());
  {
    // The index lives only in this scope, so it is gone before the right columns are gathered.
    KeyIndex index(*right_keys);
    constexpr size_t kBlock = 1 << 16;
    // For 150000 left rows this makes 3 blocks, the last covering rows 131072 to 149999. Each
    // block writes only its own rows of `matches`.
    parallel_for((left.height() + kBlock - 1) / kBlock, [&](size_t block) {
      size_t begin = block * kBlock;
      size_t end = std::min(left.height(), begin + kBlock);
      CellVector scratch;
      const CellRef* keys = left_keys.range(begin, end, scratch);
      for (size_t row = begin; row < end; ++row) matches[row] = index.find(keys[row - begin]);
    });
  }
  Table joined = left;
  // One right column at a time, each released once gathered, so the join holds at most one
  // column twice.
  for (size_t i : carried) {
    joined.add_column(Column{right_columns[i].name, gather_cells(right_columns[i].cells, matches)});
    right_columns[i].cells = ColumnCells();
  }
  joined.add_owners(right.owners());
  return joined;
}

Result<Table> merge_side_by_side(std::vector<Table> tables, DuplicateColumns duplicates,
                                 const std::vector<std::string>& join_columns) {
  if (side_by_side_mode(join_columns) == SideBySideMode::Join)
    return join_files(std::move(tables), duplicates, join_columns);
  return place_by_position(std::move(tables), duplicates);
}

}  // namespace vexmar::merge
