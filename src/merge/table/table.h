// The engine's in-memory table: named columns of equal length whose cells are views into
// shared text buffers. Selecting, renaming and dropping columns touch only the column list;
// tables made from other tables share their cells and buffers and copy no text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "merge/table/cell_ref.h"
#include "merge/table/column_cells.h"

namespace vexmar::merge {

struct Column {
  std::string name;
  ColumnCells cells;
};

// Whatever keeps the viewed text alive (decoded files, text buffers, workbook ranges).
using TextOwner = std::shared_ptr<const void>;

class Table {
 public:
  Table() = default;

  // Fails with "duplicate: column with name '{name}' has more than one occurrence" when two
  // columns share a name, or with a length message when a column's length differs from
  // `height`.
  static Result<Table> build(std::vector<Column> columns, size_t height, std::vector<TextOwner> owners);

  size_t height() const { return height_; }
  size_t width() const { return columns_.size(); }
  const std::vector<Column>& columns() const { return columns_; }
  const Column& column(size_t index) const { return columns_[index]; }
  const std::vector<TextOwner>& owners() const { return owners_; }
  std::vector<std::string> names() const;

  // Position of the named column (exact comparison), or -1.
  long index_of(std::string_view name) const;
  bool has(std::string_view name) const { return index_of(name) >= 0; }

  // A new table of the named columns in the list's order, sharing cells. Fails with the
  // duplicate message for a repeated name and "not found: {name}" for an absent one. The
  // height stays, also for an empty list.
  Result<Table> select(const std::vector<std::string>& names) const;
  // Removes the named column if present; the height stays.
  void drop(std::string_view name);

  // Adds a column of this table's height; the caller has checked the name is new.
  void add_column(Column column) { columns_.push_back(std::move(column)); }
  void add_owners(const std::vector<TextOwner>& owners);
  void set_height(size_t height) { height_ = height; }

  // Hands the column list over, leaving this table without columns.
  std::vector<Column> take_columns() { return std::move(columns_); }

 private:
  std::vector<Column> columns_;
  size_t height_ = 0;
  std::vector<TextOwner> owners_;
};

}  // namespace vexmar::merge
