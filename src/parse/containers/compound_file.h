// The compound-file container (OLE2) that holds the streams of an XLS workbook.
//
// The file is untrusted: every sector index, chain and length is checked before use, and a
// chain that loops or leaves the file is refused. Failures read "Cfb error: " + detail; a file
// without the container's signature gives "Cfb error: Invalid OLE signature (not an office
// document?)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vexmar::parse {

class CompoundFile {
 public:
  // Parses the container from the whole file's bytes (header, FAT with its DIFAT, mini FAT,
  // directory). The bytes are viewed, not copied: they must outlive the object. Streams are
  // read on demand.
  static Result<CompoundFile> parse(std::string_view bytes);

  // True when the root storage holds a stream of that name (compared without letter case).
  bool has_stream(std::string_view name) const;

  // The whole contents of a root-level stream; "Cfb error: ..." when its chain is broken,
  // "Cfb error: Stream '{name}' not found" when there is none.
  Result<std::string> read_stream(std::string_view name) const;

 private:
  struct Entry {
    std::u16string name;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint64_t size = 0;
  };

  CompoundFile() = default;
  Result<std::string> read_chain(uint32_t start, uint64_t size, bool mini) const;
  const Entry* find_root_stream(std::string_view name) const;

  std::string_view bytes_;
  uint32_t sector_shift_ = 9;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::vector<Entry> entries_;
  std::string mini_stream_;
};

}  // namespace vexmar::parse
