// Append-only storage for cell texts that are not views into a loaded file: unescaped
// quoted fields, long texts, workbook cells, renamed or built texts.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "merge/table/cell_ref.h"

namespace vexmar::merge {

class TextBuffer {
 public:
  // Copies `text` and answers a cell viewing the copy; the copy never moves.
  CellRef store(std::string_view text);

  // A cell viewing `text`, which the caller keeps alive; copied only when too long for a
  // short view.
  CellRef view_or_store(std::string_view text) {
    return CellRef::fits_short(text.size()) ? CellRef::short_text(text.data(), text.size()) : store(text);
  }

 private:
  char* reserve(size_t bytes);

  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

}  // namespace vexmar::merge
