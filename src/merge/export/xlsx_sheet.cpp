#include "merge/export/xlsx_sheet.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/concurrency.h"
#include "merge/export/xlsx_cell_text.h"
#include "merge/export/xlsx_export.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

namespace {

constexpr std::string_view kSheetTail = "</sheetData></worksheet>";

// About this many bytes of worksheet XML per range: enough to keep each compressor busy (each
// range starts with an empty window, which costs 0.3 % of the size at this length), small
// enough that the ranges waiting for their turn hold little memory.
constexpr uint64_t kRangeBytes = uint64_t{1} << 20;
// The most one cell's markup and one row's markup take beside the text itself, and the most
// an escape makes of one byte of text ("_x0001_" for one control byte): a bound of the sheet's
// size without reading its texts.
constexpr uint64_t kMaxCellMarkup = 80;
constexpr uint64_t kMaxRowMarkup = 32;
constexpr uint64_t kMaxEscapeGrowth = 7;
// What a cell's and a row's markup usually take, to cut the sheet into ranges of about equal
// size.
constexpr uint64_t kUsualCellMarkup = 45;
constexpr uint64_t kUsualRowMarkup = 16;

// "A", "B", ..., "Z", "AA", ... for columns 0, 1, ...
std::string column_letters(size_t column) {
  std::string letters;
  for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

// Worksheet XML being made: appended to a range's text, compressed a piece at a time after
// whole cells.
class MadeXml {
 public:
  explicit MadeXml(DeflateRange& range) : range_(range), xml_(range.text()) {}
  void operator+=(std::string_view bytes) { xml_ += bytes; }
  bool append_text(std::string_view text) { return append_cell_xml_text(xml_, text); }
  size_t size() const { return xml_.size(); }
  void resize(size_t size) { xml_.resize(size); }
  void cell_done() { range_.flush_if_full(); }

 private:
  DeflateRange& range_;
  std::string& xml_;
};

// Worksheet XML only counted: the plan measures the sheet with the loop that makes it.
class CountedXml {
 public:
  void operator+=(std::string_view bytes) { size_ += bytes.size(); }
  bool append_text(std::string_view text) {
    size_ += cell_xml_text_size(text);
    return true;
  }
  uint64_t size() const { return size_; }
  void resize(uint64_t size) { size_ = size; }
  void cell_done() {}

 private:
  uint64_t size_ = 0;
};

// One worksheet row, the header row or a data row alike: `cell_text(column)` gives the text
// of each column's cell, empty where none is written. A row that gets no cell is taken back,
// before anything of it can have been compressed. False when a text is no UTF-8.
template <class Xml, class CellText>
bool put_row(Xml& xml, const SheetPlan& plan, std::string_view row_number, const CellText& cell_text) {
  auto row_start = xml.size();
  xml += "<row r=\"";
  xml += row_number;
  xml += "\">";
  bool any = false;
  for (size_t column = 0; column < plan.columns; ++column) {
    std::string_view text = cell_text(column);
    if (text.empty()) continue;
    xml += "<c r=\"";
    xml += plan.letters[column];
    xml += row_number;
    xml += has_edge_space(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                : "\" t=\"inlineStr\"><is><t>";
    if (!xml.append_text(text)) return false;
    xml += "</t></is></c>";
    any = true;
    xml.cell_done();
  }
  if (any) {
    xml += "</row>";
  } else {
    xml.resize(row_start);
  }
  return true;
}

// The worksheet rows of one range, without the sheet's head and tail.
template <class Xml>
Status put_range_rows(const SheetPlan& plan, size_t range, Xml& xml) {
  size_t row = range * plan.rows_per_range;
  size_t end = std::min(plan.sheet_rows, row + plan.rows_per_range);
  char number[24];
  auto row_number = [&](size_t sheet_row) {
    auto [stop, error] = std::to_chars(number, number + sizeof number, sheet_row + 1);
    return std::string_view(number, static_cast<size_t>(stop - number));
  };
  const Table& table = *plan.table;
  if (plan.include_header && row == 0) {
    auto name = [&](size_t column) { return std::string_view(table.column(column).name); };
    if (!put_row(xml, plan, row_number(0), name)) {
      return fail(errors::header_write_error(errors::xlsx_invalid_text()));
    }
    ++row;
  }
  if (row >= end) return ok_status();
  size_t data_begin = row - plan.offset;
  size_t data_end = end - plan.offset;
  std::vector<CellVector> scratch(plan.columns);
  std::vector<const CellRef*> block(plan.columns);
  for (size_t column = 0; column < plan.columns; ++column) {
    block[column] = table.column(column).cells.range(data_begin, data_end, scratch[column]);
  }
  for (size_t data_row = data_begin; data_row < data_end; ++data_row) {
    auto text = [&](size_t column) {
      CellRef cell = block[column][data_row - data_begin];
      return cell.is_null_or_empty() ? std::string_view() : cell.text();
    };
    if (!put_row(xml, plan, row_number(plan.offset + data_row), text)) {
      return fail(errors::cell_write_error(errors::xlsx_invalid_text()));
    }
  }
  return ok_status();
}

struct ColumnExtent {
  uint64_t text_bytes = 0;
  uint64_t cells = 0;
  size_t first_row = SIZE_MAX;
  size_t last_row = 0;
};

void add_cell(ColumnExtent& extent, size_t sheet_row, std::string_view text) {
  extent.text_bytes += text.size();
  ++extent.cells;
  extent.first_row = std::min(extent.first_row, sheet_row);
  extent.last_row = std::max(extent.last_row, sheet_row);
}

// The sheet's head: its dimension is the smallest rectangle that holds every written cell.
std::string sheet_head(const SheetPlan& plan, const std::vector<ColumnExtent>& extents) {
  size_t first_row = SIZE_MAX, last_row = 0, first_column = SIZE_MAX, last_column = 0;
  for (size_t column = 0; column < extents.size(); ++column) {
    const ColumnExtent& extent = extents[column];
    if (extent.cells == 0) continue;
    first_row = std::min(first_row, extent.first_row);
    last_row = std::max(last_row, extent.last_row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
  }
  std::string head(kXmlDeclaration);
  head +=
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"";
  if (first_column == SIZE_MAX) {
    head += "A1";
  } else {
    head += plan.letters[first_column] + std::to_string(first_row + 1);
    if (first_row != last_row || first_column != last_column) {
      head += ':' + plan.letters[last_column] + std::to_string(last_row + 1);
    }
  }
  head += "\"/><sheetData>";
  return head;
}

}  // namespace

SheetPlan plan_sheet(const Table& table, bool include_header, uint64_t measure_from) {
  SheetPlan plan;
  plan.table = &table;
  plan.include_header = include_header;
  plan.offset = include_header ? 1 : 0;
  plan.sheet_rows = plan.offset + std::min(table.height(), kXlsxMaxRows - plan.offset);
  plan.columns = std::min(table.width(), kXlsxMaxColumns);
  plan.letters.reserve(plan.columns);
  for (size_t column = 0; column < plan.columns; ++column) plan.letters.push_back(column_letters(column));

  // Where the cells lie and about how many bytes they take, column by column.
  std::vector<ColumnExtent> extents(plan.columns);
  parallel_for(plan.columns, [&](size_t column) {
    ColumnExtent& extent = extents[column];
    if (include_header && !table.column(column).name.empty()) add_cell(extent, 0, table.column(column).name);
    constexpr size_t kBlock = size_t{1} << 16;
    CellVector scratch;
    size_t data_rows = plan.sheet_rows - plan.offset;
    for (size_t begin = 0; begin < data_rows; begin += kBlock) {
      size_t end = std::min(data_rows, begin + kBlock);
      const CellRef* cells = table.column(column).cells.range(begin, end, scratch);
      for (size_t row = begin; row < end; ++row) {
        CellRef cell = cells[row - begin];
        if (!cell.is_null_or_empty()) add_cell(extent, plan.offset + row, cell.text());
      }
    }
  });
  uint64_t text_bytes = 0, cells = 0;
  for (const ColumnExtent& extent : extents) {
    text_bytes += extent.text_bytes;
    cells += extent.cells;
  }
  plan.head = sheet_head(plan, extents);

  uint64_t expected_bytes = text_bytes + cells * kUsualCellMarkup + plan.sheet_rows * kUsualRowMarkup;
  uint64_t ranges = std::clamp<uint64_t>((expected_bytes + kRangeBytes - 1) / kRangeBytes, 1,
                                         std::max<size_t>(plan.sheet_rows, 1));
  plan.rows_per_range = std::max<size_t>(1, (plan.sheet_rows + ranges - 1) / ranges);
  plan.range_count = std::max<size_t>(1, (plan.sheet_rows + plan.rows_per_range - 1) / plan.rows_per_range);

  plan.max_xml_size = plan.head.size() + kSheetTail.size() + plan.sheet_rows * kMaxRowMarkup +
                      cells * kMaxCellMarkup + text_bytes * kMaxEscapeGrowth;
  if (plan.max_xml_size < measure_from) return plan;

  // The exact size, measured range by range with the loop that writes them. Counting refuses
  // nothing: a text that is no UTF-8 is refused when its range is written.
  std::vector<uint64_t> range_bytes(plan.range_count);
  parallel_for(plan.range_count, [&](size_t range) {
    CountedXml counted;
    (void)put_range_rows(plan, range, counted);
    range_bytes[range] = counted.size();
  });
  plan.max_xml_size = plan.head.size() + kSheetTail.size();
  for (uint64_t bytes : range_bytes) plan.max_xml_size += bytes;
  plan.exact_size = true;
  return plan;
}

Status write_sheet_range(const SheetPlan& plan, size_t range, DeflateRange& out) {
  if (range == 0) out.text() += plan.head;
  MadeXml xml(out);
  Status made = put_range_rows(plan, range, xml);
  if (!made) return made;
  if (range + 1 == plan.range_count) out.text() += kSheetTail;
  return ok_status();
}

}  // namespace vexmar::merge
