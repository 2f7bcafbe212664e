#include "merge/load/workbook_table.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/concurrency.h"
#include "merge/table/blank_text.h"
#include "merge/table/text_buffer.h"

namespace vexmar::merge {

namespace {

// Fewer nulls in a row than this are stored as null cells; more become a run of their own,
// which costs a part of the column instead of eight bytes each.
constexpr size_t kMinNullRun = 32;
// Values one parallel stretch of rows should hold at least.
constexpr size_t kMinStretchValues = size_t{1} << 16;

// One column's cells of one stretch, as parts: cells, or runs of nulls.
struct ColumnStretch {
  CellVector cells;
  std::vector<std::pair<std::shared_ptr<const CellVector>, size_t>> parts;  // cells or a null count
  size_t filled = 0;  // rows of the stretch accounted for

  void close_cells() {
    if (cells.empty()) return;
    parts.emplace_back(std::make_shared<const CellVector>(std::move(cells)), 0);
    cells = CellVector();
  }
  void nulls_up_to(size_t row) {
    size_t gap = row - filled;
    if (gap >= kMinNullRun) {
      close_cells();
      parts.emplace_back(nullptr, gap);
    } else {
      cells.insert(cells.end(), gap, CellRef::null());
    }
    filled = row;
  }
  void place(size_t row, CellRef cell) {
    nulls_up_to(row);
    cells.push_back(cell);
    filled = row + 1;
  }
};

struct Stretch {
  std::vector<ColumnStretch> columns;
  size_t rows = 0;
  std::shared_ptr<TextBuffer> buffer = std::make_shared<TextBuffer>();
};

// The table cell of a range cell: null for an empty text, a view of the range's text where a
// view can hold it, the written-out text of anything else.
CellRef table_cell(const parse::CellValue& value, TextBuffer& buffer, std::string& scratch) {
  switch (value.kind()) {
    case parse::CellValue::Kind::Empty:
      return CellRef::null();
    case parse::CellValue::Kind::Text:
    case parse::CellValue::Kind::IsoDateTime:
    case parse::CellValue::Kind::IsoDuration: {
      std::string_view text = value.as_text();
      return text.empty() ? CellRef::null() : buffer.view_or_store(text);
    }
    default:
      scratch.clear();
      parse::append_cell_text(value, scratch);
      return buffer.store(scratch);
  }
}

Stretch turn_stretch(const parse::CellRange& range, size_t begin, size_t end, bool skip_empty_rows) {
  Stretch stretch;
  stretch.columns.resize(range.width);
  std::string scratch;
  std::vector<std::pair<uint16_t, CellRef>> row_cells;
  for (size_t row_idx = begin; row_idx < end; ++row_idx) {
    row_cells.clear();
    bool blank = true;
    for (size_t at = range.row_starts[row_idx]; at < range.row_starts[row_idx + 1]; ++at) {
      CellRef cell = table_cell(range.values[at], *stretch.buffer, scratch);
      if (cell.is_null()) continue;
      row_cells.emplace_back(range.columns[at], cell);
      if (blank && skip_empty_rows) blank = is_blank_text(cell.text());
    }
    if (skip_empty_rows && blank) continue;
    for (auto [column, cell] : row_cells) stretch.columns[column].place(stretch.rows, cell);
    ++stretch.rows;
  }
  for (ColumnStretch& column : stretch.columns) {
    column.nulls_up_to(stretch.rows);
    column.close_cells();
  }
  return stretch;
}

// Row boundaries splitting rows [begin, end) into about `count` stretches of equal values.
std::vector<size_t> stretch_bounds(const parse::CellRange& range, size_t begin, size_t end, size_t count) {
  std::vector<size_t> bounds{begin};
  uint64_t first = range.row_starts[begin];
  uint64_t values = range.row_starts[end] - first;
  for (size_t i = 1; i < count; ++i) {
    uint64_t target = first + values * i / count;
    auto row = std::upper_bound(range.row_starts.begin() + static_cast<long>(bounds.back()),
                                range.row_starts.begin() + static_cast<long>(end), target);
    size_t at = static_cast<size_t>(row - range.row_starts.begin()) - 1;
    if (at > bounds.back()) bounds.push_back(at);
  }
  bounds.push_back(end);
  return bounds;
}

}  // namespace

RangeColumns columns_from_range(const parse::CellRange& range, uint64_t header_row, bool skip_empty_rows,
                                size_t threads) {
  RangeColumns result;
  result.owners.push_back(range.text_owner);
  std::vector<parse::TextRow> header = parse::range_to_rows(range, header_row, header_row + 1);

  size_t begin = static_cast<size_t>(header_row) + 1;
  size_t end = range.height;
  size_t values = range.row_starts[end] - range.row_starts[begin];
  size_t wanted = std::clamp<size_t>(values / kMinStretchValues, 1, std::max<size_t>(1, threads) * 2);
  std::vector<size_t> bounds = stretch_bounds(range, begin, end, wanted);
  std::vector<Stretch> stretches(bounds.size() - 1);
  parallel_for(
      stretches.size(),
      [&](size_t index) {
        stretches[index] = turn_stretch(range, bounds[index], bounds[index + 1], skip_empty_rows);
      },
      threads);

  result.columns.resize(range.width);
  for (size_t column_idx = 0; column_idx < range.width; ++column_idx) {
    Column& column = result.columns[column_idx];
    column.name = std::move(header.front()[column_idx]);
    for (Stretch& stretch : stretches) {
      for (auto& [cells, nulls] : stretch.columns[column_idx].parts)
        column.cells.append_part(std::move(cells), nulls);
    }
  }
  for (Stretch& stretch : stretches) {
    result.height += stretch.rows;
    result.owners.push_back(std::move(stretch.buffer));
  }
  return result;
}

}  // namespace vexmar::merge
