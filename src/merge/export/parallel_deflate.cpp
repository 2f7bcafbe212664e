#include "merge/export/parallel_deflate.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace vexmar::merge {

DeflateRange::DeflateRange(int level) {
  // Raw deflate (negative window bits): the ZIP entry carries no zlib header or trailer.
  if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
}

DeflateRange::~DeflateRange() { deflateEnd(&stream_); }

void DeflateRange::compress(int flush) {
  summary_.crc = static_cast<uint32_t>(
      crc32_z(summary_.crc, reinterpret_cast<const Bytef*>(text_.data()), text_.size()));
  summary_.size += text_.size();
  auto& blocks = deflated_.blocks;
  // zlib counts its input in 32 bits: a text beyond that goes in slices.
  constexpr size_t kSliceBytes = size_t{1} << 30;
  size_t taken = 0;
  do {
    size_t slice = std::min(text_.size() - taken, kSliceBytes);
    stream_.next_in = reinterpret_cast<Bytef*>(text_.data() + taken);
    stream_.avail_in = static_cast<uInt>(slice);
    taken += slice;
    int slice_flush = taken == text_.size() ? flush : Z_NO_FLUSH;
    for (;;) {
      if (blocks.empty() || blocks.back().size == DeflatedBlocks::kBlockBytes) {
        blocks.push_back({std::make_unique_for_overwrite<char[]>(DeflatedBlocks::kBlockBytes), 0});
      }
      DeflatedBlocks::Block& block = blocks.back();
      size_t room = DeflatedBlocks::kBlockBytes - block.size;
      stream_.next_out = reinterpret_cast<Bytef*>(block.bytes.get() + block.size);
      stream_.avail_out = static_cast<uInt>(room);
      int status = deflate(&stream_, slice_flush);
      block.size += room - stream_.avail_out;
      // Done when all input is taken and, for a flush, all output given (room left over).
      bool drained = stream_.avail_in == 0 && stream_.avail_out > 0;
      if (slice_flush == Z_FINISH ? status == Z_STREAM_END : drained) break;
    }
  } while (taken < text_.size());
  text_.clear();
}

namespace {

struct DoneRange {
  DeflatedBlocks deflated;
  DeflateSummary summary;
};

}  // namespace

Result<DeflateSummary> deflate_ranges(size_t range_count, int level,
                                      const std::function<Status(size_t, DeflateRange&)>& produce,
                                      const ByteSink& sink, size_t threads) {
  threads = std::max<size_t>(1, threads);
  // Ranges run at most this far ahead of the one the sink waits for, which bounds the memory
  // that finished ranges hold while an earlier one is still being made.
  const size_t window = 2 * threads;
  std::mutex mutex;
  std::condition_variable advanced;
  std::vector<std::optional<DoneRange>> done(range_count);
  size_t next_write = 0;
  bool writing = false;
  size_t failed_from = range_count;  // ranges from here on are skipped
  std::optional<std::string> failure;
  DeflateSummary total;

  auto fail_at = [&](size_t range, std::string text) {  // called with the mutex held
    if (range < failed_from) {
      failed_from = range;
      failure = std::move(text);
    }
    advanced.notify_all();
  };

  parallel_for(
      range_count,
      [&](size_t range) {
        {
          std::unique_lock lock(mutex);
          advanced.wait(lock, [&] { return range >= failed_from || range < next_write + window; });
          if (range >= failed_from) return;
        }
        std::optional<DeflateRange> out;
        std::optional<Status> made;
        try {
          out.emplace(level);
          made = produce(range, *out);
          if (*made) out->finish(range + 1 == range_count);
        } catch (...) {
          std::lock_guard lock(mutex);
          fail_at(0, "");
          throw;
        }
        std::unique_lock lock(mutex);
        if (!*made) return fail_at(range, made->error());
        if (range >= failed_from) return;
        done[range] = DoneRange{out->take_deflated(), out->summary()};
        out.reset();
        if (writing) return;  // the thread that writes takes this range when its turn comes
        writing = true;
        while (next_write < failed_from && done[next_write]) {
          DoneRange ready = std::move(*done[next_write]);
          done[next_write].reset();
          lock.unlock();
          Status written = ok_status();
          for (auto& block : ready.deflated.blocks) {
            if (written) written = sink(block.view());
            block.bytes.reset();
          }
          lock.lock();
          if (!written) {
            fail_at(next_write, written.error());
            break;
          }
          total.crc = static_cast<uint32_t>(
              crc32_combine64(total.crc, ready.summary.crc, static_cast<z_off64_t>(ready.summary.size)));
          total.size += ready.summary.size;
          ++next_write;
          advanced.notify_all();
        }
        writing = false;
      },
      threads);
  if (failure) return fail(*failure);
  return total;
}

}  // namespace vexmar::merge
