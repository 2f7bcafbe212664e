/*
 * Reads an OLE2 compound file from bytes that the caller keeps alive. Parsing has a fixed order,
 * as later steps need earlier ones: header, DIFAT, FAT, directory, mini FAT, mini stream. A stream
 * is then found by walking the tree under the root entry, and its contents are gathered sector by
 * sector along a chain in the FAT or, for small streams, in the mini FAT. Regular sectors come
 * from the viewed bytes, mini sectors from a copy of the mini stream made during parsing.
 */
#include "parse/containers/compound_file.h"

#include <algorithm>
#include <cstring>

#include "parse/parse_errors.h"

namespace vexmar::parse {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint16_t le16(const char* p) {
  // Without the casts a byte from 0x80 up could be sign-extended and spoil the high bits; the
  // bytes FE FF must give 0xFFFE.
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
uint32_t le32(const char* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint64_t le64(const char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

Failure cfb_error(const std::string& detail) { return fail(errors::cfb_error(detail)); }

Failure sector_out_of_range(uint32_t sector) { return cfb_error(errors::sector_index_out_of_range(sector)); }

char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Folds ASCII letters only, and compares each byte of `wanted` with one UTF-16 unit, which suits
// ASCII names.
bool same_name(const std::u16string& stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (ascii_upper(stored[i]) != ascii_upper(static_cast<unsigned char>(wanted[i]))) return false;
  }
  return true;
}

}  // namespace

Result<CompoundFile> CompoundFile::parse(std::string_view bytes) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return cfb_error(errors::invalid_ole_signature());
  }
  if (bytes.size() < kHeaderSize) return cfb_error(errors::file_too_short_for_header());
  const char* header = bytes.data();
  if (le16(header + 0x1C) != 0xFFFE) return cfb_error(errors::invalid_byte_order_mark());
  const uint32_t sector_shift = le16(header + 0x1E);
  // The sector size is a power of two: 9 gives 512 bytes and 12 gives 4096.
  if (sector_shift != 9 && sector_shift != 12) {
    return cfb_error(errors::unsupported_sector_size(sector_shift));
  }
  if (le16(header + 0x20) != 6) return cfb_error(errors::unsupported_mini_sector_size());

  CompoundFile file;
  file.sector_shift_ = sector_shift;
  file.mini_cutoff_ = le32(header + 0x38);
  const size_t sector_size = size_t{1} << sector_shift;
  const uint32_t ids_per_sector = static_cast<uint32_t>(sector_size / 4);
  // Sectors whose start lies inside the file; no table can list more than these.
  const uint64_t file_sectors = bytes.size() <= sector_size ? 0 : (bytes.size() - 1) / sector_size;
  const uint32_t fat_sector_count = le32(header + 0x2C);
  const uint32_t first_directory = le32(header + 0x30);
  const uint32_t first_mini_fat = le32(header + 0x3C);
  uint32_t difat_sector = le32(header + 0x44);
  const uint32_t difat_sector_count = le32(header + 0x48);
  // A file of 1536 bytes with 512-byte sectors has (1536 - 1) / 512 = 2 sectors after the header,
  // so a count of 3 is refused here, before the count sizes the reserve calls below.
  if (fat_sector_count > file_sectors) return cfb_error(errors::fat_count_exceeds_file());
  if (difat_sector_count > file_sectors) return cfb_error(errors::difat_count_exceeds_file());

  auto sector_bytes = [&](uint32_t sector) -> const char* {
    if (sector > kMaxRegularSector) return nullptr;
    // The header takes the room of one sector, so with 512-byte sectors sector 2 starts at (2 + 1)
    // * 512 = 1536. The 64-bit type keeps large sector numbers from wrapping.
    uint64_t offset = (uint64_t{sector} + 1) << sector_shift;
    if (offset + sector_size > bytes.size()) return nullptr;
    return bytes.data() + offset;
  };

  // The FAT's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
  std::vector<uint32_t> fat_sectors;
  fat_sectors.reserve(fat_sector_count);
  for (uint32_t i = 0; i < 109 && fat_sectors.size() < fat_sector_count; ++i) {
    fat_sectors.push_back(le32(header + 0x4C + size_t{4} * i));
  }
  std::vector<bool> seen_difat;
  // A DIFAT sector lists ids_per_sector - 1 FAT sectors, 127 for 512-byte sectors, and its last
  // slot names the next DIFAT sector. The loop stops once enough numbers are gathered, so a chain
  // that goes on longer is not followed further.
  for (uint32_t difat_idx = 0; fat_sectors.size() < fat_sector_count; ++difat_idx) {
    if (difat_idx >= difat_sector_count || difat_sector == kEndOfChain || difat_sector == kFreeSector) {
      return cfb_error(errors::difat_ends_early());
    }
    const char* data = sector_bytes(difat_sector);
    if (data == nullptr) return sector_out_of_range(difat_sector);
    // sector_bytes() has already placed this sector inside the file, so the file's size bounds how
    // far the bitmap can grow.
    if (seen_difat.size() <= difat_sector) seen_difat.resize(size_t{difat_sector} + 1);
    if (seen_difat[difat_sector]) return cfb_error(errors::cyclic_difat_chain());
    seen_difat[difat_sector] = true;
    for (uint32_t i = 0; i + 1 < ids_per_sector && fat_sectors.size() < fat_sector_count; ++i) {
      fat_sectors.push_back(le32(data + size_t{4} * i));
    }
    difat_sector = le32(data + size_t{4} * (ids_per_sector - 1));
  }
  file.fat_.reserve(size_t{fat_sector_count} * ids_per_sector);
  for (uint32_t sector : fat_sectors) {
    const char* data = sector_bytes(sector);
    if (data == nullptr) return sector_out_of_range(sector);
    for (uint32_t i = 0; i < ids_per_sector; ++i) file.fat_.push_back(le32(data + size_t{4} * i));
  }
  // read_chain() takes links from fat_ and data from bytes_, so both must be set before the
  // directory is read.
  file.bytes_ = bytes;

  constexpr uint64_t kWholeChain = UINT64_MAX;
  Result<std::string> directory = file.read_chain(first_directory, kWholeChain, false);
  if (!directory) return directory.failure();
  const std::string& dir = *directory;
  // Every complete entry is kept, whatever its type, because left, right and child are indices
  // into this list. A partial entry at the end is ignored.
  for (size_t offset = 0; offset + kEntrySize <= dir.size(); offset += kEntrySize) {
    const char* raw = dir.data() + offset;
    Entry entry;
    uint16_t name_bytes = le16(raw + 0x40);
    // The stored length counts bytes and includes the closing NUL, so "Book" has 10. The cap keeps
    // a larger claim from reading past the 64-byte name field.
    if (name_bytes > 64) name_bytes = 64;
    for (size_t i = 0; i + 1 < name_bytes; i += 2) {
      char16_t unit = le16(raw + i);
      if (unit == 0) break;
      entry.name.push_back(unit);
    }
    entry.type = static_cast<uint8_t>(raw[0x42]);
    entry.left = le32(raw + 0x44);
    entry.right = le32(raw + 0x48);
    entry.child = le32(raw + 0x4C);
    entry.start = le32(raw + 0x74);
    // Version 3 files keep only 32 bits of the size; the upper half may hold garbage.
    entry.size = sector_shift == 9 ? le32(raw + 0x78) : le64(raw + 0x78);
    file.entries_.push_back(std::move(entry));
  }
  // find_root_stream() and the code below use entry 0 without checking, so a parsed file must have
  // one and it must be the root.
  if (file.entries_.empty() || file.entries_[0].type != 5) return cfb_error(errors::missing_root_entry());

  if (first_mini_fat != kEndOfChain && first_mini_fat != kFreeSector) {
    Result<std::string> mini_fat = file.read_chain(first_mini_fat, kWholeChain, false);
    if (!mini_fat) return mini_fat.failure();
    file.mini_fat_.reserve(mini_fat->size() / 4);
    for (size_t offset = 0; offset + 4 <= mini_fat->size(); offset += 4) {
      file.mini_fat_.push_back(le32(mini_fat->data() + offset));
    }
  }
  const Entry& root = file.entries_[0];
  // For the root entry, start and size describe the mini stream, which is itself stored in regular
  // sectors.
  if (root.size > 0) {
    Result<std::string> mini_stream = file.read_chain(root.start, root.size, false);
    if (!mini_stream) return mini_stream.failure();
    file.mini_stream_ = std::move(*mini_stream);
  }
  return file;
}

// Follows a chain of sectors (or mini sectors) and copies `size` bytes of it; with size
// UINT64_MAX the whole chain. Every index is checked and each sector may be visited once, so
// a looping chain ends with an error instead of running forever.
Result<std::string> CompoundFile::read_chain(uint32_t start, uint64_t size, bool mini) const {
  const std::vector<uint32_t>& table = mini ? mini_fat_ : fat_;
  const size_t unit = mini ? kMiniSectorSize : size_t{1} << sector_shift_;
  const std::string_view source = mini ? std::string_view(mini_stream_) : bytes_;
  const bool whole_chain = size == UINT64_MAX;
  std::string out;
  // A stream cannot hold more than the bytes it is read from, whatever size it claims.
  if (!whole_chain) out.reserve(static_cast<size_t>(std::min<uint64_t>(size, source.size())));
  std::vector<bool> visited(table.size());
  uint32_t sector = start;
  // A read of size 0 ends here at once, without looking at `start`.
  while (whole_chain || out.size() < size) {
    if (sector == kEndOfChain) {
      if (whole_chain) break;
      return cfb_error(errors::sector_chain_ends_early());
    }
    if (sector >= table.size()) return sector_out_of_range(sector);
    if (visited[sector]) return cfb_error(errors::cyclic_sector_chain(sector));
    visited[sector] = true;
    // No header precedes the mini stream: mini sector 3 starts at 3 * 64 = 192, while regular
    // sector 3 of 512 bytes starts at 4 * 512 = 2048.
    uint64_t offset = mini ? uint64_t{sector} * unit : (uint64_t{sector} + 1) * unit;
    // The last sector is taken only as far as needed: 100 bytes from mini sectors are 64 and then
    // 36. A file that stops inside its last sector can thus still be read if the wanted bytes are
    // there.
    uint64_t take = whole_chain ? unit : std::min<uint64_t>(unit, size - out.size());
    if (offset + take > source.size()) {
      return cfb_error(errors::sector_beyond_end(sector, mini));
    }
    out.append(source.substr(static_cast<size_t>(offset), static_cast<size_t>(take)));
    sector = table[sector];
  }
  return out;
}

const CompoundFile::Entry* CompoundFile::find_root_stream(std::string_view name) const {
  // The root's children form a binary tree through the left and right links; a damaged file
  // may link back, so each entry is visited once.
  std::vector<bool> visited(entries_.size());
  // An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack. The
  // walk does not rely on the names being in order.
  std::vector<uint32_t> pending{entries_[0].child};
  while (!pending.empty()) {
    uint32_t idx = pending.back();
    pending.pop_back();
    if (idx == kNoEntry || idx >= entries_.size() || visited[idx]) continue;
    visited[idx] = true;
    const Entry& entry = entries_[idx];
    if (entry.type == 2 && same_name(entry.name, name)) return &entry;
    // The child link is not followed, so streams inside nested storages are not found.
    pending.push_back(entry.left);
    pending.push_back(entry.right);
  }
  return nullptr;
}

bool CompoundFile::has_stream(std::string_view name) const { return find_root_stream(name) != nullptr; }

Result<std::string> CompoundFile::read_stream(std::string_view name) const {
  const Entry* entry = find_root_stream(name);
  if (entry == nullptr) return cfb_error(errors::stream_not_found(name));
  // The size alone decides where a stream lives: with a cutoff of 4096, one of 4095 bytes is read
  // through the mini FAT and one of 4096 through the FAT.
  return read_chain(entry->start, entry->size, entry->size < mini_cutoff_);
}

}  // namespace vexmar::parse
