// Writing a ZIP archive strictly front to back into a byte sink (no seeking, so it can go
// straight into a file being written in place). An entry whose size is known only at its end
// is followed by a data descriptor; ZIP64 records are written where sizes or offsets need them.
//
// Readers that go through an archive front to back (Java's ZipInputStream, libarchive) must
// know whether a data descriptor's sizes take 32 or 64 bits: most learn it from a ZIP64 extra
// field in the local header, Java before version 21 from whether the data passed 4 GiB. An
// entry is therefore given the ZIP64 form only when its sizes may really reach 4 GiB.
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
  // Sizes, offsets and the directory's size from 0xFFFFFFFF on take the ZIP64 form;
  // `zip64_from` lowers that bound for tests of the form on small archives.
  static constexpr uint64_t kZip64From = 0xFFFFFFFF;
  explicit ZipWriter(ByteSink sink, uint64_t zip64_from = kZip64From)
      : sink_(std::move(sink)), zip64_from_(zip64_from) {}

  // An entry stored uncompressed, all at once.
  Status add_stored(std::string_view name, std::string_view contents);

  // Starts an entry of raw deflate data that arrives in pieces. `max_size` bounds what it
  // inflates to (give the exact size where it is known): when it or the compressed data may
  // reach 4 GiB, the entry is a ZIP64 entry (version 4.5, a ZIP64 extra field in its local
  // header, sizes of 64 bits in its data descriptor); otherwise its descriptor has 32-bit sizes.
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
    bool zip64 = false;  // a ZIP64 extra field in the local header; 64-bit sizes in a data descriptor
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t header_offset = 0;
  };

  Status put(std::string_view bytes);
  Status put_local_header(const Entry& entry);
  bool needs_zip64(uint64_t value) const { return value >= zip64_from_; }

  ByteSink sink_;
  uint64_t zip64_from_;
  uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  bool in_entry_ = false;
};

}  // namespace vexmar::merge
