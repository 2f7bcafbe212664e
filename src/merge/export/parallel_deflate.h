// One raw deflate stream made on many threads. The data comes in numbered ranges, each made
// and compressed on its own thread; every range but the last ends on a byte boundary with an
// empty stored block (a sync flush) and the last one ends the stream, so the compressed ranges
// joined in order form one valid stream. They reach the sink in order, and only a few
// compressed ranges wait in memory at any time.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/concurrency.h"
#include "base/result.h"
#include "merge/export/byte_sink.h"

namespace vexmar::merge {

// The CRC-32 and length of the inflated data.
struct DeflateSummary {
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Compressed bytes in blocks of a fixed size: growing never copies what is already there, and
// a finished range holds little more than its bytes.
struct DeflatedBlocks {
  static constexpr size_t kBlockBytes = size_t{64} << 10;
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    std::string_view view() const { return {bytes.get(), size}; }
  };
  std::vector<Block> blocks;
};

// One range's bytes, compressed piece by piece as they are made.
class DeflateRange {
 public:
  explicit DeflateRange(int level);
  DeflateRange(const DeflateRange&) = delete;
  DeflateRange& operator=(const DeflateRange&) = delete;
  ~DeflateRange();

  // Bytes appended here are compressed by flush_if_full() and at the end of the range.
  std::string& text() { return text_; }
  // Compresses what text() holds once it has grown to a piece's size.
  void flush_if_full() {
    if (text_.size() >= kPieceBytes) compress(Z_NO_FLUSH);
  }

  // Compresses the rest and ends the range (the whole stream when `last`).
  void finish(bool last) { compress(last ? Z_FINISH : Z_SYNC_FLUSH); }
  DeflateSummary summary() const { return summary_; }
  DeflatedBlocks take_deflated() { return std::move(deflated_); }

 private:
  static constexpr size_t kPieceBytes = size_t{128} << 10;
  void compress(int flush);

  z_stream stream_{};
  std::string text_;
  DeflatedBlocks deflated_;
  DeflateSummary summary_;
};

// Makes ranges 0 .. range_count - 1 with `produce` on up to `threads` threads, at zlib
// `level`, and hands the compressed stream to `sink` in order. Answers the inflated data's
// CRC-32 and length, or the failure of the lowest range whose producer or write failed; no
// range after a failed one reaches the sink. A producer that throws stops all ranges and the
// exception reaches the caller.
Result<DeflateSummary> deflate_ranges(size_t range_count, int level,
                                      const std::function<Status(size_t range, DeflateRange& out)>& produce,
                                      const ByteSink& sink, size_t threads = worker_count());

}  // namespace vexmar::merge
