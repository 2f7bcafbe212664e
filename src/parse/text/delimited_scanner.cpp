#include "parse/text/delimited_scanner.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexmar::parse {

DelimitedScanner::DelimitedScanner(std::string_view text, size_t begin, size_t end, char delimiter)
    : text_(text.data()), pos_(begin), end_(end < text.size() ? end : text.size()), delimiter_(delimiter) {
  stops_[static_cast<unsigned char>(delimiter)] = true;
  stops_['\r'] = true;
  stops_['\n'] = true;
}

namespace {

// Counting runs the scanner's rules as a small state machine over the bytes that can change
// a record's shape: the quote, the delimiter, CR and LF. Runs of other bytes only ever move a
// state to "inside an unquoted field" (starting a record if none was open), so the counter
// jumps from one such byte to the next and applies that one move for the run in between.
enum State : uint8_t { kRecordStart, kFieldStart, kInField, kInQuoted, kAfterQuote, kStateCount };
enum ByteClass : uint8_t { kOrdinary, kQuoteByte, kDelimiterByte, kLineEndByte, kClassCount };

// clang-format off
constexpr State kNext[kStateCount][kClassCount] = {
    //               ordinary   quote       delimiter    line end
    /* RecordStart */ {kInField, kInQuoted, kFieldStart, kRecordStart},
    /* FieldStart  */ {kInField, kInQuoted, kFieldStart, kRecordStart},
    /* InField     */ {kInField, kInField, kFieldStart, kRecordStart},
    /* InQuoted    */ {kInQuoted, kAfterQuote, kInQuoted, kInQuoted},
    /* AfterQuote  */ {kInField, kInQuoted, kFieldStart, kRecordStart},
};
// clang-format on

struct Counter {
  State state = kRecordStart;
  size_t records = 0;

  void step(ByteClass cls) {
    records += (state == kRecordStart) & (cls != kLineEndByte);
    state = kNext[state][cls];
  }

  // Runs the machine over s[begin, end).
  void run(const unsigned char* s, size_t begin, size_t end, const ByteClass* classes) {
    bool after_ordinary = false;
    for (size_t pos = begin; pos < end; ++pos) {
      ByteClass cls = classes[s[pos]];
      if (cls == kOrdinary) {
        after_ordinary = true;
        continue;
      }
      if (after_ordinary) step(kOrdinary);
      after_ordinary = false;
      step(cls);
    }
    if (after_ordinary) step(kOrdinary);
  }
};

// The whole-block path. It assumes every quote toggles "inside quotes" (true of text whose
// quoted fields open at a field start and close right before a delimiter, a line end or an
// escaped quote) and then checks that assumption for the block: an opening quote must follow
// a delimiter or line end outside quotes (or a closing quote, the "" escape), a closing quote
// must precede a delimiter, line end or quote. Blocks that break it go through the state
// machine, so the count is the reader's on every text.
struct BlockCarry {
  uint64_t inside = 0;          // all ones when the block starts inside quotes
  bool after_separator = true;  // previous byte: delimiter or line end outside quotes
  bool after_line_end = true;   // previous byte: line end outside quotes (or text start)
  bool after_closing_quote = false;

  State state() const {
    if (after_closing_quote) return kAfterQuote;
    if (inside != 0) return kInQuoted;
    if (after_line_end) return kRecordStart;
    if (after_separator) return kFieldStart;
    return kInField;
  }

  static BlockCarry from_state(State state) {
    BlockCarry carry;
    carry.inside = state == kInQuoted ? ~uint64_t{0} : 0;
    carry.after_line_end = state == kRecordStart;
    carry.after_separator = state == kRecordStart || state == kFieldStart;
    carry.after_closing_quote = state == kAfterQuote;
    return carry;
  }
};

inline uint64_t prefix_xor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

struct BlockMasks {
  uint64_t quote, delimiter, line_end;
};

#ifdef __SSE2__
struct Sse2Masks {
  static BlockMasks of(const unsigned char* p, char delimiter) {
    const __m128i quote = _mm_set1_epi8(kFieldQuote);
    const __m128i delim = _mm_set1_epi8(delimiter);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    BlockMasks masks{0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ptrdiff_t{16} * part));
      auto bits = [](__m128i m) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
      };
      masks.quote |= bits(_mm_cmpeq_epi8(v, quote)) << (16 * part);
      masks.delimiter |= bits(_mm_cmpeq_epi8(v, delim)) << (16 * part);
      masks.line_end |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))) << (16 * part);
    }
    return masks;
  }
};
using BaselineMasks = Sse2Masks;
#else
struct ScalarMasks {
  static BlockMasks of(const unsigned char* p, char delimiter) {
    BlockMasks masks{0, 0, 0};
    for (int idx = 0; idx < 64; ++idx) {
      uint64_t bit = uint64_t{1} << idx;
      if (p[idx] == kFieldQuote) masks.quote |= bit;
      if (p[idx] == static_cast<unsigned char>(delimiter)) masks.delimiter |= bit;
      if (p[idx] == '\r' || p[idx] == '\n') masks.line_end |= bit;
    }
    return masks;
  }
};
using BaselineMasks = ScalarMasks;
#endif

// Adds the records of the 64-byte block at `pos` and moves `carry` past it.
__attribute__((always_inline)) inline void count_block(const BlockMasks& m, const unsigned char* s,
                                                       size_t pos, const ByteClass* classes,
                                                       BlockCarry& carry, size_t& records) {
  uint64_t inside = prefix_xor(m.quote) ^ carry.inside;
  uint64_t opening = m.quote & inside;
  uint64_t closing = m.quote & ~inside;
  uint64_t separator_outside = (m.delimiter | m.line_end) & ~inside;
  uint64_t line_end_outside = m.line_end & ~inside;
  uint64_t after_separator = separator_outside << 1 | uint64_t{carry.after_separator};
  uint64_t after_closing = closing << 1 | uint64_t{carry.after_closing_quote};
  uint64_t may_follow_closing = m.delimiter | m.line_end | m.quote;

  bool opening_misplaced = (opening & ~(after_separator | after_closing)) != 0;
  bool closing_misplaced = (closing & ~(may_follow_closing >> 1) & ~(uint64_t{1} << 63)) != 0;
  bool carried_closing_misplaced = carry.after_closing_quote && (may_follow_closing & 1) == 0;

  if (opening_misplaced || closing_misplaced || carried_closing_misplaced) {
    Counter counter{carry.state(), 0};
    counter.run(s, pos, pos + 64, classes);
    records += counter.records;
    carry = BlockCarry::from_state(counter.state);
    return;
  }
  uint64_t record_starts = ~m.line_end & (line_end_outside << 1 | uint64_t{carry.after_line_end});
  records += static_cast<size_t>(__builtin_popcountll(record_starts));
  carry.inside = (inside >> 63) != 0 ? ~uint64_t{0} : 0;
  carry.after_separator = (separator_outside >> 63) != 0;
  carry.after_line_end = (line_end_outside >> 63) != 0;
  carry.after_closing_quote = (closing >> 63) != 0;
}

// Counts the whole 64-byte blocks at the start of the text, leaving `carry` at the state
// after them; answers the number of bytes they cover.
size_t count_blocks_baseline(const unsigned char* s, size_t size, char delimiter, const ByteClass* classes,
                             BlockCarry& carry, size_t& records) {
  size_t pos = 0;
  for (; pos + 64 <= size; pos += 64)
    count_block(BaselineMasks::of(s + pos, delimiter), s, pos, classes, carry, records);
  return pos;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t count_blocks_avx2(const unsigned char* s, size_t size, char delimiter,
                                                         const ByteClass* classes, BlockCarry& carry,
                                                         size_t& records) {
  const __m256i quote = _mm256_set1_epi8(kFieldQuote);
  const __m256i delim = _mm256_set1_epi8(delimiter);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
  };
  size_t pos = 0;
  for (; pos + 64 <= size; pos += 64) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + pos));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + pos + 32));
    BlockMasks m;
    m.quote = bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
    m.delimiter = bits(_mm256_cmpeq_epi8(lo, delim), _mm256_cmpeq_epi8(hi, delim));
    m.line_end = bits(_mm256_or_si256(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(lo, lf)),
                      _mm256_or_si256(_mm256_cmpeq_epi8(hi, cr), _mm256_cmpeq_epi8(hi, lf)));
    count_block(m, s, pos, classes, carry, records);
  }
  return pos;
}
#endif

}  // namespace

namespace {

size_t count_records_with(std::string_view text, char delimiter, bool use_avx2) {
  ByteClass classes[256] = {};
  classes[static_cast<unsigned char>(kFieldQuote)] = kQuoteByte;
  classes[static_cast<unsigned char>(delimiter)] = kDelimiterByte;
  classes[static_cast<unsigned char>('\r')] = kLineEndByte;
  classes[static_cast<unsigned char>('\n')] = kLineEndByte;

  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t records = 0;
  BlockCarry carry;
#if defined(__x86_64__)
  size_t pos = use_avx2 ? count_blocks_avx2(s, size, delimiter, classes, carry, records)
                        : count_blocks_baseline(s, size, delimiter, classes, carry, records);
#else
  (void)use_avx2;
  size_t pos = count_blocks_baseline(s, size, delimiter, classes, carry, records);
#endif
  Counter counter{carry.state(), 0};
  counter.run(s, pos, size, classes);
  return records + counter.records;
}

}  // namespace

size_t count_records(std::string_view text, char delimiter) {
#if defined(__x86_64__)
  static const bool use_avx2 = __builtin_cpu_supports("avx2");
#else
  constexpr bool use_avx2 = false;
#endif
  return count_records_with(text, delimiter, use_avx2);
}

size_t count_records_without_avx2(std::string_view text, char delimiter) {
  return count_records_with(text, delimiter, false);
}

size_t count_quotes(std::string_view text, size_t from, size_t to) {
  constexpr uint64_t kQuotes = 0x2222222222222222ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const char* at = text.data() + from;
  const char* stop = text.data() + to;
  size_t count = 0;
  for (; stop - at >= 8; at += 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    uint64_t x = word ^ kQuotes;  // zero bytes where the quotes are
    uint64_t zero_high_bits = ~(((x & kLow7) + kLow7) | x | kLow7);
    // One bit per quote byte; summing the bytes by a multiply needs no popcount
    // instruction, which the baseline x86-64 target lacks (it would be a library call).
    count += static_cast<size_t>(((zero_high_bits >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; at < stop; ++at) count += *at == kFieldQuote;
  return count;
}

size_t line_start_outside_quotes(std::string_view text, size_t from, bool inside_quotes) {
  for (size_t pos = from; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == kFieldQuote)
      inside_quotes = !inside_quotes;
    else if (c == '\n' && !inside_quotes)
      return pos + 1;
  }
  return std::string_view::npos;
}

}  // namespace vexmar::parse
