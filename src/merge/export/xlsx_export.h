// Writing a table as an XLSX workbook: one worksheet "Sheet1" of text cells.
#pragma once

#include <string>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/export/byte_sink.h"
#include "merge/table/table.h"

namespace vexmar::merge {

constexpr size_t kXlsxMaxRows = 1048576;
constexpr size_t kXlsxMaxColumns = 16384;
constexpr size_t kXlsxMaxChars = 32767;

// The first cell the format cannot hold, in the order the cells are written (header row,
// then column after column), as "Header write error: " or "Cell write error: " followed by
// "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)." or "String exceeds
// Excel's limit of 32,767 characters." (characters counted as the cell holds them, before any
// escaping); ok when every cell fits. Null and empty cells are not written and so not checked.
Status check_xlsx_limits(const Table& table, bool include_header);

// Writes the workbook's bytes to `sink`, strictly in order, for a table that check_xlsx_limits
// accepts. Texts: "Header write error: " or "Cell write error: " followed by "String is not
// valid UTF-8."; "Failed to save XLSX: " followed by the sink's failure.
Status write_xlsx_workbook(const Table& table, bool include_header, const ByteSink& sink);

// Writes the workbook to settings.output_path through a temporary file. Texts: those of
// check_xlsx_limits and write_xlsx_workbook, and "Failed to save XLSX: " followed by the
// system's text when the file cannot be created, written or moved into place.
Result<std::string> write_xlsx(const Table& table, const ExportSettings& settings);

}  // namespace vexmar::merge
