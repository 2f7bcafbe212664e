// Any bytes as an .ods file: the ZIP layer, the manifest and content.xml with its repeats.
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexmar::fuzz::fuzz_workbook(data, size, "ods");
}
