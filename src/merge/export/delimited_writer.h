// Writing a table as delimited text: rows formatted in parallel batches, written in order.
#pragma once

#include <string>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// Writes the table to settings.output_path (header record when include_header, LF after
// every record). A field is written as nothing for null, as "" for empty text, enclosed in
// quotes with inner quotes doubled when it holds the delimiter, LF, CR or a quote, and as it
// stands otherwise. Answers the path, or "Could not create file: {os text}" /
// "Failed to write: {os text}"; a failure leaves an existing file untouched.
Result<std::string> write_delimited(const Table& table, const ExportSettings& settings, char delimiter);

}  // namespace vexmar::merge
