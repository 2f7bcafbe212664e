// Any bytes as an .xlsb file: the ZIP layer, the package relationships and the binary records
// of the workbook, shared strings, styles and sheet parts.
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexmar::fuzz::fuzz_workbook(data, size, "xlsb");
}
