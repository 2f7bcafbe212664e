// A workbook's shared string table as the binary readers (XLS, XLSB) keep it: every string in
// one buffer, each a ready text cell viewing it. Cells are made once all strings are in, so
// the buffer never moves under a view.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/cell_value.h"

namespace vexmar::parse {

class SharedStringTable {
 public:
  // The buffer the next string is appended to; begin() before and end() after each string.
  std::string& buffer() { return bytes_; }
  size_t begin() const { return bytes_.size(); }
  void end(size_t start) { spans_.emplace_back(start, bytes_.size() - start); }

  // Makes the cells; call once, after the last string.
  void seal() {
    cells_.reserve(spans_.size());
    for (auto [start, length] : spans_) cells_.push_back(CellValue::text(std::string_view(bytes_).substr(start, length)));
    std::vector<std::pair<size_t, size_t>>().swap(spans_);
  }

  size_t size() const { return cells_.size(); }
  const CellValue& cell(size_t index) const { return cells_[index]; }

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> spans_;
  std::vector<CellValue> cells_;
};

}  // namespace vexmar::parse
