// Splitting decoded delimited text into records and fields, straight into table cells.
// The rules are the delimited reader's: a field is quoted only when it starts with a quote,
// "" inside reads as one quote, text after the closing quote is appended as it stands, a
// quoted field never closed takes the rest of the text, records end at CR or LF, empty lines
// give no record.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "merge/cell_ref.h"
#include "merge/text_buffer.h"

namespace vexmar::merge {

class RecordScanner {
 public:
  // `text` is the whole text; scanning covers [begin, end). Unescaped fields are stored in
  // `buffer`, fields that are plain slices of `text` are viewed in place.
  RecordScanner(std::string_view text, size_t begin, size_t end, char delimiter, TextBuffer& buffer);

  // Reads the next record's fields (empty fields as empty texts, never null). False at the
  // end of the range.
  bool next_record(std::vector<CellRef>& fields);

  size_t position() const { return pos_; }
  // True when the range ended inside a quoted field: the next range cannot start at `end`
  // as a record start.
  bool ended_in_quotes() const { return ended_in_quotes_; }

 private:
  CellRef quoted_field();

  const char* text_;
  size_t pos_;
  size_t end_;
  char delimiter_;
  TextBuffer& buffer_;
  std::array<bool, 256> stops_;
  std::string scratch_;
  bool ended_in_quotes_ = false;
};

// Start offsets of up to `parts` ranges of [begin, size) that begin right after a line feed
// that lies outside quotes by the count of quote characters from `begin` (the first range
// starts at `begin`). The caller confirms each guess by scanning.
std::vector<size_t> guess_record_boundaries(std::string_view text, size_t begin, size_t parts);

}  // namespace vexmar::merge
