/*
 * Turns a table into an XLSX file: a ZIP package of five small fixed XML parts and one generated
 * worksheet. write_xlsx first refuses a table with a cell the format cannot hold, then streams the
 * package into an atomic output and commits it last. In between, write_xlsx_workbook plans the
 * sheet, stores the fixed parts and passes compressed row ranges to the ZIP writer as they come.
 * The limits have to be checked first, because the sheet plan cuts off rows and columns past them
 * without reporting an error.
 */
#include "merge/export/xlsx_export.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/atomic_output.h"
#include "base/concurrency.h"
#include "base/unicode.h"
#include "merge/export/parallel_deflate.h"
#include "merge/export/xlsx_sheet.h"
#include "merge/export/zip_writer.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

namespace {

// A UTF-8 text never has more characters than bytes, so the cheap size test settles texts of up to
// 32,767 bytes and only longer ones are counted. For example, 20,000 two-byte characters take
// 40,000 bytes, are counted, and fit.
bool too_long(std::string_view text) {
  return text.size() > kXlsxMaxChars && count_scalars(text) > kXlsxMaxChars;
}

// The limit a written cell breaks, if any: the position is checked before the text.
std::optional<const char*> broken_limit(size_t row, size_t column, std::string_view text) {
  // Both indexes start at 0, so row 1,048,575 is the last one accepted. With a header, data row
  // 1,048,575 lands on sheet row 1,048,576 and is refused.
  if (row >= kXlsxMaxRows || column >= kXlsxMaxColumns) return errors::xlsx_index_limit();
  if (too_long(text)) return errors::xlsx_length_limit();
  return std::nullopt;
}

// The package around the worksheet: the least that Excel, LibreOffice and the usual libraries
// open without complaint (a style sheet with the one default format included).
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
// The sheet's r:id must match an Id in kWorkbookRelationships, which leads to the worksheet part.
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
// Cells are written without a style index and so take entry 0 of cellXfs. The count attributes
// have to follow any entry added here.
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

// zlib's level for the worksheet, chosen by measurement on the benchmark merge (1M rows x 16
// columns, 562 MB of XML): against level 6, level 1 makes files 1.24 times the size for 43 %
// of the command's CPU time, level 3 1.11 times for 56 %, level 5 the same size for 79 %.
constexpr int kDeflateLevel = 3;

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
      // An unnamed column gets no header cell, so it breaks no limit here even past the last
      // allowed column.
      if (name.empty()) continue;
      if (auto broken = broken_limit(0, column_idx, name)) return fail(errors::header_write_error(*broken));
    }
  }
  size_t offset = include_header ? 1 : 0;
  // One slot per column: the parallel tasks share no element, and reading the slots in column
  // order afterwards reports the leftmost broken column, whichever task finished first.
  std::vector<std::optional<const char*>> first_broken(table.width());
  parallel_for(table.width(), [&](size_t column_idx) {
    const ColumnCells& cells = table.column(column_idx).cells;
    for (size_t row = 0; row < table.height(); ++row) {
      CellRef cell = cells[row];
      if (cell.is_null_or_empty()) continue;
      if (auto broken = broken_limit(offset + row, column_idx, cell.text())) {
        first_broken[column_idx] = broken;
        // Leaves only this column's task; the other columns are still checked.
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
  // The plan keeps a pointer to the table and is read by the range callback below, so both must
  // stay alive until deflate_ranges returns.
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
  // The local header goes out before the worksheet's size is known, so the plan's upper bound
  // decides here whether the entry takes the ZIP64 form.
  Status begun = saved(zip.begin_deflated("xl/worksheets/sheet1.xml", plan.max_xml_size));
  if (!begun) return begun;
  // The two callbacks word their failures differently: write_sheet_range already returns a
  // finished header or cell error, while ZIP writer failures pass through saved(). The result is
  // therefore returned as it is, without a second prefix.
  auto sheet = deflate_ranges(
      plan.range_count, kDeflateLevel,
      [&plan](size_t range, DeflateRange& out) { return write_sheet_range(plan, range, out); },
      [&zip](std::string_view bytes) { return saved(zip.add_deflated(bytes)); });
  if (!sheet) return sheet.failure();
  // The checksum and real size follow the data in a descriptor, as they are known only once the
  // last range is compressed.
  Status ended = saved(zip.end_deflated(sheet->crc, sheet->size));
  if (!ended) return ended;
  return saved(zip.finish());
}

Result<std::string> write_xlsx(const Table& table, const ExportSettings& settings) {
  auto limits = check_xlsx_limits(table, settings.include_header);
  if (!limits) return limits.failure();
  // Created only after the limits pass, so a refused table never gets as far as opening an output.
  auto output = AtomicOutput::create(settings.output_path);
  if (!output) return fail(errors::failed_to_save_xlsx(output.error()));
  Status written = write_xlsx_workbook(table, settings.include_header, [&output](std::string_view bytes) {
    return output->write_all(bytes.data(), bytes.size());
  });
  // Already worded by write_xlsx_workbook; wrapping it again would double the prefix. Returning
  // here also skips the commit, so an incomplete package is not moved into place.
  if (!written) return written.failure();
  auto committed = output->commit();
  if (!committed) return fail(errors::failed_to_save_xlsx(committed.error()));
  return settings.output_path;
}

}  // namespace vexmar::merge
