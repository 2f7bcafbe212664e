// Records of delimited text as views, read by the delimited scanner's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/text/delimited_scanner.h"
#include "parse/text/text_decode.h"
#include "parse/text/text_row.h"

namespace vexmar::parse {

class DelimitedReader {
 public:
  DelimitedReader(std::string_view text, char delimiter);

  // Reads the next record into `fields`. Views point into the text, or into the reader's own
  // scratch for fields it had to unescape; they stay valid until the next call.
  // Answers false at the end of the text.
  bool next_record(std::vector<std::string_view>& fields);

  // Byte offset of the next unread character.
  size_t position() const { return scanner_.position(); }

 private:
  DelimitedScanner scanner_;
  // A field whose text had to be rebuilt ("" unescaped, or text after a closing quote):
  // its index in the record and its span in scratch_, turned into a view once the record is
  // complete so growing the scratch never leaves a view dangling.
  struct ScratchField {
    size_t field_idx;
    size_t begin;
    size_t length;
  };
  std::string scratch_;
  std::vector<ScratchField> scratch_fields_;
};

}  // namespace vexmar::parse
