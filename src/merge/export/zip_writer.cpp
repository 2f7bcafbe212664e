#include "merge/export/zip_writer.h"

#include <zlib.h>

#include <cassert>
#include <limits>

namespace vexmar::merge {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kZip64ExtraId = 0x0001;

constexpr uint16_t kVersionDeflate = 20;  // 2.0: deflate, data descriptors
constexpr uint16_t kVersionZip64 = 45;    // 4.5: ZIP64 records
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
// Every entry carries the same timestamp (1980-01-01 00:00, the earliest the format has), so
// the same table always gives the same bytes.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (1 << 5) | 1;

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr uint16_t kMax16 = std::numeric_limits<uint16_t>::max();

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void put32(std::string& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value & 0xFFFF));
  put16(out, static_cast<uint16_t>(value >> 16));
}
void put64(std::string& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value & kMax32));
  put32(out, static_cast<uint32_t>(value >> 32));
}

// A field of the fixed headers: the value, or the mark that sends readers to the ZIP64 extra.
uint32_t field32(uint64_t value, bool in_extra) { return in_extra ? kMax32 : static_cast<uint32_t>(value); }

// How much a deflate stream of `size` bytes can take at most: stored blocks cost 5 bytes per
// 16 KiB at worst, and each range of the stream adds a few bytes of flush markers.
uint64_t max_deflated_size(uint64_t size) { return size + size / 1024 + (uint64_t{1} << 20); }

}  // namespace

Status ZipWriter::put(std::string_view bytes) {
  Status written = sink_(bytes);
  if (written) offset_ += bytes.size();
  return written;
}

Status ZipWriter::put_local_header(const Entry& entry) {
  // An entry followed by a data descriptor has zeros for its CRC and sizes, or, as a ZIP64
  // entry, the ZIP64 mark in both sizes and zeros in the extra field: readers that size the
  // descriptor by the local header want the mark and the field. Version 4.5 wherever ZIP64
  // records describe the entry (Excel asks to repair a file whose local header says 2.0 for
  // an entry past 4 GiB).
  bool described = (entry.flags & kFlagDataDescriptor) != 0;
  bool version_zip64 = entry.zip64 || needs_zip64(entry.header_offset);
  std::string header;
  put32(header, kLocalHeaderSignature);
  put16(header, version_zip64 ? kVersionZip64 : kVersionDeflate);
  put16(header, entry.flags);
  put16(header, entry.method);
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, described ? 0 : entry.crc);
  if (entry.zip64) {
    put32(header, kMax32);
    put32(header, kMax32);
  } else {
    put32(header, described ? 0 : static_cast<uint32_t>(entry.compressed_size));
    put32(header, described ? 0 : static_cast<uint32_t>(entry.size));
  }
  put16(header, static_cast<uint16_t>(entry.name.size()));
  put16(header, entry.zip64 ? 20 : 0);
  header += entry.name;
  if (entry.zip64) {
    put16(header, kZip64ExtraId);
    put16(header, 16);
    put64(header, described ? 0 : entry.size);
    put64(header, described ? 0 : entry.compressed_size);
  }
  return put(header);
}

Status ZipWriter::add_stored(std::string_view name, std::string_view contents) {
  assert(!in_entry_);
  Entry entry;
  entry.name = name;
  entry.method = kMethodStored;
  entry.crc =
      static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(contents.data()), contents.size()));
  entry.compressed_size = entry.size = contents.size();
  entry.header_offset = offset_;
  entry.zip64 = needs_zip64(entry.size);
  Status header = put_local_header(entry);
  if (!header) return header;
  Status data = put(contents);
  if (!data) return data;
  entries_.push_back(std::move(entry));
  return ok_status();
}

Status ZipWriter::begin_deflated(std::string_view name, uint64_t max_size) {
  assert(!in_entry_);
  Entry entry;
  entry.name = name;
  entry.method = kMethodDeflated;
  entry.flags = kFlagDataDescriptor;
  entry.header_offset = offset_;
  entry.zip64 = needs_zip64(max_size) || needs_zip64(max_deflated_size(max_size));
  Status header = put_local_header(entry);
  if (!header) return header;
  entries_.push_back(std::move(entry));
  in_entry_ = true;
  return ok_status();
}

Status ZipWriter::add_deflated(std::string_view deflated) {
  assert(in_entry_);
  Status data = put(deflated);
  if (data) entries_.back().compressed_size += deflated.size();
  return data;
}

Status ZipWriter::end_deflated(uint32_t crc, uint64_t size) {
  assert(in_entry_);
  in_entry_ = false;
  Entry& entry = entries_.back();
  entry.crc = crc;
  entry.size = size;
  if (!entry.zip64 && (needs_zip64(entry.size) || needs_zip64(entry.compressed_size))) {
    return fail("ZIP entry '" + entry.name + "' outgrew its announced size");
  }
  std::string descriptor;
  put32(descriptor, kDataDescriptorSignature);
  put32(descriptor, entry.crc);
  if (entry.zip64) {
    put64(descriptor, entry.compressed_size);
    put64(descriptor, entry.size);
  } else {
    put32(descriptor, static_cast<uint32_t>(entry.compressed_size));
    put32(descriptor, static_cast<uint32_t>(entry.size));
  }
  return put(descriptor);
}

Status ZipWriter::finish() {
  assert(!in_entry_);
  uint64_t directory_offset = offset_;
  std::string directory;
  for (const Entry& entry : entries_) {
    // Each value that does not fit 32 bits is marked and given in the ZIP64 extra field, in
    // the format's order.
    bool size_in_extra = needs_zip64(entry.size);
    bool compressed_size_in_extra = needs_zip64(entry.compressed_size);
    bool offset_in_extra = needs_zip64(entry.header_offset);
    std::string extra;
    if (size_in_extra) put64(extra, entry.size);
    if (compressed_size_in_extra) put64(extra, entry.compressed_size);
    if (offset_in_extra) put64(extra, entry.header_offset);
    bool any_extra = !extra.empty();
    uint16_t version = entry.zip64 || any_extra ? kVersionZip64 : kVersionDeflate;
    put32(directory, kCentralHeaderSignature);
    put16(directory, version);  // made by: MS-DOS attributes, this version
    put16(directory, version);
    put16(directory, entry.flags);
    put16(directory, entry.method);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, entry.crc);
    put32(directory, field32(entry.compressed_size, compressed_size_in_extra));
    put32(directory, field32(entry.size, size_in_extra));
    put16(directory, static_cast<uint16_t>(entry.name.size()));
    put16(directory, static_cast<uint16_t>(any_extra ? extra.size() + 4 : 0));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, field32(entry.header_offset, offset_in_extra));
    directory += entry.name;
    if (any_extra) {
      put16(directory, kZip64ExtraId);
      put16(directory, static_cast<uint16_t>(extra.size()));
      directory += extra;
    }
  }
  uint64_t directory_size = directory.size();
  uint64_t count = entries_.size();
  bool zip64_end = needs_zip64(directory_offset) || needs_zip64(directory_size) || count >= kMax16;
  if (zip64_end) {
    uint64_t zip64_end_offset = directory_offset + directory_size;
    put32(directory, kZip64EndSignature);
    put64(directory, 44);  // size of the rest of this record
    put16(directory, kVersionZip64);
    put16(directory, kVersionZip64);
    put32(directory, 0);  // this disk
    put32(directory, 0);  // disk of the central directory
    put64(directory, count);
    put64(directory, count);
    put64(directory, directory_size);
    put64(directory, directory_offset);
    put32(directory, kZip64LocatorSignature);
    put32(directory, 0);
    put64(directory, zip64_end_offset);
    put32(directory, 1);  // disks in all
  }
  put32(directory, kEndSignature);
  put16(directory, 0);
  put16(directory, 0);
  // Each value that does not fit is marked, and read from the ZIP64 record instead.
  uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
  put16(directory, count16);
  put16(directory, count16);
  put32(directory, field32(directory_size, needs_zip64(directory_size)));
  put32(directory, field32(directory_offset, needs_zip64(directory_offset)));
  put16(directory, 0);  // comment
  return put(directory);
}

}  // namespace vexmar::merge
