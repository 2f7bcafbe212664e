#include "merge/export/xlsx_export.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "base/atomic_output.h"
#include "base/unicode.h"
#include "merge/export/parallel_deflate.h"
#include "merge/export/xlsx_cell_text.h"
#include "merge/export/zip_writer.h"
#include "merge/merge_errors.h"
#include "merge/parallel.h"

namespace vexmar::merge {

namespace {

bool too_long(std::string_view text) {
  return text.size() > kXlsxMaxChars && count_scalars(text) > kXlsxMaxChars;
}

// The limit a written cell breaks, if any: the position is checked before the text.
std::optional<const char*> broken_limit(size_t row, size_t column, std::string_view text) {
  if (row >= kXlsxMaxRows || column >= kXlsxMaxColumns) return errors::xlsx_index_limit();
  if (too_long(text)) return errors::xlsx_length_limit();
  return std::nullopt;
}

// The package around the worksheet: the least that Excel, LibreOffice and the usual libraries
// open without complaint (a style sheet with the one default format included).
constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";
constexpr std::string_view kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";
constexpr std::string_view kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";
constexpr std::string_view kWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";
constexpr std::string_view kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";
constexpr std::string_view kSheetTail = "</sheetData></worksheet>";

// zlib's level for the worksheet, chosen by measurement on the benchmark merge (1M rows x 16
// columns, 562 MB of XML): against level 6, level 1 makes files 1.24 times the size for 43 %
// of the command's CPU time, level 3 1.11 times for 56 %, level 5 the same size for 79 %.
constexpr int kDeflateLevel = 3;
// About this many bytes of worksheet XML per range: enough to keep each compressor busy (each
// range starts with an empty window, which costs 0.3 % of the size at this length), small
// enough that the ranges waiting for their turn hold little memory.
constexpr uint64_t kRangeBytes = uint64_t{1} << 20;
// The most one cell's markup and one row's markup take beside the text itself.
constexpr uint64_t kMaxCellMarkup = 80;
constexpr uint64_t kMaxRowMarkup = 32;
// The most an escape makes of one byte of text ("_x0001_" for one control byte).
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

// The cells a worksheet will hold, found before any of it is written: where they lie (for the
// sheet's dimension), how many bytes they take, and so the ranges the sheet is made in.
struct SheetPlan {
  const Table* table = nullptr;
  bool include_header = false;
  size_t offset = 0;      // worksheet row of the first data row
  size_t sheet_rows = 0;  // worksheet rows that can hold cells: rows past the limit hold none
  size_t columns = 0;     // table columns that can hold cells
  std::vector<std::string> letters;
  uint64_t text_bytes = 0;
  uint64_t cells = 0;
  size_t first_row = SIZE_MAX, last_row = 0, first_column = SIZE_MAX, last_column = 0;
  size_t rows_per_range = 1;
  size_t range_count = 1;

  std::string head() const;
  uint64_t max_xml_size() const {
    return head().size() + kSheetTail.size() + sheet_rows * kMaxRowMarkup + cells * kMaxCellMarkup +
           text_bytes * kMaxEscapeGrowth;
  }
};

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

SheetPlan plan_sheet(const Table& table, bool include_header) {
  SheetPlan plan;
  plan.table = &table;
  plan.include_header = include_header;
  plan.offset = include_header ? 1 : 0;
  plan.sheet_rows = plan.offset + std::min(table.height(), kXlsxMaxRows - plan.offset);
  plan.columns = std::min(table.width(), kXlsxMaxColumns);
  plan.letters.reserve(plan.columns);
  for (size_t column = 0; column < plan.columns; ++column) plan.letters.push_back(column_letters(column));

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
  for (size_t column = 0; column < plan.columns; ++column) {
    const ColumnExtent& extent = extents[column];
    if (extent.cells == 0) continue;
    plan.text_bytes += extent.text_bytes;
    plan.cells += extent.cells;
    plan.first_row = std::min(plan.first_row, extent.first_row);
    plan.last_row = std::max(plan.last_row, extent.last_row);
    plan.first_column = std::min(plan.first_column, column);
    plan.last_column = std::max(plan.last_column, column);
  }

  uint64_t expected_bytes =
      plan.text_bytes + plan.cells * kUsualCellMarkup + plan.sheet_rows * kUsualRowMarkup;
  uint64_t ranges = std::clamp<uint64_t>((expected_bytes + kRangeBytes - 1) / kRangeBytes, 1,
                                         std::max<size_t>(plan.sheet_rows, 1));
  plan.rows_per_range = std::max<size_t>(1, (plan.sheet_rows + ranges - 1) / ranges);
  plan.range_count = std::max<size_t>(1, (plan.sheet_rows + plan.rows_per_range - 1) / plan.rows_per_range);
  return plan;
}

std::string SheetPlan::head() const {
  std::string head(kXmlDeclaration);
  head += "<worksheet xmlns=\"";
  head += kMainNamespace;
  head +=
      "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"";
  if (cells == 0) {
    head += "A1";
  } else {
    head += letters[first_column] + std::to_string(first_row + 1);
    if (first_row != last_row || first_column != last_column) {
      head += ':' + letters[last_column] + std::to_string(last_row + 1);
    }
  }
  head += "\"/><sheetData>";
  return head;
}

// Appends one text cell; false when the text is no UTF-8.
bool append_cell(std::string& xml, std::string_view letters, std::string_view row_number,
                 std::string_view text) {
  xml += "<c r=\"";
  xml += letters;
  xml += row_number;
  xml += has_edge_space(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                              : "\" t=\"inlineStr\"><is><t>";
  if (!append_cell_xml_text(xml, text)) return false;
  xml += "</t></is></c>";
  return true;
}

// The worksheet rows of one range as XML, with the sheet's head before the first range and its
// tail after the last. The text is compressed a piece at a time, after whole cells: a row that
// gets no cell is taken back before anything of it can have gone.
Status write_sheet_range(const SheetPlan& plan, size_t range, DeflateRange& out) {
  std::string& xml = out.text();
  size_t row = range * plan.rows_per_range;
  size_t end = std::min(plan.sheet_rows, row + plan.rows_per_range);
  if (range == 0) xml += plan.head();

  char number[24];
  auto row_number = [&](size_t sheet_row) {
    auto [stop, error] = std::to_chars(number, number + sizeof number, sheet_row + 1);
    return std::string_view(number, static_cast<size_t>(stop - number));
  };
  auto open_row = [&](std::string_view digits) {
    xml += "<row r=\"";
    xml += digits;
    xml += "\">";
  };
  const Table& table = *plan.table;
  if (plan.include_header && row == 0) {
    size_t row_start = xml.size();
    std::string_view digits = row_number(0);
    open_row(digits);
    bool any = false;
    for (size_t column = 0; column < plan.columns; ++column) {
      const std::string& name = table.column(column).name;
      if (name.empty()) continue;
      if (!append_cell(xml, plan.letters[column], digits, name)) {
        return fail(errors::header_write_error(errors::xlsx_invalid_text()));
      }
      any = true;
      out.flush_if_full();
    }
    if (any) {
      xml += "</row>";
    } else {
      xml.resize(row_start);
    }
    ++row;
  }

  if (row < end) {
    size_t data_begin = row - plan.offset;
    size_t data_end = end - plan.offset;
    std::vector<CellVector> scratch(plan.columns);
    std::vector<const CellRef*> block(plan.columns);
    for (size_t column = 0; column < plan.columns; ++column) {
      block[column] = table.column(column).cells.range(data_begin, data_end, scratch[column]);
    }
    for (size_t data_row = data_begin; data_row < data_end; ++data_row) {
      size_t row_start = xml.size();
      std::string_view digits = row_number(plan.offset + data_row);
      open_row(digits);
      bool any = false;
      for (size_t column = 0; column < plan.columns; ++column) {
        CellRef cell = block[column][data_row - data_begin];
        if (cell.is_null_or_empty()) continue;
        if (!append_cell(xml, plan.letters[column], digits, cell.text())) {
          return fail(errors::cell_write_error(errors::xlsx_invalid_text()));
        }
        any = true;
        out.flush_if_full();
      }
      if (any) {
        xml += "</row>";
      } else {
        xml.resize(row_start);  // a row without cells is not written
      }
    }
  }
  if (range + 1 == plan.range_count) xml += kSheetTail;
  return ok_status();
}

// A failure of the ZIP writer or below it, as the export words it.
Status saved(const Status& status) {
  return status ? status : fail(errors::failed_to_save_xlsx(status.error()));
}

std::string xml_part(std::string_view body) { return std::string(kXmlDeclaration) + std::string(body); }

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

Status write_xlsx_workbook(const Table& table, bool include_header, const ByteSink& sink) {
  SheetPlan plan = plan_sheet(table, include_header);
  ZipWriter zip(sink);
  const std::pair<std::string_view, std::string_view> parts[] = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kPackageRelationships},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
      {"xl/styles.xml", kStyles},
  };
  for (const auto& [name, body] : parts) {
    Status added = saved(zip.add_stored(name, xml_part(body)));
    if (!added) return added;
  }
  Status begun = saved(zip.begin_deflated("xl/worksheets/sheet1.xml", plan.max_xml_size()));
  if (!begun) return begun;
  auto sheet = deflate_ranges(
      plan.range_count, kDeflateLevel,
      [&plan](size_t range, DeflateRange& out) { return write_sheet_range(plan, range, out); },
      [&zip](std::string_view bytes) { return saved(zip.add_deflated(bytes)); });
  if (!sheet) return sheet.failure();
  Status ended = saved(zip.end_deflated(sheet->crc, sheet->size));
  if (!ended) return ended;
  return saved(zip.finish());
}

Result<std::string> write_xlsx(const Table& table, const ExportSettings& settings) {
  auto limits = check_xlsx_limits(table, settings.include_header);
  if (!limits) return limits.failure();
  auto output = AtomicOutput::create(settings.output_path);
  if (!output) return fail(errors::failed_to_save_xlsx(output.error()));
  Status written = write_xlsx_workbook(table, settings.include_header, [&output](std::string_view bytes) {
    return output->write_all(bytes.data(), bytes.size());
  });
  if (!written) return written.failure();
  auto committed = output->commit();
  if (!committed) return fail(errors::failed_to_save_xlsx(committed.error()));
  return settings.output_path;
}

}  // namespace vexmar::merge
