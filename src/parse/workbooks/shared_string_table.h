// A workbook's shared string table as the readers keep it: every string back to back in one
// buffer, and an index that costs a quarter byte per empty string and eight bytes more per
// other one, so that a table of millions of empty items takes next to nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/workbooks/cell_value.h"

namespace vexmar::parse {

class SharedStringTable {
 public:
  // The buffer the next string is appended to; begin() before and end() after each string.
  // Every byte appended belongs to the string being added.
  std::string& buffer() { return bytes_; }
  size_t begin() const { return bytes_.size(); }
  void end(size_t start);

  // Gives back the room the buffers grew beyond what they hold; call after the last string.
  void seal();

  size_t size() const { return count_; }
  // A text cell viewing the string at `index` (< size()); valid while the table lives.
  CellValue cell(size_t index) const;

  // What the table needs in bytes, as a function of the strings it holds alone (so the
  // same strings give the same figure however they were added).
  uint64_t footprint() const;

  // Adds the strings of `other` after these, one by one, until the footprint passes
  // `budget`; false when it did (the string that passed it is added).
  bool append(const SharedStringTable& other, uint64_t budget);

 private:
  std::string bytes_;
  // One bit per string, 64 strings a word: set for a string that is not empty.
  std::vector<uint64_t> present_;
  // For each word of present_: how many strings before it are not empty.
  std::vector<uint64_t> ranks_;
  // Where each string that is not empty ends in bytes_; it starts where the one before ends.
  std::vector<uint64_t> ends_;
  size_t count_ = 0;
};

}  // namespace vexmar::parse
