#include "parse/delimited_reader.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexmar::parse {

namespace {

constexpr char kQuote = '"';

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

DelimitedReader::DelimitedReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

bool DelimitedReader::next_record(std::vector<std::string_view>& fields) {
  fields.clear();
  scratch_.clear();
  scratch_fields_.clear();
  const size_t size = text_.size();
  const char* s = text_.data();

  // Empty lines give no record.
  while (pos_ < size && is_line_end(s[pos_])) ++pos_;
  if (pos_ >= size) return false;

  while (true) {
    // One field, starting at pos_.
    if (pos_ < size && s[pos_] == kQuote) {
      size_t content_begin = pos_ + 1;
      size_t cursor = content_begin;
      bool rebuilt = false;
      size_t scratch_begin = scratch_.size();
      size_t content_end;
      while (true) {
        const void* hit = cursor < size ? std::memchr(s + cursor, kQuote, size - cursor) : nullptr;
        if (hit == nullptr) {
          // Never closed: the field takes the rest of the text.
          content_end = size;
          if (rebuilt) scratch_.append(s + cursor, size - cursor);
          cursor = size;
          break;
        }
        size_t quote_at = static_cast<size_t>(static_cast<const char*>(hit) - s);
        if (quote_at + 1 < size && s[quote_at + 1] == kQuote) {
          // "" inside quotes is one quote: rebuild the field in scratch from here on.
          if (!rebuilt) {
            scratch_.append(s + content_begin, quote_at + 1 - content_begin);
            rebuilt = true;
          } else {
            scratch_.append(s + cursor, quote_at + 1 - cursor);
          }
          cursor = quote_at + 2;
          continue;
        }
        if (rebuilt) scratch_.append(s + cursor, quote_at - cursor);
        content_end = quote_at;
        cursor = quote_at + 1;
        break;
      }
      // Characters after the closing quote, up to the next delimiter or line end, belong to
      // the field as they stand.
      size_t tail_begin = cursor;
      while (cursor < size && s[cursor] != delimiter_ && !is_line_end(s[cursor])) ++cursor;
      if (cursor > tail_begin) {
        if (!rebuilt) {
          scratch_.append(s + content_begin, content_end - content_begin);
          rebuilt = true;
        }
        scratch_.append(s + tail_begin, cursor - tail_begin);
      }
      if (rebuilt) {
        scratch_fields_.push_back({fields.size(), scratch_begin, scratch_.size() - scratch_begin});
        fields.emplace_back();
      } else {
        fields.push_back(text_.substr(content_begin, content_end - content_begin));
      }
      pos_ = cursor;
    } else {
      size_t begin = pos_;
      while (pos_ < size && s[pos_] != delimiter_ && !is_line_end(s[pos_])) ++pos_;
      fields.push_back(text_.substr(begin, pos_ - begin));
    }

    if (pos_ >= size) break;
    if (s[pos_] == delimiter_) {
      ++pos_;
      // A delimiter at the very end still opens one last, empty field.
      if (pos_ >= size) {
        fields.emplace_back();
        break;
      }
      continue;
    }
    // Line end: CR, LF or CR LF.
    if (s[pos_] == '\r' && pos_ + 1 < size && s[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    break;
  }

  for (const ScratchField& field : scratch_fields_) {
    fields[field.field_idx] = std::string_view(scratch_).substr(field.begin, field.length);
  }
  return true;
}

namespace {

// Counting runs a small state machine over the bytes that can change a record's shape:
// the quote, the delimiter, CR and LF. Runs of other bytes only ever move a state to
// "inside an unquoted field" (starting a record if none was open), so the scanner jumps
// from one such byte to the next and applies that one move for the run in between.
enum State : uint8_t { kRecordStart, kFieldStart, kInField, kInQuoted, kAfterQuote, kStateCount };
enum ByteClass : uint8_t { kOrdinary, kQuoteByte, kDelimiterByte, kLineEndByte, kClassCount };

constexpr State kNext[kStateCount][kClassCount] = {
    //               ordinary   quote       delimiter    line end
    /* RecordStart */ {kInField, kInQuoted, kFieldStart, kRecordStart},
    /* FieldStart  */ {kInField, kInQuoted, kFieldStart, kRecordStart},
    /* InField     */ {kInField, kInField, kFieldStart, kRecordStart},
    /* InQuoted    */ {kInQuoted, kAfterQuote, kInQuoted, kInQuoted},
    /* AfterQuote  */ {kInField, kInQuoted, kFieldStart, kRecordStart},
};

struct Counter {
  State state = kRecordStart;
  size_t records = 0;

  inline void step(ByteClass cls) {
    records += (state == kRecordStart) & (cls != kLineEndByte);
    state = kNext[state][cls];
  }
};

}  // namespace

size_t count_records(std::string_view text, char delimiter) {
  ByteClass classes[256] = {};
  classes[static_cast<unsigned char>(kQuote)] = kQuoteByte;
  classes[static_cast<unsigned char>(delimiter)] = kDelimiterByte;
  classes[static_cast<unsigned char>('\r')] = kLineEndByte;
  classes[static_cast<unsigned char>('\n')] = kLineEndByte;

  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  Counter counter;
  size_t next_expected = 0;  // position right after the last special byte

  auto visit = [&](size_t pos) {
    if (pos != next_expected) counter.step(kOrdinary);
    counter.step(classes[s[pos]]);
    next_expected = pos + 1;
  };

  size_t pos = 0;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i delim = _mm_set1_epi8(delimiter);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto special16 = [&](const unsigned char* p) -> uint64_t {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, delim)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
  };
  for (; pos + 64 <= size; pos += 64) {
    uint64_t mask = special16(s + pos) | special16(s + pos + 16) << 16 | special16(s + pos + 32) << 32 |
                    special16(s + pos + 48) << 48;
    while (mask != 0) {
      visit(pos + static_cast<size_t>(__builtin_ctzll(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; pos < size; ++pos) {
    if (classes[s[pos]] != kOrdinary) visit(pos);
  }
  if (next_expected != size) counter.step(kOrdinary);
  return counter.records;
}

std::vector<TextRow> read_all_records(std::string_view text, char delimiter) {
  std::vector<TextRow> rows;
  DelimitedReader reader(text, delimiter);
  std::vector<std::string_view> fields;
  while (reader.next_record(fields)) {
    rows.emplace_back(fields.begin(), fields.end());
  }
  return rows;
}

}  // namespace vexmar::parse
