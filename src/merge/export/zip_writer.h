// Writing a ZIP archive strictly front to back into a byte sink (no seeking, so it can go
// straight into a file being written in place). An entry whose size is known only at its end
// is followed by a data descriptor; ZIP64 records are written where sizes or offsets need them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "merge/export/byte_sink.h"

namespace vexmar::merge {

class ZipWriter {
 public:
  explicit ZipWriter(ByteSink sink) : sink_(std::move(sink)) {}

  // An entry stored uncompressed, all at once.
  Status add_stored(std::string_view name, std::string_view contents);

  // Starts an entry of raw deflate data that arrives in pieces. `max_size` bounds what it
  // inflates to: when it or the compressed data may reach 4 GiB, the entry is a ZIP64 entry
  // (version 4.5, sizes of 64 bits in its data descriptor).
  Status begin_deflated(std::string_view name, uint64_t max_size);
  Status add_deflated(std::string_view deflated);
  // Ends that entry with the CRC-32 and size of the inflated data. Fails when the entry
  // outgrew what `max_size` announced.
  Status end_deflated(uint32_t crc, uint64_t size);

  // Writes the central directory; the archive is then complete.
  Status finish();

  // Bytes handed to the sink so far.
  uint64_t offset() const { return offset_; }

 private:
  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    bool zip64 = false;  // version 4.5 (ZIP64 records somewhere); 64-bit sizes in a data descriptor
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t header_offset = 0;
  };

  Status put(std::string_view bytes);
  Status put_local_header(const Entry& entry);

  ByteSink sink_;
  uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  bool in_entry_ = false;
};

}  // namespace vexmar::merge
