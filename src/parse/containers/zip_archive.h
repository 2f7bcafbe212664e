// Read-only access to the ZIP container of XLSX, XLSB and ODS workbooks. A workbook is
// untrusted input: every entry is read with a bound on what it may inflate to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct zip;

namespace vexmar::parse {

// Most a single entry may inflate to when read whole (workbook, relationships, styles).
inline constexpr uint64_t kMaxWholeEntryBytes = 256ull << 20;
// Most a single entry may inflate to when streamed (sheet parts, shared strings).
inline constexpr uint64_t kMaxStreamedEntryBytes = 4ull << 30;

class ZipArchive {
 public:
  // Opens by path. Failure texts (without the reader's prefix): errors::io_error (the text of
  // EINVAL for a path holding a NUL character), errors::too_short_for_zip (files under 22 bytes),
  // errors::not_a_zip_archive, other errors::zip_error texts.
  static Result<ZipArchive> open(const std::string& path);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // The index of an entry by name: an exact match first, then one ignoring letter case
  // (package part names are case-insensitive).
  std::optional<uint64_t> find(std::string_view name) const;

  // The size the entry takes in the archive, and the size it claims to inflate to, when its
  // headers say.
  std::optional<uint64_t> compressed_size(uint64_t index) const;
  std::optional<uint64_t> size(uint64_t index) const;

  // The whole inflated entry. Fails with "Zip error: ..." when it is damaged or would inflate
  // beyond `max_bytes`.
  Result<std::string> read(uint64_t index, uint64_t max_bytes = kMaxWholeEntryBytes) const;

  // Inflates the entry chunk by chunk into `sink`; a failing sink stops the read and its
  // failure is answered. The same bound and failure texts as read().
  using ChunkSink = std::function<Status(std::string_view chunk)>;
  Status stream(uint64_t index, const ChunkSink& sink, uint64_t max_bytes = kMaxStreamedEntryBytes) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  explicit ZipArchive(zip* archive) : archive_(archive) {}

  std::unique_ptr<zip, Closer> archive_;
};

// True when the bytes begin with the compound-file (OLE2) signature D0 CF 11 E0 A1 B1 1A E1.
bool has_compound_file_signature(std::string_view head);

}  // namespace vexmar::parse
