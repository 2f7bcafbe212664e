// Whether a cell's number format shows a date or a time: numbers in such cells are read as
// date-time serials. Shared by the XLSX, XLS and XLSB readers.
#pragma once

#include <string_view>

namespace vexmar::parse {

// The built-in format ids that are dates or times (14-22, 27-36, 45-47, 50-58, 71-81).
bool is_date_format_id(int id);

// A custom format code with a date or time token (y, m, d, h, s, or the elapsed-time forms
// [h], [m], [s]) outside quoted text, other [brackets] and backslash escapes. "General" and
// number formats are not dates.
bool is_date_format_code(std::string_view code);

}  // namespace vexmar::parse
