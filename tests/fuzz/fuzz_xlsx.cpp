// Any bytes as an .xlsx file: the ZIP layer, the package relationships, the shared strings,
// styles and sheet XML.
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexmar::fuzz::fuzz_workbook(data, size, "xlsx");
}
