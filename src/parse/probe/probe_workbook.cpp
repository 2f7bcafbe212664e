// The workbook branch of the file probe: the sheet names and the first sheet's first rows.
#include "parse/parse_errors.h"
#include "parse/probe/file_path.h"
#include "parse/probe/probe.h"
#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {

namespace {
constexpr size_t kPreviewRows = 5;
}  // namespace

Result<FileMeta> probe_workbook(const std::string& path, const std::string& format) {
  FileMeta meta;
  meta.path = path;
  meta.filename = file_name(path);
  meta.format = format;

  Result<std::unique_ptr<Workbook>> workbook = open_workbook(path);
  if (!workbook) return fail(errors::could_not_open_file(workbook.error()));
  meta.sheets = (*workbook)->sheet_names();
  if (meta.sheets.empty()) return fail(errors::file_contains_no_sheets());

  const std::string& first_sheet = meta.sheets.front();
  Result<CellRange> range = (*workbook)->read_sheet(first_sheet);
  if (!range) return fail(errors::could_not_read_sheet(first_sheet, range.error()));
  workbook->reset();
  if (range->height == 0) return meta;

  // Only the first row and the preview become text; the rest is only counted.
  std::vector<TextRow> rows = range_to_rows(*range, 0, 1 + kPreviewRows);
  meta.columns = std::move(rows.front());
  meta.row_count = range->height - 1;
  for (size_t row_idx = 1; row_idx < rows.size(); ++row_idx)
    meta.preview_rows.push_back(std::move(rows[row_idx]));
  return meta;
}

}  // namespace vexmar::parse
