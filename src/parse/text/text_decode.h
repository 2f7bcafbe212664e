// Reading a delimited-text file whole and decoding it by its byte-order mark alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parse/text/file_read.h"

namespace vexmar::parse {

enum class Delimiter : char { Tab = '\t', Comma = ',', Semicolon = ';' };

// Decoded UTF-8 text without its byte-order mark. The buffer may keep the mark's bytes in
// front so a UTF-8 file is never copied a second time; use view().
class DecodedText {
 public:
  DecodedText() = default;
  DecodedText(std::string buffer, size_t offset) : string_(std::move(buffer)), offset_(offset) {}
  DecodedText(ByteBuffer buffer, size_t offset) : bytes_(std::move(buffer)), offset_(offset) {}
  std::string_view view() const {
    std::string_view all = bytes_.allocated() ? bytes_.view() : std::string_view(string_);
    return all.substr(offset_);
  }

 private:
  std::string string_;
  ByteBuffer bytes_;
  size_t offset_ = 0;
};

// The whole file decoded: UTF-16 LE/BE by FF FE / FE FF, otherwise strict UTF-8 (an EF BB BF
// mark dropped). Errors: "Could not read file: {os text}", "UTF-16 LE decode error: ...",
// "UTF-16 BE decode error: ...", "UTF-8 decode error: ...". No room for the text throws
// std::bad_alloc, as any allocation does.
Result<DecodedText> read_text_file(const std::string& path);

// Decodes a file's bytes already in memory by the same rules (read_text_file without the
// read); UTF-8 text keeps the buffer.
Result<DecodedText> decode_bytes(ByteBuffer bytes);

// The same rule on text already decoded: counts tab, comma, semicolon in the first line.
Delimiter detect_delimiter_in_text(std::string_view text);

}  // namespace vexmar::parse
