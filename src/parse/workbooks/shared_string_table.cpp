/*
 * Packs strings into one byte buffer and finds each again by its rank, the number of non-empty
 * strings before it, which is its slot in ends_.
 */
#include "parse/workbooks/shared_string_table.h"

#include <bit>

namespace vexmar::parse {

void SharedStringTable::end(size_t start) {
  size_t word = count_ / 64;
  if (word == present_.size()) {
    present_.push_back(0);
    ranks_.push_back(ends_.size());
  }
  if (bytes_.size() > start) {
    present_[word] |= uint64_t{1} << (count_ % 64);
    ends_.push_back(bytes_.size());
  }
  ++count_;
}

// Shrinking may move bytes_, so views that cell() gave out earlier would dangle.
void SharedStringTable::seal() {
  bytes_.shrink_to_fit();
  present_.shrink_to_fit();
  ranks_.shrink_to_fit();
  ends_.shrink_to_fit();
}

CellValue SharedStringTable::cell(size_t index) const {
  uint64_t bits = present_[index / 64];
  uint64_t bit = uint64_t{1} << (index % 64);
  if ((bits & bit) == 0) return CellValue::text({});
  // For index 70, with 5 non-empty strings in word 0 and bits 0 and 3 set below bit 6, the rank is
  // 5 + 2 = 7: the text runs from ends_[6] to ends_[7].
  size_t rank = ranks_[index / 64] + static_cast<size_t>(std::popcount(bits & (bit - 1)));
  size_t start = rank == 0 ? 0 : ends_[rank - 1];
  return CellValue::text(std::string_view(bytes_).substr(start, ends_[rank] - start));
}

uint64_t SharedStringTable::footprint() const {
  return bytes_.size() + (present_.size() + ranks_.size() + ends_.size()) * sizeof(uint64_t);
}

bool SharedStringTable::append(const SharedStringTable& other, uint64_t budget) {
  for (size_t index = 0; index < other.size(); ++index) {
    size_t start = begin();
    // Copied string by string, since the bits and ranks of `other` count from its own start.
    bytes_.append(other.cell(index).as_text());
    end(start);
    if (footprint() > budget) return false;
  }
  return true;
}

}  // namespace vexmar::parse
