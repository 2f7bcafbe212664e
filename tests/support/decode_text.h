// Decoding bytes a test holds in memory, as read_text_file decodes a file's bytes.
#pragma once

#include <cstring>
#include <string_view>

#include "parse/text/text_decode.h"

namespace vexmar::test_support {

inline Result<parse::DecodedText> decode_text(std::string_view bytes) {
  parse::ByteBuffer buffer = parse::ByteBuffer::allocate(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return parse::decode_bytes(std::move(buffer));
}

}  // namespace vexmar::test_support
