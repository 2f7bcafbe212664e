// Primitives of the binary record formats of XLS (BIFF5/BIFF8) and XLSB: the record cursor,
// strings that continue across records, RK numbers and cell error codes. Every read is checked
// against the bytes that are there; a short read answers false instead of reading past them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parse/text/code_page.h"
#include "parse/workbooks/cell_value.h"

namespace vexmar::parse {

inline uint16_t read_le16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
inline uint32_t read_le32(const char* p) {
  return read_le16(p) | static_cast<uint32_t>(read_le16(p + 2)) << 16;
}
double read_le_double(const char* p);

// One BIFF record: its type and its payload inside the stream.
struct BiffRecord {
  uint16_t type = 0;
  std::string_view data;
};

inline constexpr uint16_t kBiffContinue = 0x003C;

// Walks the records of a BIFF stream from an offset: 2 bytes type, 2 bytes length, payload.
class BiffCursor {
 public:
  BiffCursor(std::string_view stream, size_t offset) : stream_(stream), pos_(offset) {}
  // The next record; false at the end of the stream or when a record runs past it
  // (then truncated() is true).
  bool next(BiffRecord& record);
  // The type of the next record without moving, if there is one.
  std::optional<uint16_t> peek_type() const;
  bool truncated() const { return truncated_; }

 private:
  std::string_view stream_;
  size_t pos_;
  bool truncated_ = false;
};

// A record's payload followed by the payloads of its CONTINUE records. Character data that
// crosses into a CONTINUE starts there with a fresh option byte (8- or 16-bit characters);
// everything else simply runs on.
class ContinuedData {
 public:
  void add(std::string_view piece) {
    if (!piece.empty()) pieces_.push_back(piece);
  }
  bool at_end() const { return piece_idx_ >= pieces_.size(); }

  bool skip(size_t count);
  bool read_u8(uint8_t& out);
  bool read_u16(uint16_t& out);
  bool read_u32(uint32_t& out);

  // A BIFF8 string (XLUnicodeString, or the rich/extended form of the shared string table
  // when `rich_form`), appended to `out` as UTF-8; its formatting runs and phonetic data are
  // skipped. `long_count` selects a 16-bit character count (else 8-bit). Its 8-bit form holds
  // UTF-16 characters without their zero high byte, whatever the workbook's code page.
  bool read_biff8_string(std::string& out, bool long_count, bool rich_form);
  // A BIFF5 string: an 8- or 16-bit count followed by that many bytes of text in the
  // workbook's code page.
  bool read_biff5_string(std::string& out, bool long_count, const CodePage& code_page);

 private:
  bool read_raw(char* out, size_t count);
  bool read_count(bool long_count, uint16_t& count);  // a 16-bit count, or an 8-bit one
  bool read_chars(size_t count, bool wide, std::string& out);
  void settle();  // moves past exhausted pieces

  std::vector<std::string_view> pieces_;
  size_t piece_idx_ = 0;
  size_t pos_ = 0;
};

// Appends UTF-16LE text as UTF-8; an unpaired surrogate becomes U+FFFD, an odd last byte is
// dropped.
void append_utf16le(std::string_view bytes, std::string& out);

// Gathers `record` and every CONTINUE record right after it into one ContinuedData.
ContinuedData with_continues(const BiffRecord& record, BiffCursor& cursor);

// An RK number: a 30-bit integer or the upper 30 bits of a double, optionally divided by 100.
// Stored integers give the integer kind.
CellValue decode_rk(uint32_t rk);

// The error kind of a BIFF/XLSB error code (0x07 #DIV/0!, 0x2A #N/A, ...); none for an
// unknown code.
std::optional<CellErrorKind> biff_error_kind(uint8_t code);

// Which cell formats (XF records, by index) show dates: a number in such a cell is read as a
// date-time serial.
class DateCellFormats {
 public:
  DateCellFormats() = default;
  // `format_ids` holds the number format id of each XF record in order. An id the workbook
  // gives its own format code in `codes` is judged by that code, any other as a built-in id.
  DateCellFormats(const std::vector<uint16_t>& format_ids,
                  const std::unordered_map<uint16_t, std::string>& codes);

  // `number` (an integer or a floating value) as a date-time serial when cell format `xf`
  // shows dates; unchanged otherwise, also for an `xf` past the last XF record.
  CellValue number_cell(uint32_t xf, CellValue number) const;

 private:
  std::vector<bool> is_date_;
};

}  // namespace vexmar::parse
