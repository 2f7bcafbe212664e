// Reading an XML document a test holds in memory in parts, handed on in blocks of a chosen
// size as if it inflated so: cuts fall where the test wants them.
#pragma once

#include <string>
#include <string_view>

#include "parse/containers/xml_parts.h"

namespace vexmar::test_support {

inline Result<bool> read_xml_text_in_parts(std::string_view document, const parse::XmlPartsPlan& plan,
                                           size_t threads, size_t block_bytes) {
  auto produce = [&](const parse::XmlBlockPush& push) {
    for (size_t at = 0; at < document.size(); at += block_bytes) {
      if (!push(std::string(document.substr(at, block_bytes)))) return false;
    }
    return true;
  };
  return parse::read_xml_blocks_in_parts(produce, plan, threads);
}

}  // namespace vexmar::test_support
