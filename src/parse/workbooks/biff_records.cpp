/*
 * Decodes the parts of XLS and XLSB records: headers, strings, packed numbers, error codes and
 * date cells. BiffCursor cuts the stream into records, with_continues() joins one with its
 * CONTINUE records, and ContinuedData reads across the joins. Payloads are views, so the stream's
 * bytes must outlive them. After a failed ContinuedData read the position, and in some cases the
 * output, may already have changed.
 */
#include "parse/workbooks/biff_records.h"

#include <algorithm>
#include <cstring>

#include "base/unicode.h"
#include "parse/workbooks/date_format.h"

namespace vexmar::parse {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

// Does no bounds check: the caller must have 8 readable bytes at `p`.
double read_le_double(const char* p) {
  uint64_t bits = read_le32(p) | static_cast<uint64_t>(read_le32(p + 4)) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool BiffCursor::next(BiffRecord& record) {
  if (pos_ + 4 > stream_.size()) {
    // A few padding bytes after the last record are common; anything that starts a record
    // header but cannot hold one counts as the end.
    pos_ = stream_.size();
    return false;
  }
  uint16_t type = read_le16(stream_.data() + pos_);
  uint16_t length = read_le16(stream_.data() + pos_ + 2);
  // Moving to the end makes later calls answer false as well; `record` stays untouched.
  if (pos_ + 4 + length > stream_.size()) {
    truncated_ = true;
    pos_ = stream_.size();
    return false;
  }
  record.type = type;
  record.data = stream_.substr(pos_ + 4, length);
  pos_ += 4 + size_t{length};
  return true;
}

std::optional<uint16_t> BiffCursor::peek_type() const {
  // Asks for a full 4-byte header although it reads two, to agree with next(). The type may still
  // belong to a record that next() rejects as truncated.
  if (pos_ + 4 > stream_.size()) return std::nullopt;
  return read_le16(stream_.data() + pos_);
}

// `record` must be the one the cursor has just read. Peeking first leaves the record after the
// last CONTINUE for the caller.
ContinuedData with_continues(const BiffRecord& record, BiffCursor& cursor) {
  ContinuedData data;
  data.add(record.data);
  BiffRecord next;
  while (cursor.peek_type() == kBiffContinue && cursor.next(next)) data.add(next.data);
  return data;
}

// Runs before a read, not after it, so a piece read to its last byte is still the current one and
// at_end() stays false. read_chars() relies on this to notice a join.
void ContinuedData::settle() {
  while (piece_idx_ < pieces_.size() && pos_ >= pieces_[piece_idx_].size()) {
    ++piece_idx_;
    pos_ = 0;
  }
}

// A value may straddle pieces: a 32-bit read can take 1 byte here and 3 from the next. A null
// `out` only moves the position.
bool ContinuedData::read_raw(char* out, size_t count) {
  while (count > 0) {
    settle();
    if (at_end()) return false;
    std::string_view piece = pieces_[piece_idx_];
    size_t take = std::min(count, piece.size() - pos_);
    if (out != nullptr) {
      std::memcpy(out, piece.data() + pos_, take);
      out += take;
    }
    pos_ += take;
    count -= take;
  }
  return true;
}

bool ContinuedData::skip(size_t count) { return read_raw(nullptr, count); }

bool ContinuedData::read_u8(uint8_t& out) {
  char byte;
  if (!read_raw(&byte, 1)) return false;
  out = static_cast<uint8_t>(byte);
  return true;
}

bool ContinuedData::read_u16(uint16_t& out) {
  char raw[2];
  if (!read_raw(raw, 2)) return false;
  out = read_le16(raw);
  return true;
}

bool ContinuedData::read_u32(uint32_t& out) {
  char raw[4];
  if (!read_raw(raw, 4)) return false;
  out = read_le32(raw);
  return true;
}

void append_utf16le(std::string_view bytes, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  for (size_t idx = 0; idx < units; ++idx) {
    uint32_t unit = p[2 * idx] | p[2 * idx + 1] << 8;
    // The bytes 3D D8 00 DE give D83D and DE00, which join to U+1F600; the extra ++idx skips the
    // second unit. A high surrogate without a partner is replaced alone, and the next unit is
    // judged afresh.
    if (unit >= 0xD800 && unit <= 0xDBFF && idx + 1 < units) {
      uint32_t next = p[2 * idx + 2] | p[2 * idx + 3] << 8;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(combine_surrogates(unit, next), out);
        ++idx;
        continue;
      }
    }
    append_utf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, out);
  }
}

// Reads `count` characters. When the characters run into the next piece, that piece begins
// with its own option byte, whose lowest bit says whether the rest is 16-bit.
bool ContinuedData::read_chars(size_t count, bool wide, std::string& out) {
  // Lives outside the loop because the halves of a pair may lie in different pieces.
  uint32_t pending_high = 0;  // a high surrogate waiting for its partner
  auto flush_pending = [&] {
    if (pending_high != 0) append_utf8(kReplacement, out);
    pending_high = 0;
  };
  while (true) {
    if (piece_idx_ < pieces_.size()) {
      std::string_view piece = pieces_[piece_idx_];
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(piece.data());
      // Rounds down: with 7 bytes left and 10 wide characters due, it takes 3, and the odd byte is
      // dropped at the join.
      size_t take = std::min(count, (piece.size() - pos_) / (wide ? 2 : 1));
      if (!wide) {
        // When no character is taken the pending half must wait, since its partner may come in a
        // later wide piece.
        if (take > 0) flush_pending();
        for (size_t i = 0; i < take; ++i) append_utf8(bytes[pos_ + i], out);
        pos_ += take;
      } else {
        for (size_t i = 0; i < take; ++i) {
          uint32_t unit = bytes[pos_ + 2 * i] | bytes[pos_ + 2 * i + 1] << 8;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            flush_pending();
            pending_high = unit;
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(pending_high != 0 ? combine_surrogates(pending_high, unit) : kReplacement, out);
            pending_high = 0;
          } else {
            flush_pending();
            append_utf8(unit, out);
          }
        }
        pos_ += 2 * take;
      }
      count -= take;
    }
    // Tested before moving on, so a string that ends exactly at a join leaves the next piece
    // unread.
    if (count == 0) break;
    // The characters go on in the next piece, which opens with its own option byte.
    ++piece_idx_;
    pos_ = 0;
    // Must precede the [0] below; add() drops empty pieces, so a piece that exists has that byte.
    if (at_end()) return false;
    wide = (static_cast<unsigned char>(pieces_[piece_idx_][0]) & 0x01) != 0;
    pos_ = 1;
  }
  flush_pending();
  return true;
}

bool ContinuedData::read_count(bool long_count, uint16_t& count) {
  if (long_count) return read_u16(count);
  uint8_t short_count;
  if (!read_u8(short_count)) return false;
  count = short_count;
  return true;
}

bool ContinuedData::read_biff8_string(std::string& out, bool long_count, bool rich_form) {
  uint16_t count = 0;
  if (!read_count(long_count, count)) return false;
  uint8_t option;
  if (!read_u8(option)) return false;
  const bool wide = (option & 0x01) != 0;
  const bool has_phonetic = rich_form && (option & 0x04) != 0;
  const bool has_runs = rich_form && (option & 0x08) != 0;
  uint16_t run_count = 0;
  uint32_t phonetic_bytes = 0;
  // Both sizes stand before the characters, runs first, while the blocks they measure follow the
  // characters in the same order.
  if (has_runs && !read_u16(run_count)) return false;
  if (has_phonetic && !read_u32(phonetic_bytes)) return false;
  if (!read_chars(count, wide, out)) return false;
  return skip(size_t{run_count} * 4) && skip(phonetic_bytes);
}

bool ContinuedData::read_biff5_string(std::string& out, bool long_count, const CodePage& code_page) {
  uint16_t count = 0;
  if (!read_count(long_count, count)) return false;
  // The count is of bytes: a character of a double-byte code page takes two.
  std::string bytes(count, '\0');
  // Gathers the bytes across joins first, so a double-byte character split between pieces is
  // converted whole.
  if (!read_raw(bytes.data(), count)) return false;
  code_page.append_text(bytes, out);
  return true;
}

CellValue decode_rk(uint32_t rk) {
  const bool divided = (rk & 0x01) != 0;
  const bool integer = (rk & 0x02) != 0;
  if (integer) {
    // For example, 0xC0E7 has both flags set and holds 12345, giving 123.45; 0x0E holds the plain
    // integer 3.
    int32_t value = static_cast<int32_t>(rk) >> 2;  // arithmetic shift keeps the sign
    if (!divided) return CellValue::integer(value);
    return CellValue::floating(value / 100.0);
  }
  // With the flag bits cleared, the rest becomes the top of the double: 0x3FF00000 gives 1.0 and
  // 0x3FF00001 gives 0.01.
  uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return CellValue::floating(divided ? value / 100.0 : value);
}

std::optional<CellErrorKind> biff_error_kind(uint8_t code) {
  switch (code) {
    case 0x00:
      return CellErrorKind::Null;
    case 0x07:
      return CellErrorKind::Div0;
    case 0x0F:
      return CellErrorKind::Value;
    case 0x17:
      return CellErrorKind::Ref;
    case 0x1D:
      return CellErrorKind::Name;
    case 0x24:
      return CellErrorKind::Num;
    case 0x2A:
      return CellErrorKind::NA;
    case 0x2B:
      return CellErrorKind::GettingData;
    default:
      return std::nullopt;
  }
}

DateCellFormats::DateCellFormats(const std::vector<uint16_t>& format_ids,
                                 const std::unordered_map<uint16_t, std::string>& codes) {
  is_date_.reserve(format_ids.size());
  // Adds one entry per XF record, repeated ids included, because number_cell() indexes by XF.
  for (uint16_t format_id : format_ids) {
    auto code = codes.find(format_id);
    is_date_.push_back(code != codes.end() ? is_date_format_code(code->second)
                                           : is_date_format_id(format_id));
  }
}

CellValue DateCellFormats::number_cell(uint32_t xf, CellValue number) const {
  if (xf >= is_date_.size() || !is_date_[xf]) return number;
  double serial = number.kind() == CellValue::Kind::Integer ? static_cast<double>(number.as_integer())
                                                            : number.as_number();
  return CellValue::date_time(serial);
}

}  // namespace vexmar::parse
