// Every record of a delimited text at once, through the reader the program uses record by
// record: the reference the faster scans are checked against.
#pragma once

#include <string_view>
#include <vector>

#include "parse/text/delimited_reader.h"
#include "parse/text/text_row.h"

namespace vexmar::test_support {

inline std::vector<parse::TextRow> read_all_records(std::string_view text, char delimiter) {
  std::vector<parse::TextRow> rows;
  parse::DelimitedReader reader(text, delimiter);
  std::vector<std::string_view> fields;
  while (reader.next_record(fields)) rows.emplace_back(fields.begin(), fields.end());
  return rows;
}

}  // namespace vexmar::test_support
