// The file probe behind `parse_file`: sheets, first row, row count and five preview rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "parse/text/text_decode.h"
#include "parse/text/text_row.h"

namespace vexmar::parse {

struct FileMeta {
  std::string path;
  std::string filename;
  std::string format;
  std::vector<std::string> sheets;
  uint64_t row_count = 0;
  TextRow columns;
  std::vector<TextRow> preview_rows;
};

// Picks the branch by the lower-cased extension; "Unsupported file format: .{ext}" otherwise.
Result<FileMeta> probe_file(const std::string& path);

// Delimited text: "Sheet1", first record as columns, records after it counted.
Result<FileMeta> parse_delimited_file(const std::string& path, Delimiter delimiter,
                                      const std::string& format);

// Workbook: "Could not open file: {cause}", "File contains no sheets.",
// "Could not read sheet '{name}': {cause}".
Result<FileMeta> probe_workbook(const std::string& path, const std::string& format);

}  // namespace vexmar::parse
