// Records of decoded delimited text straight into table cells, by the delimited scanner's
// rules, and the guessed record starts that let ranges of one text be scanned in parallel.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "merge/table/cell_ref.h"
#include "merge/table/text_buffer.h"
#include "parse/text/delimited_scanner.h"

namespace vexmar::merge {

class RecordScanner {
 public:
  // `text` is the whole text; scanning covers [begin, end). Unescaped fields are stored in
  // `buffer`, fields that are plain slices of `text` are viewed in place.
  RecordScanner(std::string_view text, size_t begin, size_t end, char delimiter, TextBuffer& buffer)
      : scanner_(text, begin, end, delimiter), buffer_(buffer) {}

  // Reads the next record's fields (empty fields as empty texts, never null). False at the
  // end of the range.
  bool next_record(std::vector<CellRef>& fields) {
    fields.clear();
    CellSink sink{fields, buffer_};
    return scanner_.next_record(sink);
  }

  size_t position() const { return scanner_.position(); }
  // True when the range ended inside a quoted field: the next range cannot start at `end`
  // as a record start.
  bool ended_in_quotes() const { return scanner_.ended_in_quotes(); }

 private:
  // Called for every field from the scanner's hot loop: inlined there, as a call per field
  // would cost a third of the scan.
  struct CellSink {
    std::vector<CellRef>& fields;
    TextBuffer& buffer;
    __attribute__((always_inline)) void on_field(std::string_view field, bool rebuilt) {
      fields.push_back(rebuilt ? buffer.store(field) : buffer.view_or_store(field));
    }
  };

  parse::DelimitedScanner scanner_;
  TextBuffer& buffer_;
};

// Start offsets of up to `parts` ranges of [begin, size) that begin right after a line feed
// that lies outside quotes by the count of quote characters from `begin` (the first range
// starts at `begin`). The caller confirms each guess by scanning.
std::vector<size_t> guess_record_boundaries(std::string_view text, size_t begin, size_t parts);

}  // namespace vexmar::merge
