// Writing a table as delimited text: rows formatted in parallel batches, written in order.
#pragma once

#include <string>

#include "base/result.h"
#include "merge/merge_options.h"
#include "merge/table.h"

namespace vexmar::merge {

// Appends one field: null as nothing, empty text as "", text holding the delimiter, LF, CR
// or a quote enclosed in quotes with inner quotes doubled, any other text as it stands.
void append_delimited_field(std::string& out, CellRef cell, char delimiter);

// Writes the table to settings.output_path (header record when include_header, LF after
// every record). Answers the path, or "Could not create file: {os text}" /
// "Failed to write: {os text}"; a failure leaves an existing file untouched.
Result<std::string> write_delimited(const Table& table, const ExportSettings& settings, char delimiter);

}  // namespace vexmar::merge
