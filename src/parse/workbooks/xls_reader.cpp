// The XLS reader: the BIFF8 (Excel 97 and later) and BIFF5 (Excel 5/95) workbook stream inside
// a compound file. Sheets listed are the worksheets of the BOUNDSHEET records, hidden ones
// included; chart sheets and macro modules hold no cells and are left out.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os_error.h"
#include "parse/containers/compound_file.h"
#include "parse/parse_errors.h"
#include "parse/text/file_read.h"
#include "parse/workbooks/biff_records.h"
#include "parse/workbooks/range_builder.h"
#include "parse/workbooks/shared_string_table.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

namespace record {
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kBof = 0x0809;
}  // namespace record

constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kBiff5Version = 0x0500;
constexpr uint16_t kGlobalsSubstream = 0x0005;
constexpr uint8_t kWorksheetType = 0;
constexpr uint32_t kMaxXlsColumns = 256;

Failure xls_error(const std::string& detail) { return fail(errors::xls_error(detail)); }

struct SheetEntry {
  std::string name;
  uint32_t offset;
};

struct Globals {
  bool biff8 = true;
  CodePage code_page;  // of BIFF5 text only
  std::vector<SheetEntry> sheets;
  std::shared_ptr<SharedStringTable> shared_strings = std::make_shared<SharedStringTable>();
  std::vector<uint16_t> xf_formats;  // format id of each XF record, in order
  std::unordered_map<uint16_t, std::string> format_codes;
};

// Which code page text is in. BIFF5 and older store every string as bytes in the code page
// that the CODEPAGE record names (Windows-1252 when there is none): a Japanese Excel 95 file
// holds Shift-JIS. BIFF8 stores Unicode instead: its 8-bit "compressed" strings are UTF-16 with
// the zero high byte left out, so their bytes are Latin-1 whatever the record says. Excel
// writes 1200 (UTF-16) there; the few writers that put their ANSI code page in a BIFF8 file
// still write compressed strings by that rule, and reading them in the code page would turn a
// correct "é" into a wrong character. So the code page applies to BIFF5 text only.
uint16_t globals_code_page(std::string_view stream) {
  BiffCursor cursor(stream, 0);
  BiffRecord rec;
  // The record comes early, before any sheet name, in every file Excel writes; looking it up
  // first keeps the names right wherever it stands.
  while (cursor.next(rec) && rec.type != record::kEof) {
    if (rec.type == record::kCodePage && rec.data.size() >= 2) return read_le16(rec.data.data());
  }
  return kWindows1252;
}

bool read_string(ContinuedData& data, bool biff8, const CodePage& code_page, bool long_count,
                 std::string& out) {
  return biff8 ? data.read_biff8_string(out, long_count, false)
               : data.read_biff5_string(out, long_count, code_page);
}

// Reads the shared string table. A table that claims more strings than it holds keeps the
// strings that are there; a cell that refers past them fails when it is read.
void read_shared_strings(ContinuedData data, SharedStringTable& table) {
  uint32_t unique_count = 0;
  if (data.skip(4) && data.read_u32(unique_count)) {
    for (uint32_t idx = 0; idx < unique_count && !data.at_end(); ++idx) {
      size_t start = table.begin();
      if (!data.read_biff8_string(table.buffer(), true, true)) {
        table.buffer().resize(start);
        break;
      }
      table.end(start);
    }
  }
  table.seal();
}

Result<Globals> read_globals(std::string_view stream) {
  BiffCursor cursor(stream, 0);
  BiffRecord rec;
  if (!cursor.next(rec) || (rec.type & 0x00FF) != 0x09 || rec.data.size() < 4) {
    return fail(errors::no_bof_record());
  }
  const uint16_t version = read_le16(rec.data.data());
  if (rec.type != record::kBof || (version != kBiff8Version && version != kBiff5Version)) {
    return fail(errors::unsupported_biff_version());
  }
  if (read_le16(rec.data.data() + 2) != kGlobalsSubstream) return fail(errors::no_workbook_globals());
  Globals globals;
  globals.biff8 = version == kBiff8Version;
  if (!globals.biff8) globals.code_page = CodePage(globals_code_page(stream));
  bool seen_shared_strings = false;
  while (cursor.next(rec)) {
    const std::string_view d = rec.data;
    switch (rec.type) {
      case record::kEof:
        return globals;
      case record::kFilePass:
        return fail(errors::password_protected());
      case record::kBoundSheet: {
        if (d.size() < 6) break;
        ContinuedData name_data;
        name_data.add(d.substr(6));
        SheetEntry sheet{std::string(), read_le32(d.data())};
        if (!read_string(name_data, globals.biff8, globals.code_page, false, sheet.name)) {
          return fail(errors::invalid_sheet_name_record());
        }
        if (static_cast<uint8_t>(d[5]) == kWorksheetType) globals.sheets.push_back(std::move(sheet));
        break;
      }
      case record::kSst:
        // Cells view the table's buffer, so it is filled once; a second table is ignored.
        if (globals.biff8 && !seen_shared_strings) {
          read_shared_strings(with_continues(rec, cursor), *globals.shared_strings);
          seen_shared_strings = true;
        }
        break;
      case record::kFormat: {
        if (d.size() < 2) break;
        ContinuedData code_data = with_continues(rec, cursor);
        code_data.skip(2);
        std::string code;
        if (read_string(code_data, globals.biff8, globals.code_page, globals.biff8, code)) {
          globals.format_codes[read_le16(d.data())] = std::move(code);
        }
        break;
      }
      case record::kXf:
        if (d.size() >= 4) globals.xf_formats.push_back(read_le16(d.data() + 2));
        break;
      default:
        break;
    }
  }
  if (cursor.truncated()) return fail(errors::record_past_workbook_stream());
  return globals;
}

// The cells of one sheet. A cell beyond the format's 256 columns only comes from a damaged
// file; it is remembered and fails the read rather than stretching the range.
class SheetCells {
 public:
  explicit SheetCells(std::shared_ptr<const void> shared_text) : builder_(std::move(shared_text)) {}

  void add(uint32_t row, uint32_t column, CellValue value) {
    if (column >= kMaxXlsColumns) {
      if (!outside_) outside_.emplace(row, column);
      return;
    }
    builder_.add(row, column, value);
  }
  std::string_view store(std::string_view text) { return builder_.store(text); }

  Result<CellRange> finish() {
    if (outside_) {
      return fail(errors::cell_outside_sheet(outside_->first, outside_->second));
    }
    return builder_.finish();
  }

 private:
  RangeBuilder builder_;
  std::optional<std::pair<uint32_t, uint32_t>> outside_;
};

class XlsWorkbook final : public Workbook {
 public:
  XlsWorkbook(std::string stream, Globals globals)
      : stream_(std::move(stream)),
        biff8_(globals.biff8),
        code_page_(std::move(globals.code_page)),
        date_formats_(globals.xf_formats, globals.format_codes) {
    for (SheetEntry& sheet : globals.sheets) {
      names_.push_back(std::move(sheet.name));
      offsets_.push_back(sheet.offset);
    }
    shared_strings_ = std::move(globals.shared_strings);
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<CellRange> read_sheet(const std::string& name) override {
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) return xls_error(errors::worksheet_not_found(name));
    Result<CellRange> range = read_cells(offsets_[static_cast<size_t>(it - names_.begin())]);
    if (!range) return xls_error(range.error());
    return range;
  }

 private:
  Result<CellRange> read_cells(uint32_t offset) const {
    BiffCursor cursor(stream_, offset);
    BiffRecord rec;
    if (offset >= stream_.size() || !cursor.next(rec) || rec.type != record::kBof) {
      return fail(errors::offset_not_a_sheet(offset));
    }
    // The sheet's own texts (LABEL records, cached formula strings) live in the builder.
    SheetCells cells(shared_strings_);
    std::optional<std::pair<uint16_t, uint16_t>> pending_string;  // formula awaiting its STRING
    int depth = 1;  // embedded chart substreams nest their own BOF/EOF pairs
    while (depth > 0 && cursor.next(rec)) {
      if (rec.type == record::kBof) {
        ++depth;
        continue;
      }
      if (rec.type == record::kEof) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      const std::string_view d = rec.data;
      const char* p = d.data();
      auto row = [&] { return read_le16(p); };
      auto column = [&] { return read_le16(p + 2); };
      auto xf = [&] { return read_le16(p + 4); };
      switch (rec.type) {
        case record::kNumber:
          if (d.size() < 14) break;
          cells.add(row(), column(),
                    date_formats_.number_cell(xf(), CellValue::floating(read_le_double(p + 6))));
          break;
        case record::kRk:
          if (d.size() < 10) break;
          cells.add(row(), column(), date_formats_.number_cell(xf(), decode_rk(read_le32(p + 6))));
          break;
        case record::kMulRk: {
          if (d.size() < 6) break;
          const size_t count = (d.size() - 6) / 6;
          for (size_t idx = 0; idx < count; ++idx) {
            const char* item = p + 4 + 6 * idx;
            cells.add(row(), column() + static_cast<uint32_t>(idx),
                      date_formats_.number_cell(read_le16(item), decode_rk(read_le32(item + 2))));
          }
          break;
        }
        case record::kLabelSst: {
          if (d.size() < 10) break;
          uint32_t index = read_le32(p + 6);
          if (index >= shared_strings_->size()) {
            return fail(errors::shared_string_index_out_of_range(index));
          }
          cells.add(row(), column(), shared_strings_->cell(index));
          break;
        }
        case record::kLabel:
        case record::kRString: {
          if (d.size() < 6) break;
          std::pair<uint16_t, uint16_t> at{row(), column()};
          ContinuedData text_data = with_continues(rec, cursor);
          text_data.skip(6);
          Result<CellValue> text = read_text(text_data, cells);
          if (!text) return text.failure();
          cells.add(at.first, at.second, *text);
          break;
        }
        case record::kBoolErr: {
          if (d.size() < 8) break;
          Result<CellValue> value = bool_or_error(static_cast<uint8_t>(p[6]), p[7] != 0);
          if (!value) return value.failure();
          cells.add(row(), column(), *value);
          break;
        }
        case record::kFormula: {
          if (d.size() < 14) break;
          pending_string.reset();
          const bool special = read_le16(p + 12) == 0xFFFF;
          if (!special) {
            cells.add(row(), column(),
                      date_formats_.number_cell(xf(), CellValue::floating(read_le_double(p + 6))));
            break;
          }
          switch (static_cast<uint8_t>(p[6])) {
            case 0:  // the text follows in a STRING record
              pending_string.emplace(row(), column());
              break;
            case 1:
            case 2: {
              Result<CellValue> value = bool_or_error(static_cast<uint8_t>(p[8]), p[6] == 2);
              if (!value) return value.failure();
              cells.add(row(), column(), *value);
              break;
            }
            case 3:
              cells.add(row(), column(), CellValue::text(std::string_view()));
              break;
            default:
              break;
          }
          break;
        }
        case record::kString: {
          if (!pending_string) break;
          ContinuedData text_data = with_continues(rec, cursor);
          Result<CellValue> text = read_text(text_data, cells);
          if (!text) return text.failure();
          cells.add(pending_string->first, pending_string->second, *text);
          pending_string.reset();
          break;
        }
        default:
          break;
      }
    }
    if (cursor.truncated()) return fail(errors::record_past_workbook_stream());
    return cells.finish();
  }

  Result<CellValue> read_text(ContinuedData& data, SheetCells& cells) const {
    scratch_.clear();
    if (!read_string(data, biff8_, code_page_, true, scratch_))
      return fail(errors::invalid_text_cell_string());
    return CellValue::text(cells.store(scratch_));
  }

  static Result<CellValue> bool_or_error(uint8_t value, bool is_error) {
    if (!is_error) return CellValue::boolean(value != 0);
    std::optional<CellErrorKind> kind = biff_error_kind(value);
    if (!kind) return fail(errors::unknown_cell_error_code(value));
    return CellValue::error(*kind);
  }

  std::string stream_;
  bool biff8_;
  CodePage code_page_;
  std::vector<std::string> names_;
  std::vector<uint32_t> offsets_;
  std::shared_ptr<const SharedStringTable> shared_strings_;
  DateCellFormats date_formats_;
  mutable std::string scratch_;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xls(const std::string& path) {
  FileRead file = read_whole_file(path);
  if (file.error != 0) return xls_error(errors::io_error(os_error_text(file.error)));
  Result<CompoundFile> container = CompoundFile::parse(file.bytes.view());
  if (!container) return xls_error(container.error());
  // An encrypted XLSX is a compound file holding the encrypted package.
  if (container->has_stream("EncryptionInfo") || container->has_stream("EncryptedPackage")) {
    return xls_error(errors::password_protected());
  }
  const char* stream_name = container->has_stream("Workbook") ? "Workbook"
                            : container->has_stream("Book")   ? "Book"
                                                              : "Workbook";
  Result<std::string> stream = container->read_stream(stream_name);
  if (!stream) return xls_error(stream.error());
  Result<Globals> globals = read_globals(*stream);
  if (!globals) return xls_error(globals.error());
  return std::unique_ptr<Workbook>(std::make_unique<XlsWorkbook>(std::move(*stream), std::move(*globals)));
}

}  // namespace vexmar::parse
