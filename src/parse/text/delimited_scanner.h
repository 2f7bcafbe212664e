// The one reading of delimited text, for every reader of it: one-byte delimiter, double-quote
// quoting (a field is quoted only when it starts with a quote; "" inside reads as one quote;
// text after the closing quote is appended as it stands; a quoted field never closed takes the
// rest of the text), records end at CR, LF or CR LF, empty lines give no record, free record
// length. Fields are handed to a sink, so each reader keeps them in its own form; counting
// records runs the same rules over whole 64-byte blocks at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vexmar::parse {

inline constexpr char kFieldQuote = '"';

// Walks the records of text[begin, end). Each field goes to the sink as
//   sink.on_field(std::string_view field, bool rebuilt)
// A field that is a plain slice of the text is a view into the text (rebuilt false); a field
// whose text had to be rebuilt ("" unescaped, or text after the closing quote) is a view into
// the scanner's scratch, valid only during the call (rebuilt true).
class DelimitedScanner {
 public:
  DelimitedScanner(std::string_view text, char delimiter)
      : DelimitedScanner(text, 0, text.size(), delimiter) {}
  DelimitedScanner(std::string_view text, size_t begin, size_t end, char delimiter);

  // Hands the next record's fields to the sink (a record has at least one field). False at
  // the end of the range.
  template <class Sink>
  bool next_record(Sink& sink);

  // Offset of the next unread character (past the whole CR LF of a record's end).
  size_t position() const { return pos_; }
  // True when the range ended inside a quoted field: the text after the range cannot start
  // with a record.
  bool ended_in_quotes() const { return ended_in_quotes_; }

 private:
  template <class Sink>
  void quoted_field(Sink& sink);
  bool ends_unquoted_field(char c) const { return stops_[static_cast<unsigned char>(c)]; }

  const char* text_;
  size_t pos_;
  size_t end_;
  char delimiter_;
  std::array<bool, 256> stops_{};
  std::string scratch_;
  bool ended_in_quotes_ = false;
};

// Number of records in the text without keeping them; the same count as the scanner gives.
size_t count_records(std::string_view text, char delimiter);

// count_records as it runs on a processor without AVX2, whatever this one has (so that
// path is tested everywhere).
size_t count_records_without_avx2(std::string_view text, char delimiter);

// Number of quote characters in text[from, to).
size_t count_quotes(std::string_view text, size_t from, size_t to);

// Offset just after the first line feed at or after `from` that lies outside quotes when
// every quote toggles "inside quotes", starting inside quotes or not; npos when there is
// none. A guess at a record start: true for text whose quotes all open at a field start and
// close before a delimiter, a line end or an escaped quote; scanning from it confirms it.
size_t line_start_outside_quotes(std::string_view text, size_t from, bool inside_quotes);

template <class Sink>
bool DelimitedScanner::next_record(Sink& sink) {
  // Empty lines give no record.
  while (pos_ < end_ && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
  if (pos_ >= end_) return false;
  for (;;) {
    if (text_[pos_] == kFieldQuote) {
      quoted_field(sink);
    } else {
      // The hottest loop of loading: kept in locals, so the position stays in a register.
      const size_t start = pos_;
      const size_t end = end_;
      const char* text = text_;
      size_t pos = start;
      while (pos < end && !ends_unquoted_field(text[pos])) ++pos;
      pos_ = pos;
      sink.on_field(std::string_view(text + start, pos - start), false);
    }
    if (pos_ >= end_) return true;
    char stop = text_[pos_++];
    if (stop == delimiter_) {
      // A delimiter at the very end still opens one last, empty field.
      if (pos_ >= end_) {
        sink.on_field(std::string_view(text_ + pos_, text_ + pos_), false);
        return true;
      }
      continue;
    }
    // Line end: CR, LF or CR LF.
    if (stop == '\r' && pos_ < end_ && text_[pos_] == '\n') ++pos_;
    return true;
  }
}

template <class Sink>
void DelimitedScanner::quoted_field(Sink& sink) {
  ++pos_;  // opening quote
  size_t start = pos_;
  bool plain = true;  // no doubled quote and nothing after the closing quote
  for (;;) {
    const void* found = pos_ < end_ ? std::memchr(text_ + pos_, kFieldQuote, end_ - pos_) : nullptr;
    if (found == nullptr) {
      // Never closed: the field takes the rest of the text.
      ended_in_quotes_ = true;
      if (plain) {
        sink.on_field(std::string_view(text_ + start, end_ - start), false);
      } else {
        scratch_.append(text_ + pos_, end_ - pos_);
        sink.on_field(std::string_view(scratch_), true);
      }
      pos_ = end_;
      return;
    }
    size_t quote = static_cast<size_t>(static_cast<const char*>(found) - text_);
    if (quote + 1 < end_ && text_[quote + 1] == kFieldQuote) {
      // "" inside quotes is one quote: the field is rebuilt in scratch from here on.
      if (plain)
        scratch_.assign(text_ + start, quote - start);
      else
        scratch_.append(text_ + pos_, quote - pos_);
      scratch_.push_back(kFieldQuote);
      plain = false;
      pos_ = quote + 2;
      continue;
    }
    // Closing quote; the rest up to the next delimiter or line end belongs to the field.
    size_t after = quote + 1;
    size_t tail_end = after;
    while (tail_end < end_ && !ends_unquoted_field(text_[tail_end])) ++tail_end;
    if (plain && tail_end == after) {
      pos_ = after;
      sink.on_field(std::string_view(text_ + start, quote - start), false);
      return;
    }
    if (plain)
      scratch_.assign(text_ + start, quote - start);
    else
      scratch_.append(text_ + pos_, quote - pos_);
    scratch_.append(text_ + after, tail_end - after);
    pos_ = tail_end;
    sink.on_field(std::string_view(scratch_), true);
    return;
  }
}

}  // namespace vexmar::parse
