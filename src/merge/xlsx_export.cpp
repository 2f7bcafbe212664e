/*
 * Writes a table as a workbook with one worksheet, storing cells as strings. A first pass checks
 * header and cells against the format's limits, so a table that breaks one fails before an output
 * file is created. The workbook then goes to the pending output's temporary path, header first and
 * rows in ascending order, and is committed once the writer has closed without an error. Both
 * passes skip null or empty values, which therefore leave no cell.
 */
#include "merge/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "merge/merge_errors.h"
#include "merge/output_file.h"
#include "merge/parallel.h"

namespace vexmar::merge {

namespace {

size_t code_points(std::string_view text) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
  // points: the two bytes C3 A9 add 1.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool too_long(std::string_view text) {
  // A text cannot have more code points than bytes, so one whose byte size fits needs no count.
  return text.size() > kXlsxMaxChars && code_points(text) > kXlsxMaxChars;
}

// The limit a written cell breaks, if any: the position is checked before the text.
std::optional<const char*> broken_limit(size_t row, size_t column, std::string_view text) {
  if (row >= kXlsxMaxRows || column >= kXlsxMaxColumns) return errors::xlsx_index_limit();
  if (too_long(text)) return errors::xlsx_length_limit();
  return std::nullopt;
}

// The writer takes NUL-terminated text, and the package format has no NUL character: a
// NUL byte is written as the format's escape for it rather than cutting the text short (the
// writer escapes the other control characters the same way).
const char* writer_text(std::string_view text, std::string& out) {
  out.clear();
  // For the three bytes "a", NUL, "b" the first round appends "a" and the escape, the second
  // appends "b" and ends, giving "a_x0000_b". After a NUL at the very end, `pos` equals the size,
  // where find() and substr() still work and yield nothing.
  for (size_t pos = 0;;) {
    size_t nul = text.find('\0', pos);
    out.append(text.substr(pos, nul == std::string_view::npos ? std::string_view::npos : nul - pos));
    if (nul == std::string_view::npos) break;
    out.append("_x0000_");
    pos = nul + 1;
  }
  // The pointer belongs to `out` and holds only until the next call refills that buffer.
  return out.c_str();
}

// Workbook handle that is always closed (a failed export abandons the file it wrote).
struct WorkbookCloser {
  // The success path closes the workbook itself to see the error, then sets this to null so that
  // it is not closed twice.
  lxw_workbook* workbook;
  ~WorkbookCloser() {
    if (workbook != nullptr) workbook_close(workbook);
  }
};

}  // namespace

Status check_xlsx_limits(const Table& table, bool include_header) {
  if (include_header) {
    for (size_t column_idx = 0; column_idx < table.width(); ++column_idx) {
      const std::string& name = table.column(column_idx).name;
      if (name.empty()) continue;
      if (auto broken = broken_limit(0, column_idx, name)) return fail(errors::header_write_error(*broken));
    }
  }
  size_t offset = include_header ? 1 : 0;
  // Each column's task writes its own slot, so no lock is needed. Reading the slots in column
  // order afterwards keeps the reported error independent of timing: if columns 2 and 5 both break
  // a limit, column 2 is reported, even when column 5 breaks it in an earlier row.
  std::vector<std::optional<const char*>> first_broken(table.width());
  parallel_for(table.width(), [&](size_t column_idx) {
    const ColumnCells& cells = table.column(column_idx).cells;
    for (size_t row = 0; row < table.height(); ++row) {
      CellRef cell = cells[row];
      if (cell.is_null_or_empty()) continue;
      if (auto broken = broken_limit(offset + row, column_idx, cell.text())) {
        first_broken[column_idx] = broken;
        return;
      }
    }
  });
  for (const auto& broken : first_broken) {
    if (broken) return fail(errors::cell_write_error(*broken));
  }
  return ok_status();
}

Result<std::string> write_xlsx(const Table& table, const ExportSettings& settings) {
  auto limits = check_xlsx_limits(table, settings.include_header);
  if (!limits) return limits.failure();
  auto output = PendingOutput::create(settings.output_path);
  if (!output) return fail(errors::failed_to_save_xlsx(output.error()));
  auto closed = output->close_fd();
  if (!closed) return fail(errors::failed_to_save_xlsx(closed.error()));

  // Constant-memory mode streams rows to a temporary file beside the output instead of
  // holding every cell until the save; it needs rows in ascending order, which is how they
  // are written below.
  std::string folder = folder_of(settings.output_path);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(folder.c_str());
  options.use_zip64 = LXW_TRUE;
  // Declared after `output`, so on an early return the workbook is closed before the pending
  // output is destroyed.
  WorkbookCloser closer{workbook_new_opt(output->temp_path().c_str(), &options)};
  if (closer.workbook == nullptr) return fail(errors::failed_to_save_xlsx("could not create the workbook"));
  lxw_worksheet* sheet = workbook_add_worksheet(closer.workbook, nullptr);
  if (sheet == nullptr) return fail(errors::failed_to_save_xlsx("could not add the worksheet"));

  std::string text;
  if (settings.include_header) {
    for (size_t column_idx = 0; column_idx < table.width(); ++column_idx) {
      const std::string& name = table.column(column_idx).name;
      if (name.empty()) continue;
      lxw_error error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column_idx),
                                               writer_text(name, text), nullptr);
      if (error != LXW_NO_ERROR) return fail(errors::header_write_error(lxw_strerror(error)));
    }
  }
  size_t offset = settings.include_header ? 1 : 0;
  constexpr size_t kBlockRows = 4096;
  // The pointers of all columns are in use together while a block's rows are written, so each
  // column needs a scratch buffer of its own.
  std::vector<CellVector> scratch(table.width());
  std::vector<const CellRef*> block(table.width());
  for (size_t begin = 0; begin < table.height(); begin += kBlockRows) {
    size_t end = std::min(table.height(), begin + kBlockRows);
    for (size_t column_idx = 0; column_idx < table.width(); ++column_idx) {
      block[column_idx] = table.column(column_idx).cells.range(begin, end, scratch[column_idx]);
    }
    for (size_t row = begin; row < end; ++row) {
      for (size_t column_idx = 0; column_idx < table.width(); ++column_idx) {
        // Pointers start at the block's first row: with `begin` 4096, row 4100 is at index 4.
        CellRef cell = block[column_idx][row - begin];
        if (cell.is_null_or_empty()) continue;
        lxw_error error = worksheet_write_string(sheet, static_cast<lxw_row_t>(offset + row),
                                                 static_cast<lxw_col_t>(column_idx),
                                                 writer_text(cell.text(), text), nullptr);
        if (error != LXW_NO_ERROR) return fail(errors::cell_write_error(lxw_strerror(error)));
      }
    }
  }
  // Closing is what writes the package, so save errors show up here. The library frees the
  // workbook even when this fails, hence the handle is cleared before the result is tested.
  lxw_error saved = workbook_close(closer.workbook);
  closer.workbook = nullptr;
  if (saved != LXW_NO_ERROR) return fail(errors::failed_to_save_xlsx(lxw_strerror(saved)));
  auto committed = output->commit();
  if (!committed) return fail(errors::failed_to_save_xlsx(committed.error()));
  return settings.output_path;
}

}  // namespace vexmar::merge
