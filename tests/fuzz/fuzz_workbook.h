// The body every workbook harness shares: the input becomes a file with the given name
// ending (the readers open by path), is opened through the reader choice for that name, and
// every sheet is read and turned into text.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::fuzz {

inline int fuzz_workbook(const uint8_t* data, size_t size, const char* extension) {
  const std::string path = "/tmp/vexmar-fuzz-" + std::to_string(getpid()) + "." + extension;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  auto workbook = parse::open_workbook(path);
  // The readers keep what they need open; removing the file at once leaves nothing behind
  // when the fuzzer's worker processes are killed.
  unlink(path.c_str());
  if (workbook) {
    for (const std::string& name : (*workbook)->sheet_names()) {
      auto range = (*workbook)->read_sheet(name);
      if (range) (void)parse::range_to_rows(*range);
    }
  }
  return 0;
}

}  // namespace vexmar::fuzz
