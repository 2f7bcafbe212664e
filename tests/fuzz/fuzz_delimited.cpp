// Any bytes as a delimited-text file: decoded by its mark, then read as records with each
// of the three delimiters. The fast paths must agree with the plain ones: the vector UTF-8
// check with the exact scan, the block record counter with the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parse/text/delimited_reader.h"
#include "parse/text/text_decode.h"
#include "parse/text/utf8_validate.h"
#include "parse/text/utf8_validate_avx2.h"
#include "support/decode_text.h"

namespace {

using namespace vexmar;
using namespace vexmar::parse;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  bool valid = is_valid_utf8(bytes);
  if (avx2_available() && utf8_valid_avx2(bytes) != valid) std::abort();

  Result<DecodedText> text = test_support::decode_text(bytes);
  if (!text) return 0;
  std::string_view view = text->view();
  for (char delimiter : {',', ';', '\t'}) {
    DelimitedReader reader(view, delimiter);
    std::vector<std::string_view> fields;
    size_t records = 0;
    size_t last_position = 0;
    while (reader.next_record(fields)) {
      ++records;
      if (fields.empty() || reader.position() <= last_position || reader.position() > view.size())
        std::abort();
      last_position = reader.position();
    }
    if (count_records(view, delimiter) != records) std::abort();
    if (count_records_without_avx2(view, delimiter) != records) std::abort();
  }
  detect_delimiter_in_text(view);
  return 0;
}
