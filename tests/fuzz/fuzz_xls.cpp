// Any bytes as an .xls file: the compound-file container (header, FAT and DIFAT, mini FAT,
// directory, sector chains) and the BIFF records of the workbook stream and its sheets.
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexmar::fuzz::fuzz_workbook(data, size, "xls");
}
