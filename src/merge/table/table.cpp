/*
 * Checks and rearranges tables as lists of columns, leaving the cells themselves alone. build
 * verifies unique names and equal lengths, and select repeats the name check for its own list.
 * Copying a column copies the shared pointers to its parts, so a selected table also carries the
 * owners that keep the viewed text alive. index_of scans the list for one name, while select
 * hashes the names once for many lookups.
 */
#include "merge/table/table.h"

#include <algorithm>
#include <unordered_map>

#include "merge/merge_errors.h"
#include "merge/table/cell_hash.h"
#include "merge/table/row_hash_set.h"

namespace vexmar::merge {

namespace {

// The first name that occurs a second time, in list order. A flat set of positions: a
// table may have a million columns, and a node per name would cost more than the names.
const std::string* first_repeated(const std::vector<std::string>& names) {
  RowHashSet seen(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    uint32_t position = static_cast<uint32_t>(i);
    uint32_t first =
        seen.insert(position, hash_bytes(names[i]), [&](uint32_t other) { return names[other] == names[i]; });
    // insert answers the position already held for an equal name: for {a, b, a}, position 2 gets
    // back 0. The pointer answered refers into `names`, which must outlive its use.
    if (first != position) return &names[i];
  }
  return nullptr;
}

}  // namespace

Result<Table> Table::build(std::vector<Column> columns, size_t height, std::vector<TextOwner> owners) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const auto& column : columns) names.push_back(column.name);
  if (const std::string* repeated = first_repeated(names)) return fail(errors::duplicate_column(*repeated));
  for (const auto& column : columns) {
    if (column.cells.size() != height) {
      return fail(errors::column_length_mismatch(column.name, column.cells.size(), height));
    }
  }
  Table table;
  table.columns_ = std::move(columns);
  // Without columns no length was checked against `height`, so the table gets no rows.
  table.height_ = table.columns_.empty() ? 0 : height;
  table.owners_ = std::move(owners);
  return table;
}

std::vector<std::string> Table::names() const {
  std::vector<std::string> names;
  names.reserve(columns_.size());
  for (const auto& column : columns_) names.push_back(column.name);
  return names;
}

long Table::index_of(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == name) return static_cast<long>(i);
  }
  return -1;
}

Result<Table> Table::select(const std::vector<std::string>& names) const {
  if (const std::string* repeated = first_repeated(names)) return fail(errors::duplicate_column(*repeated));
  // The keys view the names inside columns_, which stays unchanged while the map lives.
  std::unordered_map<std::string_view, size_t> positions;
  positions.reserve(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) positions.emplace(columns_[i].name, i);
  std::vector<Column> picked;
  picked.reserve(names.size());
  for (const auto& name : names) {
    auto found = positions.find(name);
    if (found == positions.end()) return fail(errors::column_not_found(name));
    picked.push_back(columns_[found->second]);
  }
  Table table;
  table.columns_ = std::move(picked);
  table.height_ = height_;
  table.owners_ = owners_;
  return table;
}

void Table::drop(std::string_view name) {
  long index = index_of(name);
  if (index >= 0) columns_.erase(columns_.begin() + index);
}

void Table::add_owners(const std::vector<TextOwner>& owners) {
  for (const auto& owner : owners) {
    // Comparing shared pointers compares addresses, so a buffer that several tables share is added
    // once.
    if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) owners_.push_back(owner);
  }
}

}  // namespace vexmar::merge
