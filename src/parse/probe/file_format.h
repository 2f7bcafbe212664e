// The file extensions the engine knows, in one table: which ones are accepted as input and
// how each is read, and which workbook reader an extension names.
#pragma once

#include <optional>
#include <string_view>

#include "parse/text/text_decode.h"

namespace vexmar::parse {

// The accepted input formats, one per accepted extension.
enum class InputFormat { Xlsx, Xls, Ods, Csv, Tsv, Txt };

// The input format a lower-cased extension names; nothing when files so named are not
// accepted ("Unsupported file format: ...").
std::optional<InputFormat> input_format_of(std::string_view extension);

// Whether files of the format are read as workbooks; the others are delimited text.
bool is_workbook(InputFormat format);

// The delimiter the format fixes (tab for TSV); nothing when the first line decides.
std::optional<Delimiter> fixed_delimiter(InputFormat format);

// The workbook readers.
enum class WorkbookReader { Xls, Xlsx, Xlsb, Ods };

// The reader an extension names exactly as written (case kept): xls/xla, xlsx/xlsm/xlam,
// xlsb, ods; nothing for any other extension.
std::optional<WorkbookReader> workbook_reader_of(std::string_view extension);

}  // namespace vexmar::parse
