// The ODS reader: content.xml streamed once at open into the used range of every sheet.
// Repeated rows and cells are expanded only where they carry a value, so the long runs of
// empty repeated cells that spreadsheet programs write cost nothing.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "parse/range_builder.h"
#include "parse/workbook.h"
#include "parse/workbook_errors.h"
#include "parse/xml_stream.h"
#include "parse/zip_archive.h"

namespace vexmar::parse {
namespace {

// Turns the content.xml of an ODS package into one finished cell range per sheet, in a single pass
// made when the workbook is opened. open_ods checks for encryption, then feeds the inflated chunks
// through an XmlStream into ContentHandler, which gathers a cell's text and attributes, collects
// the filled cells of a row and hands them to a RangeBuilder when the row closes. Repeat counts
// are applied at the closing tags, so a cell's value must be settled before its row is written.
// OdsWorkbook then answers from the finished ranges and does not go back to the file.
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// Rows a sheet may address; beyond the largest sheet any ODS program writes.
constexpr uint64_t kMaxOdsRows = uint64_t{1} << 24;
// A text:s element may ask for any number of spaces: bound what a whole document expands to.
constexpr uint64_t kMaxExpandedSpaces = uint64_t{64} << 20;

Failure ods_error(const std::string& detail) { return fail("Ods error: " + detail); }

// A repeat count that is missing, malformed, zero or too big for 64 bits counts as 1, so an
// element stands for at least itself. Parsing stops at the first character that is not a digit:
// "12x" gives 12, while "-3" and "" give 1.
uint64_t parse_count(std::optional<std::string_view> text) {
  if (!text) return 1;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end == text->data() || value == 0) return 1;
  // Far beyond any sheet's edge; keeps position arithmetic clear of overflow.
  return std::min(value, uint64_t{1} << 40);
}

// The range starts out empty and is replaced when the sheet's table closes. It is a Result so that
// a failure to build one sheet can wait here until that sheet is read, leaving the others
// readable.
struct SheetCells {
  std::string name;
  Result<CellRange> range = CellRange{};
};

// None covers both a cell with no value type and one whose type is not recognised; either way the
// shown text decides.
enum class ValueKind : uint8_t { None, Number, Date, Time, Boolean, String };

// Percentages and currencies keep their number in the same attribute as plain floats, so they
// become plain numbers and the percent sign or currency is dropped.
ValueKind value_kind(std::optional<std::string_view> type) {
  if (!type) return ValueKind::None;
  std::string_view kind = *type;
  if (kind == "float" || kind == "percentage" || kind == "currency") return ValueKind::Number;
  if (kind == "date") return ValueKind::Date;
  if (kind == "time") return ValueKind::Time;
  if (kind == "boolean") return ValueKind::Boolean;
  if (kind == "string") return ValueKind::String;
  return ValueKind::None;
}

class ContentHandler : public XmlHandler {
 public:
  std::vector<SheetCells> sheets;

  // An annotation is a comment attached to a cell and holds text paragraphs of its own. While its
  // depth is above zero, text elements are passed over, so the comment does not mix with the
  // cell's text.
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.ns == kTableNs) {
      start_table_element(name.local, attributes);
    } else if (in_cell_ && name.ns == kOfficeNs && name.local == "annotation") {
      ++annotation_depth_;
    } else if (in_cell_ && annotation_depth_ == 0 && name.ns == kTextNs) {
      start_text_element(name.local, attributes);
    }
  }

  // The conditions mirror those of on_start. Each depth must go down under the same circumstances
  // in which it went up, or text after an annotation or a nested table would be lost or wrongly
  // kept.
  void on_end(const XmlName& name) override {
    if (name.ns == kTableNs) {
      end_table_element(name.local);
    } else if (in_cell_ && name.ns == kOfficeNs && name.local == "annotation") {
      --annotation_depth_;
    } else if (in_cell_ && annotation_depth_ == 0 && name.ns == kTextNs) {
      if (name.local == "p" || name.local == "h") --paragraph_depth_;
    }
  }

  void on_text(std::string_view text) override {
    // Text in a cell but outside a paragraph, such as the indentation between elements, is not
    // part of what the cell shows.
    if (in_cell_ && annotation_depth_ == 0 && paragraph_depth_ > 0) text_.append(text);
  }

 private:
  void start_table_element(std::string_view local, const XmlAttributes& attributes) {
    if (local == "table") {
      // Tables nested inside cells are not sheets.
      if (++table_depth_ > 1) return;
      // From here until the outermost table closes, sheets.back() is the current sheet and
      // builder_ holds a value; the row and cell methods rely on both.
      auto sheet_name = attributes.find(kTableNs, "name");
      sheets.push_back({std::string(sheet_name.value_or("")), CellRange{}});
      builder_.emplace();
      row_ = 0;
    } else if (table_depth_ != 1) {
      // Rows and cells of a nested table must not touch the position of the outer one, so they are
      // ignored at depth 2 and beyond. Their paragraphs still add to the text of the enclosing
      // cell.
      return;
    } else if (local == "table-row") {
      row_repeat_ = parse_count(attributes.find(kTableNs, "number-rows-repeated"));
      column_ = 0;
      row_cells_.clear();
    } else if (local == "table-cell" || local == "covered-table-cell") {
      start_cell(local == "covered-table-cell", attributes);
    }
  }

  void end_table_element(std::string_view local) {
    if (local == "table") {
      if (table_depth_-- == 1) end_sheet();
    } else if (table_depth_ != 1) {
      return;
    } else if (local == "table-row") {
      end_row();
    } else if ((local == "table-cell" || local == "covered-table-cell") && in_cell_) {
      end_cell();
    }
  }

  void start_text_element(std::string_view local, const XmlAttributes& attributes) {
    if (local == "p" || local == "h") {
      // The line break goes between outermost paragraphs: "a" and "b" give "a\nb", with none
      // before the first. The counter moves only at depth zero, so a paragraph inside another adds
      // no break.
      if (paragraph_depth_ == 0 && paragraphs_++ > 0) text_ += '\n';
      ++paragraph_depth_;
    } else if (paragraph_depth_ == 0) {
      return;
    } else if (local == "s") {
      uint64_t count = parse_count(attributes.find(kTextNs, "c"));
      expanded_spaces_ += count;
      // The total is checked before the spaces are appended, so an excessive count allocates
      // nothing. It runs over the whole document and is not reset per cell or sheet.
      if (expanded_spaces_ > kMaxExpandedSpaces) {
        abort("Too many repeated spaces in the document");
        return;
      }
      text_.append(static_cast<size_t>(count), ' ');
    } else if (local == "tab") {
      text_ += '\t';
    } else if (local == "line-break") {
      text_ += '\n';
    }
  }

  void start_cell(bool covered, const XmlAttributes& attributes) {
    in_cell_ = true;
    covered_ = covered;
    cell_repeat_ = parse_count(attributes.find(kTableNs, "number-columns-repeated"));
    kind_ = value_kind(attributes.find(kOfficeNs, "value-type"));
    // Each kind keeps its value in an attribute of its own, so the kind must be known before the
    // lookup.
    std::optional<std::string_view> value;
    if (kind_ == ValueKind::Number)
      value = attributes.find(kOfficeNs, "value");
    else if (kind_ == ValueKind::Date)
      value = attributes.find(kOfficeNs, "date-value");
    else if (kind_ == ValueKind::Time)
      value = attributes.find(kOfficeNs, "time-value");
    else if (kind_ == ValueKind::Boolean)
      value = attributes.find(kOfficeNs, "boolean-value");
    else if (kind_ == ValueKind::String)
      value = attributes.find(kOfficeNs, "string-value");
    has_attribute_value_ = value.has_value();
    // Copied into a member because the value is interpreted in end_cell, after this call and its
    // attributes are gone.
    attribute_value_ = value.value_or("");
    text_.clear();
    paragraphs_ = 0;
    paragraph_depth_ = 0;
    annotation_depth_ = 0;
  }

  void end_cell() {
    in_cell_ = false;
    // A covered cell lies under a merged one. Its content is dropped, but it still moves the
    // column on, so the cells to its right keep their places.
    CellValue value = covered_ ? CellValue() : cell_value();
    if (!value.is_empty()) {
      // The check counts the whole run: with column_ at 5 and a repeat of 3, columns 5 to 7 are
      // filled and 8 is compared with the limit. It also bounds the loop and the cast below.
      if (column_ + cell_repeat_ > kMaxSheetColumns) {
        abort("Cell beyond column " + std::to_string(kMaxSheetColumns) + " in sheet '" + sheets.back().name +
              "'");
        return;
      }
      if (!reserve_cells(cell_repeat_)) return;
      for (uint64_t copy = 0; copy < cell_repeat_; ++copy) {
        // The value was made once, before the loop, so a repeated text is stored a single time.
        row_cells_.emplace_back(static_cast<uint32_t>(column_ + copy), value);
      }
    }
    // Columns past the sheet's edge only ever hold nothing; saturate instead of overflowing.
    column_ = std::min<uint64_t>(column_ + cell_repeat_, uint64_t{1} << 40);
  }

  CellValue cell_value() {
    switch (kind_) {
      case ValueKind::Number: {
        // A percentage or currency arrives here too. The shown text may be formatted or rounded,
        // which is why the attribute is preferred.
        std::optional<double> number = parse_number_text(attribute_value_);
        if (has_attribute_value_ && number) return CellValue::floating(*number);
        // A number we cannot read keeps the text the cell shows.
        return text_.empty() ? CellValue() : CellValue::text(builder_->store(text_));
      }
      case ValueKind::Date:
        if (has_attribute_value_) return CellValue::iso_date_time(builder_->store(attribute_value_));
        break;
      case ValueKind::Time:
        if (has_attribute_value_) return CellValue::iso_duration(builder_->store(attribute_value_));
        break;
      case ValueKind::Boolean:
        if (has_attribute_value_)
          return CellValue::boolean(attribute_value_ == "true" || attribute_value_ == "1");
        break;
      case ValueKind::String:
        // Paragraphs win over the string-value attribute when the cell has both. With neither, the
        // result is a text value made from an empty string, not a default CellValue.
        if (paragraphs_ == 0 && has_attribute_value_)
          return CellValue::text(builder_->store(attribute_value_));
        return CellValue::text(builder_->store(text_));
      case ValueKind::None:
        break;
    }
    // A cell without a value type that still shows text keeps that text.
    return text_.empty() ? CellValue() : CellValue::text(builder_->store(text_));
  }

  // An empty row just advances row_ by its repeat count, so a run of a million blank rows costs
  // one addition.
  void end_row() {
    if (!row_cells_.empty()) {
      if (row_ + row_repeat_ > kMaxOdsRows) {
        abort("Row beyond " + std::to_string(kMaxOdsRows) + " in sheet '" + sheets.back().name + "'");
        return;
      }
      // The first copy was already counted in end_cell, so only the extra ones are added. Three
      // filled cells in a row repeated 4 times count 3 there and 9 here, 12 in total. The row
      // limit checked above keeps this product small.
      if (row_repeat_ > 1 && !reserve_cells(row_cells_.size() * (row_repeat_ - 1))) return;
      for (uint64_t copy = 0; copy < row_repeat_; ++copy) {
        // Copies go row by row with columns ascending, so the builder receives the cells of a
        // sheet in reading order.
        for (const auto& [column, value] : row_cells_)
          builder_->add(static_cast<uint32_t>(row_ + copy), column, value);
      }
    }
    row_ = std::min<uint64_t>(row_ + row_repeat_, uint64_t{1} << 40);
  }

  // Repeats multiply cells: refuse before materialising more than any used range may hold.
  bool reserve_cells(uint64_t more) {
    planned_cells_ += more;
    if (planned_cells_ > kMaxRangeCells) {
      abort("Sheet '" + sheets.back().name + "' holds too many cells");
      return false;
    }
    return true;
  }

  // The cell budget starts afresh for the next sheet.
  void end_sheet() {
    sheets.back().range = builder_->finish();
    builder_.reset();
    planned_cells_ = 0;
  }

  std::optional<RangeBuilder> builder_;
  int table_depth_ = 0;
  uint64_t row_ = 0;
  uint64_t row_repeat_ = 1;
  uint64_t column_ = 0;
  uint64_t planned_cells_ = 0;
  uint64_t expanded_spaces_ = 0;
  std::vector<std::pair<uint32_t, CellValue>> row_cells_;

  bool in_cell_ = false;
  bool covered_ = false;
  uint64_t cell_repeat_ = 1;
  ValueKind kind_ = ValueKind::None;
  bool has_attribute_value_ = false;
  std::string attribute_value_;
  std::string text_;
  int paragraphs_ = 0;
  int paragraph_depth_ = 0;
  int annotation_depth_ = 0;
};

class OdsWorkbook : public Workbook {
 public:
  explicit OdsWorkbook(std::vector<SheetCells> sheets) : sheets_(std::move(sheets)) {
    // Reads the member, since the constructor's parameter has been moved from by now.
    for (const SheetCells& sheet : sheets_) names_.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  // When sheets share a name, the first in document order answers. The stored range is left in
  // place, so the same sheet can be read again.
  Result<CellRange> read_sheet(const std::string& name) override {
    for (const SheetCells& sheet : sheets_) {
      if (sheet.name != name) continue;
      if (!sheet.range) return ods_error(sheet.range.error());
      return sheet.range.value();
    }
    return ods_error(worksheet_not_found(name));
  }

 private:
  std::vector<SheetCells> sheets_;
  std::vector<std::string> names_;
};

// An encrypted ODS package is still a ZIP, but its manifest names how content.xml is encrypted.
Result<bool> is_encrypted(const ZipArchive& archive) {
  // A package without a manifest counts as unencrypted, whereas a manifest that cannot be read is
  // a failure.
  auto index = archive.find("META-INF/manifest.xml");
  if (!index) return false;
  Result<std::string> manifest = archive.read(*index);
  if (!manifest) return manifest.failure();
  return manifest->find("encryption-data") != std::string::npos;
}

}  // namespace

Result<std::unique_ptr<Workbook>> open_ods(const std::string& path) {
  Result<ZipArchive> archive = ZipArchive::open(path);
  if (!archive) return ods_error(archive.error());
  Result<bool> encrypted = is_encrypted(*archive);
  if (!encrypted) return ods_error(encrypted.error());
  // Tested before content.xml is parsed, so that a protected workbook is reported as such and not
  // as damaged XML.
  if (*encrypted) return ods_error(std::string(kPasswordProtected));
  auto content = archive->find("content.xml");
  if (!content) return ods_error("content.xml not found (not an ODS workbook?)");

  // Declared before the stream, which works on it, so it is destroyed after the stream.
  ContentHandler handler;
  XmlStream stream(handler);
  Status streamed =
      archive->stream(*content, [&stream](std::string_view chunk) { return stream.feed(chunk); });
  // finish() runs only when every chunk was accepted; otherwise the earlier failure is kept.
  if (streamed) streamed = stream.finish();
  if (!streamed) return ods_error(streamed.error());
  return std::unique_ptr<Workbook>(std::make_unique<OdsWorkbook>(std::move(handler.sheets)));
}

}  // namespace vexmar::parse
