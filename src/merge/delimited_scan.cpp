#include "merge/delimited_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "merge/parallel.h"

namespace vexmar::merge {

namespace {

// Bytes that end an unquoted field.
std::array<bool, 256> field_stops(char delimiter) {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(delimiter)] = true;
  stops['\r'] = true;
  stops['\n'] = true;
  return stops;
}

// Number of quote characters in [from, to), eight bytes at a time.
size_t count_quotes(const char* from, const char* to) {
  constexpr uint64_t kQuotes = 0x2222222222222222ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  size_t count = 0;
  for (; to - from >= 8; from += 8) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    uint64_t x = word ^ kQuotes;  // zero bytes where the quotes are
    uint64_t zero_high_bits = ~(((x & kLow7) + kLow7) | x | kLow7);
    // One bit per quote byte; summing the bytes by a multiply needs no popcount
    // instruction, which the baseline x86-64 target lacks (it would be a library call).
    count += static_cast<size_t>(((zero_high_bits >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; from < to; ++from) count += *from == '"';
  return count;
}

}  // namespace

RecordScanner::RecordScanner(std::string_view text, size_t begin, size_t end, char delimiter,
                             TextBuffer& buffer)
    : text_(text.data()),
      pos_(begin),
      end_(std::min(end, text.size())),
      delimiter_(delimiter),
      buffer_(buffer),
      stops_(field_stops(delimiter)) {}

bool RecordScanner::next_record(std::vector<CellRef>& fields) {
  while (pos_ < end_ && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
  if (pos_ >= end_) return false;
  fields.clear();
  for (;;) {
    if (text_[pos_] == '"') {
      fields.push_back(quoted_field());
    } else {
      size_t start = pos_;
      while (pos_ < end_ && !stops_[static_cast<unsigned char>(text_[pos_])]) ++pos_;
      fields.push_back(buffer_.view_or_store({text_ + start, pos_ - start}));
    }
    if (pos_ >= end_) return true;
    char stop = text_[pos_++];
    if (stop != delimiter_) return true;  // CR or LF; further line ends are skipped next time
    if (pos_ >= end_) {
      fields.push_back(CellRef::short_text(text_ + pos_, 0));  // a delimiter at the very end
      return true;
    }
  }
}

CellRef RecordScanner::quoted_field() {
  ++pos_;  // opening quote
  size_t start = pos_;
  bool plain = true;  // no doubled quote and nothing after the closing quote
  scratch_.clear();
  for (;;) {
    const void* found = std::memchr(text_ + pos_, '"', end_ - pos_);
    if (found == nullptr) {
      // Never closed: the field takes the rest of the text.
      ended_in_quotes_ = true;
      if (plain) {
        size_t length = end_ - start;
        pos_ = end_;
        return buffer_.view_or_store({text_ + start, length});
      }
      scratch_.append(text_ + pos_, end_ - pos_);
      pos_ = end_;
      return buffer_.store(scratch_);
    }
    size_t quote = static_cast<size_t>(static_cast<const char*>(found) - text_);
    if (quote + 1 < end_ && text_[quote + 1] == '"') {
      if (plain)
        scratch_.assign(text_ + start, quote - start);
      else
        scratch_.append(text_ + pos_, quote - pos_);
      scratch_.push_back('"');
      plain = false;
      pos_ = quote + 2;
      continue;
    }
    // Closing quote; the rest up to the next field stop is appended as it stands.
    size_t after = quote + 1;
    size_t tail_end = after;
    while (tail_end < end_ && text_[tail_end] != delimiter_ && text_[tail_end] != '\r' &&
           text_[tail_end] != '\n') {
      ++tail_end;
    }
    if (plain && tail_end == after) {
      pos_ = after;
      return buffer_.view_or_store({text_ + start, quote - start});
    }
    if (plain)
      scratch_.assign(text_ + start, quote - start);
    else
      scratch_.append(text_ + pos_, quote - pos_);
    scratch_.append(text_ + after, tail_end - after);
    pos_ = tail_end;
    return buffer_.store(scratch_);
  }
}

std::vector<size_t> guess_record_boundaries(std::string_view text, size_t begin, size_t parts) {
  std::vector<size_t> starts{begin};
  if (parts <= 1 || begin >= text.size()) return starts;
  size_t span = (text.size() - begin) / parts;
  if (span == 0) return starts;
  std::vector<size_t> slice_quotes(parts, 0);
  parallel_for(parts, [&](size_t part) {
    size_t from = begin + part * span;
    size_t to = part + 1 == parts ? text.size() : from + span;
    slice_quotes[part] = count_quotes(text.data() + from, text.data() + to);
  });
  std::vector<size_t> guesses(parts, std::string_view::npos);
  parallel_for(parts - 1, [&](size_t index) {
    size_t part = index + 1;
    size_t quotes = 0;
    for (size_t i = 0; i < part; ++i) quotes += slice_quotes[i];
    bool inside = quotes % 2 == 1;
    for (size_t pos = begin + part * span; pos < text.size(); ++pos) {
      char c = text[pos];
      if (c == '"')
        inside = !inside;
      else if (c == '\n' && !inside) {
        guesses[part] = pos + 1;
        return;
      }
    }
  });
  for (size_t part = 1; part < parts; ++part) {
    size_t guess = guesses[part];
    if (guess != std::string_view::npos && guess < text.size() && guess > starts.back())
      starts.push_back(guess);
  }
  return starts;
}

}  // namespace vexmar::merge
