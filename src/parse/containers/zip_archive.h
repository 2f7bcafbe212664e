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
struct zip_error;

namespace vexmar::parse {

// Most a single entry may inflate to when read whole (workbook, relationships, styles).
inline constexpr uint64_t kMaxWholeEntryBytes = 256ull << 20;
// A streamed entry (sheet parts, shared strings) has no bound of its own: its reader keeps what
// it parses, not the text, and a sheet may inflate far beyond any fixed size (a full-height
// sheet of a hundred columns takes gigabytes). The bound on its ratio still stops a bomb.
inline constexpr uint64_t kNoEntryBound = UINT64_MAX;

class ZipArchive {
 public:
  // Opens by path, reading the file through the OS seam. Failure texts (without the reader's
  // prefix): errors::io_error (the text of EINVAL for a path holding a NUL character),
  // errors::too_short_for_zip (files under 22 bytes), errors::not_a_zip_archive,
  // errors::duplicate_entry (two entries of one name, which readers resolve differently), other
  // errors::zip_error texts.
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

  // The whole inflated entry. Fails with "Zip error: ..." when it is damaged, would inflate
  // beyond `max_bytes` or far beyond its compressed size, and with errors::io_error when the
  // file cannot be read.
  Result<std::string> read(uint64_t index, uint64_t max_bytes = kMaxWholeEntryBytes) const;

  // Inflates the entry chunk by chunk into `sink`; a failing sink stops the read and its
  // failure is answered. The same failure texts as read().
  using ChunkSink = std::function<Status(std::string_view chunk)>;
  Status stream(uint64_t index, const ChunkSink& sink, uint64_t max_bytes = kNoEntryBound) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  ZipArchive(zip* archive, std::shared_ptr<int> read_error)
      : archive_(archive), read_error_(std::move(read_error)) {}
  // The first name that two entries share, if any.
  std::optional<std::string> duplicate_name() const;

  Failure entry_error(zip_error* error) const;

  std::unique_ptr<zip, Closer> archive_;
  std::shared_ptr<int> read_error_;  // the errno of the file's last failed read, or 0
};

// True when the bytes begin with the compound-file (OLE2) signature D0 CF 11 E0 A1 B1 1A E1.
bool has_compound_file_signature(std::string_view head);

}  // namespace vexmar::parse
