// The XLSB reader: a ZIP package of binary record parts. The workbook part lists the sheets,
// the shared strings part holds the strings cells refer to, the styles part says which cell
// formats are dates. Chart sheets are left out of the sheet list, as they hold no cells.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "parse/containers/ooxml_package.h"
#include "parse/containers/zip_archive.h"
#include "parse/parse_errors.h"
#include "parse/workbooks/biff_records.h"
#include "parse/workbooks/range_builder.h"
#include "parse/workbooks/shared_string_table.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

namespace record {
constexpr uint32_t kRowHeader = 0;
constexpr uint32_t kCellRk = 2;
constexpr uint32_t kCellError = 3;
constexpr uint32_t kCellBool = 4;
constexpr uint32_t kCellReal = 5;
constexpr uint32_t kCellString = 6;
constexpr uint32_t kCellSharedString = 7;
constexpr uint32_t kFormulaString = 8;
constexpr uint32_t kFormulaNumber = 9;
constexpr uint32_t kFormulaBool = 10;
constexpr uint32_t kFormulaError = 11;
constexpr uint32_t kSharedStringItem = 19;
constexpr uint32_t kFormat = 44;
constexpr uint32_t kXf = 47;
constexpr uint32_t kCellRichString = 62;
constexpr uint32_t kSheet = 156;
constexpr uint32_t kBeginCellXfs = 617;
constexpr uint32_t kEndCellXfs = 618;
}  // namespace record

Failure xlsb_error(const std::string& detail) { return fail(errors::xlsb_error(detail)); }

struct XlsbRecord {
  uint32_t type = 0;
  std::string_view data;
};

// Walks the records of a binary part: a type of one or two 7-bit groups, a size of up to
// four 7-bit groups, then the payload.
class XlsbCursor {
 public:
  explicit XlsbCursor(std::string_view part) : part_(part) {}

  bool next(XlsbRecord& record) {
    if (pos_ >= part_.size()) return false;
    uint32_t type = 0;
    uint32_t size = 0;
    if (!read_varint(2, type) || !read_varint(4, size)) {
      truncated_ = true;
      return false;
    }
    if (size > part_.size() - pos_) {
      truncated_ = true;
      return false;
    }
    record.type = type;
    record.data = part_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  bool truncated() const { return truncated_; }

 private:
  bool read_varint(int max_bytes, uint32_t& out) {
    out = 0;
    for (int idx = 0; idx < max_bytes; ++idx) {
      if (pos_ >= part_.size()) return false;
      uint8_t byte = static_cast<uint8_t>(part_[pos_++]);
      out |= static_cast<uint32_t>(byte & 0x7F) << (7 * idx);
      if ((byte & 0x80) == 0) return true;
    }
    return true;
  }

  std::string_view part_;
  size_t pos_ = 0;
  bool truncated_ = false;
};

// A wide string: a 32-bit count of UTF-16 units, then the units. Appends UTF-8 to `out` and
// answers the bytes it took, or nothing when the record is too short.
std::optional<size_t> read_wide_string(std::string_view data, size_t offset, std::string& out) {
  if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
  uint32_t count = read_le32(data.data() + offset);
  if (count > (data.size() - offset - 4) / 2) return std::nullopt;
  append_utf16le(data.substr(offset + 4, size_t{count} * 2), out);
  return 4 + size_t{count} * 2;
}

// Most a binary part, held whole while its records are read, may inflate to.
constexpr uint64_t kMaxBinaryPartBytes = 4ull << 30;

// A whole part, grown from what actually inflates: the size an entry claims is not trusted
// for an allocation up front.
Result<std::string> read_part(const ZipArchive& archive, uint64_t index) {
  std::string bytes;
  Status streamed = archive.stream(
      index,
      [&bytes](std::string_view chunk) {
        bytes.append(chunk);
        return ok_status();
      },
      kMaxBinaryPartBytes);
  if (!streamed) return streamed.failure();
  return bytes;
}

std::shared_ptr<SharedStringTable> parse_shared_strings(std::string_view part) {
  auto table = std::make_shared<SharedStringTable>();
  XlsbCursor cursor(part);
  XlsbRecord rec;
  while (cursor.next(rec)) {
    if (rec.type != record::kSharedStringItem) continue;
    size_t start = table->begin();
    // A rich string: one flags byte, then the text; formatting runs and phonetic text follow.
    // A damaged item stays in the table as an empty string so later indexes still match.
    if (!read_wide_string(rec.data, 1, table->buffer())) table->buffer().resize(start);
    table->end(start);
  }
  table->seal();
  return table;
}

DateCellFormats parse_date_styles(std::string_view part) {
  std::unordered_map<uint16_t, std::string> codes;
  std::vector<uint16_t> xf_formats;
  bool in_cell_xfs = false;
  XlsbCursor cursor(part);
  XlsbRecord rec;
  while (cursor.next(rec)) {
    switch (rec.type) {
      case record::kFormat: {
        std::string code;
        if (rec.data.size() >= 2 && read_wide_string(rec.data, 2, code))
          codes[read_le16(rec.data.data())] = code;
        break;
      }
      case record::kBeginCellXfs:
        in_cell_xfs = true;
        break;
      case record::kEndCellXfs:
        in_cell_xfs = false;
        break;
      case record::kXf:
        if (in_cell_xfs && rec.data.size() >= 4) xf_formats.push_back(read_le16(rec.data.data() + 2));
        break;
      default:
        break;
    }
  }
  return DateCellFormats(xf_formats, codes);
}

struct SheetEntry {
  std::string name;
  std::string part;  // empty when the workbook names no part for it
};

class XlsbWorkbook final : public Workbook {
 public:
  XlsbWorkbook(ZipArchive archive, std::vector<SheetEntry> sheets,
               std::shared_ptr<SharedStringTable> shared_strings, DateCellFormats date_formats)
      : archive_(std::move(archive)),
        sheets_(std::move(sheets)),
        shared_strings_(std::move(shared_strings)),
        date_formats_(std::move(date_formats)) {
    for (const SheetEntry& sheet : sheets_) names_.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<CellRange> read_sheet(const std::string& name) override {
    auto it =
        std::find_if(sheets_.begin(), sheets_.end(), [&](const SheetEntry& s) { return s.name == name; });
    std::optional<uint64_t> index;
    if (it != sheets_.end() && !it->part.empty()) index = archive_.find(it->part);
    if (!index) return xlsb_error(errors::worksheet_not_found(name));
    Result<std::string> part = read_part(archive_, *index);
    if (!part) return xlsb_error(part.error());
    Result<CellRange> range = read_cells(*part);
    if (!range) return xlsb_error(range.error());
    return range;
  }

 private:
  Result<CellRange> read_cells(std::string_view part) const {
    RangeBuilder cells(shared_strings_);
    std::string scratch;
    uint32_t row = 0;
    XlsbCursor cursor(part);
    XlsbRecord rec;
    while (cursor.next(rec)) {
      const std::string_view d = rec.data;
      if (rec.type == record::kRowHeader) {
        if (d.size() >= 4) row = read_le32(d.data());
        continue;
      }
      if (rec.type < record::kCellRk ||
          (rec.type > record::kFormulaError && rec.type != record::kCellRichString)) {
        continue;
      }
      if (d.size() < 8) continue;
      const uint32_t column = read_le32(d.data());
      const uint32_t style = read_le32(d.data() + 4) & 0xFFFFFF;
      const char* value = d.data() + 8;
      const size_t value_size = d.size() - 8;
      std::optional<CellValue> cell;
      switch (rec.type) {
        case record::kCellRk:
          if (value_size >= 4) cell = date_formats_.number_cell(style, decode_rk(read_le32(value)));
          break;
        case record::kCellReal:
        case record::kFormulaNumber:
          if (value_size >= 8)
            cell = date_formats_.number_cell(style, CellValue::floating(read_le_double(value)));
          break;
        case record::kCellBool:
        case record::kFormulaBool:
          if (value_size >= 1) cell = CellValue::boolean(value[0] != 0);
          break;
        case record::kCellError:
        case record::kFormulaError:
          if (value_size >= 1) {
            std::optional<CellErrorKind> kind = biff_error_kind(static_cast<uint8_t>(value[0]));
            if (!kind) return fail(errors::unknown_cell_error_code(static_cast<uint8_t>(value[0])));
            cell = CellValue::error(*kind);
          }
          break;
        case record::kCellSharedString:
          if (value_size >= 4) {
            uint32_t index = read_le32(value);
            if (index >= shared_strings_->size()) {
              return fail(errors::shared_string_index_out_of_range(index));
            }
            cell = shared_strings_->cell(index);
          }
          break;
        case record::kCellString:
        case record::kFormulaString:
        case record::kCellRichString: {
          scratch.clear();
          // A rich string cell carries a flags byte in front of its text.
          size_t offset = rec.type == record::kCellRichString ? 9 : 8;
          if (read_wide_string(d, offset, scratch)) cell = CellValue::text(cells.store(scratch));
          break;
        }
        default:
          break;
      }
      if (!cell) continue;
      if (row >= kMaxSheetRows || column >= kMaxSheetColumns) {
        return fail(errors::cell_outside_sheet(row, column));
      }
      cells.add(row, column, *cell);
    }
    if (cursor.truncated()) return fail(errors::record_past_sheet_part());
    return cells.finish();
  }

  ZipArchive archive_;
  std::vector<SheetEntry> sheets_;
  std::vector<std::string> names_;
  std::shared_ptr<const SharedStringTable> shared_strings_;
  DateCellFormats date_formats_;
};

// The part of the first relationship of a kind, read whole; nothing when there is none.
Result<std::optional<std::string>> read_related_part(const ZipArchive& archive,
                                                     const std::vector<Relationship>& relationships,
                                                     std::string_view kind) {
  const Relationship* relationship = find_relationship(relationships, kind);
  if (relationship == nullptr) return std::optional<std::string>();
  std::optional<uint64_t> index = archive.find(relationship->target);
  if (!index) return std::optional<std::string>();
  Result<std::string> part = read_part(archive, *index);
  if (!part) return part.failure();
  return std::optional<std::string>(std::move(*part));
}

Result<std::unique_ptr<Workbook>> open_package(ZipArchive archive) {
  Result<std::vector<Relationship>> package_rels = read_relationships(archive, "");
  if (!package_rels) return package_rels.failure();
  const Relationship* document = find_relationship(*package_rels, "officeDocument");
  const std::string workbook_part = document != nullptr ? document->target : "xl/workbook.bin";
  std::optional<uint64_t> workbook_index = archive.find(workbook_part);
  if (!workbook_index || workbook_part.size() < 4 ||
      workbook_part.substr(workbook_part.size() - 4) != ".bin") {
    return fail(errors::no_binary_workbook_part());
  }
  Result<std::string> workbook = read_part(archive, *workbook_index);
  if (!workbook) return workbook.failure();
  Result<std::vector<Relationship>> workbook_rels = read_relationships(archive, workbook_part);
  if (!workbook_rels) return workbook_rels.failure();

  std::vector<SheetEntry> sheets;
  XlsbCursor cursor(*workbook);
  XlsbRecord rec;
  while (cursor.next(rec)) {
    if (rec.type != record::kSheet || rec.data.size() < 12) continue;
    // State and tab id, then the relationship id (a wide string, or 0xFFFFFFFF for none),
    // then the sheet name.
    std::string relationship_id;
    size_t offset = 8;
    if (read_le32(rec.data.data() + offset) == 0xFFFFFFFF) {
      offset += 4;
    } else {
      std::optional<size_t> taken = read_wide_string(rec.data, offset, relationship_id);
      if (!taken) return fail(errors::invalid_sheet_record());
      offset += *taken;
    }
    SheetEntry sheet;
    if (!read_wide_string(rec.data, offset, sheet.name)) return fail(errors::invalid_sheet_record());
    auto relationship = std::find_if(workbook_rels->begin(), workbook_rels->end(),
                                     [&](const Relationship& r) { return r.id == relationship_id; });
    if (relationship != workbook_rels->end()) {
      std::string_view type = relationship->type;
      if (type.size() >= 11 && type.substr(type.size() - 11) == "/chartsheet") continue;
      sheet.part = relationship->target;
    }
    sheets.push_back(std::move(sheet));
  }
  if (cursor.truncated()) return fail(errors::record_past_workbook_part());

  Result<std::optional<std::string>> strings_part =
      read_related_part(archive, *workbook_rels, "sharedStrings");
  if (!strings_part) return strings_part.failure();
  std::shared_ptr<SharedStringTable> shared_strings =
      *strings_part ? parse_shared_strings(**strings_part) : std::make_shared<SharedStringTable>();
  Result<std::optional<std::string>> styles_part = read_related_part(archive, *workbook_rels, "styles");
  if (!styles_part) return styles_part.failure();
  DateCellFormats date_formats = *styles_part ? parse_date_styles(**styles_part) : DateCellFormats();
  return std::unique_ptr<Workbook>(std::make_unique<XlsbWorkbook>(
      std::move(archive), std::move(sheets), std::move(shared_strings), std::move(date_formats)));
}

}  // namespace

Result<std::unique_ptr<Workbook>> open_xlsb(const std::string& path) {
  // An encrypted XLSB is a compound file, which the XLS reader, tried first, already reports.
  Result<ZipArchive> archive = ZipArchive::open(path);
  if (!archive) return xlsb_error(archive.error());
  Result<std::unique_ptr<Workbook>> workbook = open_package(std::move(*archive));
  if (!workbook) return xlsb_error(workbook.error());
  return workbook;
}

}  // namespace vexmar::parse
