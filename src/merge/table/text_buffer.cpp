/*
 * Packs copied texts into chunks that are never resized, so a cell's address holds while the
 * buffer lives; store writes the length prefix for long texts and reserve finds the room.
 */
#include "merge/table/text_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vexmar::merge {

namespace {
// Chunks start small (most files need few unescaped texts) and double up to a limit.
constexpr size_t kFirstChunkBytes = size_t{16} << 10;
constexpr size_t kMaxChunkBytes = size_t{1} << 20;
}  // namespace

char* TextBuffer::reserve(size_t bytes) {
  if (chunks_.empty() || capacity_ - used_ < bytes) {
    // Leftover room in the old chunk is given up. A 3 MiB request gets a chunk of its own size,
    // after which the next ordinary one falls back to 1 MiB.
    size_t size =
        std::max(chunks_.empty() ? kFirstChunkBytes : std::min(capacity_ * 2, kMaxChunkBytes), bytes);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    used_ = 0;
    capacity_ = size;
  }
  char* at = chunks_.back().get() + used_;
  used_ += bytes;
  return at;
}

CellRef TextBuffer::store(std::string_view text) {
  if (CellRef::fits_short(text.size())) {
    char* at = reserve(text.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return CellRef::short_text(at, text.size());
  }
  uint64_t length = text.size();
  char* at = reserve(sizeof length + text.size());
  std::memcpy(at, &length, sizeof length);
  std::memcpy(at + sizeof length, text.data(), text.size());
  return CellRef::long_text(at);
}

}  // namespace vexmar::merge
