// The ODS reader. All sheets live in one part, content.xml, which is streamed once at open for
// the sheet names, and again for a sheet when it is asked for; only that sheet's cells are
// built, so a file whose sheets each claim the largest range costs one such range, not one per
// sheet. Repeated rows and cells are expanded only where they carry a value, so the long runs
// of empty repeated cells that spreadsheet programs write cost nothing.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "parse/containers/xml_parts.h"
#include "parse/containers/xml_stream.h"
#include "parse/containers/zip_archive.h"
#include "parse/parse_errors.h"
#include "parse/workbooks/range_builder.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// Rows a sheet may address; beyond the largest sheet any ODS program writes.
constexpr uint64_t kMaxOdsRows = uint64_t{1} << 24;
// A text:s element may ask for any number of spaces: bound what a whole sheet expands to.
constexpr uint64_t kMaxExpandedSpaces = uint64_t{64} << 20;
// Parsing content.xml is most of the cost of reading a sheet, and the probe and a default load
// ask for the first sheet right after opening: the opening pass builds its cells on the way,
// unless they grow past this many (a few hundred MB), when building an unasked sheet would
// cost more than parsing it again.
constexpr uint64_t kFirstSheetCellsAtOpening = uint64_t{1} << 22;

Failure ods_error(const std::string& detail) { return fail(errors::ods_error(detail)); }

uint64_t parse_count(std::optional<std::string_view> text) {
  if (!text) return 1;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end == text->data() || value == 0) return 1;
  // Far beyond any sheet's edge; keeps position arithmetic clear of overflow.
  return std::min(value, uint64_t{1} << 40);
}

enum class ValueKind : uint8_t { None, Number, Date, Time, Boolean, String };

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

// What a pass over content.xml is for: opening takes every sheet name and, on the way, the first
// sheet's cells while they stay small; reading a sheet takes its cells and stops after it
// (nothing later can change it), leaving the names incomplete. A part of either (see
// read_xml_in_parts) begins among the rows of the wanted sheet and takes their cells, counting
// rows from its own start, and the names of the sheets that begin in it.
enum class ContentPass : uint8_t { Opening, Sheet, Part };

// Collects the names of the sheets and the cells of one, the `wanted` sheet (its position
// among the sheets). A sheet that breaks a bound fails alone: the names are still needed. The
// head of a read in parts pauses at the wanted sheet's start and takes in the parts.
class ContentHandler : public XmlHandler {
 public:
  ContentHandler(size_t wanted, ContentPass pass) : wanted_(wanted), pass_(pass) {
    if (pass == ContentPass::Part) {
      table_depth_ = 1;
      builder_.emplace();
    }
  }

  std::vector<std::string> names;
  // The wanted sheet's used range or failure; empty when the document holds no such sheet, or
  // when the opening pass left a large first sheet to be read when asked for.
  std::optional<Result<CellRange>> wanted_range;

  // Whether the parse ended because the wanted sheet was complete (its failure text is then
  // no failure).
  bool stopped_early() const { return stopped_early_; }

  // Takes in a part's cells while the wanted sheet is being built, with the bounds on the
  // whole sheet checked as reading in order checks them, and the names of the sheets that
  // begin in it. False when the part crosses more than one such bound: which one reading in
  // order meets first is not known here.
  bool absorb(ContentHandler& part) {
    if (builder_) {
      bool rows_over = part.row_extent_ > 0 && row_ + part.row_extent_ > kMaxOdsRows;
      bool spaces_over = expanded_spaces_ + part.expanded_spaces_ > kMaxExpandedSpaces;
      bool cells_over = planned_cells_ + part.planned_cells_ > cells_bound();
      if (int{rows_over} + int{spaces_over} + int{cells_over} > 1) return false;
      if (rows_over) {
        fail_sheet(errors::row_beyond(kMaxOdsRows, sheet_name()));
      } else if (spaces_over) {
        fail_sheet(errors::too_many_repeated_spaces(sheet_name()));
      } else if (cells_over) {
        reserve_cells(part.planned_cells_);
      } else {
        builder_->append(std::move(part.part_cells()), static_cast<uint32_t>(row_));
        row_ = std::min<uint64_t>(row_ + part.row_, uint64_t{1} << 40);
        expanded_spaces_ += part.expanded_spaces_;
        planned_cells_ += part.planned_cells_;
        if (part.wanted_ended_) end_sheet();
      }
    }
    names.insert(names.end(), std::make_move_iterator(part.names.begin()),
                 std::make_move_iterator(part.names.end()));
    return true;
  }

  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.ns == kTableNs) {
      start_table_element(name.local, attributes);
    } else if (in_cell_ && name.ns == kOfficeNs && name.local == "annotation") {
      ++annotation_depth_;
    } else if (in_cell_ && annotation_depth_ == 0 && name.ns == kTextNs) {
      start_text_element(name.local, attributes);
    }
  }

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
    if (in_cell_ && annotation_depth_ == 0 && paragraph_depth_ > 0) text_.append(text);
  }

 private:
  // The wanted sheet's name, for its failure texts; a part does not know it.
  const std::string& sheet_name() const {
    static const std::string unknown;
    return pass_ == ContentPass::Part ? unknown : names[wanted_];
  }

  void start_table_element(std::string_view local, const XmlAttributes& attributes) {
    if (local == "table") {
      // Tables nested inside cells are not sheets.
      if (++table_depth_ > 1) return;
      auto sheet_name = attributes.find(kTableNs, "name");
      names.emplace_back(sheet_name.value_or(""));
      if (names.size() - 1 == wanted_) {
        builder_.emplace();
        row_ = 0;
        pause();
      }
    } else if (table_depth_ != 1 || !builder_) {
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
      if (table_depth_-- == 1 && builder_) end_sheet();
    } else if (table_depth_ != 1 || !builder_) {
      return;
    } else if (local == "table-row") {
      end_row();
    } else if ((local == "table-cell" || local == "covered-table-cell") && in_cell_) {
      end_cell();
    }
  }

  void start_text_element(std::string_view local, const XmlAttributes& attributes) {
    if (local == "p" || local == "h") {
      if (paragraph_depth_ == 0 && paragraphs_++ > 0) text_ += '\n';
      ++paragraph_depth_;
    } else if (paragraph_depth_ == 0) {
      return;
    } else if (local == "s") {
      uint64_t count = parse_count(attributes.find(kTextNs, "c"));
      expanded_spaces_ += count;
      if (expanded_spaces_ > kMaxExpandedSpaces) {
        fail_sheet(errors::too_many_repeated_spaces(sheet_name()));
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
    attribute_value_ = value.value_or("");
    text_.clear();
    paragraphs_ = 0;
    paragraph_depth_ = 0;
    annotation_depth_ = 0;
  }

  void end_cell() {
    in_cell_ = false;
    CellValue value = covered_ ? CellValue() : cell_value();
    if (!value.is_empty()) {
      if (column_ + cell_repeat_ > kMaxSheetColumns) {
        fail_sheet(errors::cell_beyond_column(kMaxSheetColumns, sheet_name()));
        return;
      }
      if (!reserve_cells(cell_repeat_)) return;
      for (uint64_t copy = 0; copy < cell_repeat_; ++copy) {
        row_cells_.emplace_back(static_cast<uint32_t>(column_ + copy), value);
      }
    }
    // Columns past the sheet's edge only ever hold nothing; saturate instead of overflowing.
    column_ = std::min<uint64_t>(column_ + cell_repeat_, uint64_t{1} << 40);
  }

  CellValue cell_value() {
    switch (kind_) {
      case ValueKind::Number: {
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
        if (paragraphs_ == 0 && has_attribute_value_)
          return CellValue::text(builder_->store(attribute_value_));
        return CellValue::text(builder_->store(text_));
      case ValueKind::None:
        break;
    }
    // A cell without a value type that still shows text keeps that text.
    return text_.empty() ? CellValue() : CellValue::text(builder_->store(text_));
  }

  void end_row() {
    if (!row_cells_.empty()) {
      if (row_ + row_repeat_ > kMaxOdsRows) {
        fail_sheet(errors::row_beyond(kMaxOdsRows, sheet_name()));
        return;
      }
      row_extent_ = row_ + row_repeat_;
      if (row_repeat_ > 1 && !reserve_cells(row_cells_.size() * (row_repeat_ - 1))) return;
      for (uint64_t copy = 0; copy < row_repeat_; ++copy) {
        for (const auto& [column, value] : row_cells_)
          builder_->add(static_cast<uint32_t>(row_ + copy), column, value);
      }
    }
    row_ = std::min<uint64_t>(row_ + row_repeat_, uint64_t{1} << 40);
  }

  uint64_t cells_bound() const {
    return pass_ == ContentPass::Opening ? kFirstSheetCellsAtOpening : kMaxRangeCells;
  }

  // Repeats multiply cells: refuse before materialising more than any used range may hold.
  bool reserve_cells(uint64_t more) {
    planned_cells_ += more;
    if (pass_ == ContentPass::Opening && planned_cells_ > kFirstSheetCellsAtOpening) {
      stop_building();
      wanted_range.reset();
      return false;
    }
    if (planned_cells_ > kMaxRangeCells) {
      fail_sheet(errors::too_many_cells_in_sheet(sheet_name()));
      return false;
    }
    return true;
  }

  // The sheet fails with `text`; the rest of its cells are passed over. A part knows neither
  // the sheet's name nor where it begins: it fails, and the sheet is read in order.
  void fail_sheet(std::string text) {
    if (pass_ == ContentPass::Part) {
      abort(std::move(text));
      return;
    }
    wanted_range = fail(std::move(text));
    stop_building();
    stop_if_done();
  }

  void stop_building() {
    builder_.reset();
    in_cell_ = false;
    row_cells_.clear();
  }

  void end_sheet() {
    if (pass_ == ContentPass::Part) {
      wanted_ended_ = true;
      ended_cells_ = std::move(builder_);
      builder_.reset();
      return;
    }
    wanted_range = builder_->finish();
    builder_.reset();
    stop_if_done();
  }

  // A part's cells of the wanted sheet.
  RangeBuilder& part_cells() { return wanted_ended_ ? *ended_cells_ : *builder_; }

  void stop_if_done() {
    if (pass_ != ContentPass::Sheet) return;
    stopped_early_ = true;
    abort("stopped after the wanted sheet");
  }

  const size_t wanted_;
  const ContentPass pass_;
  bool stopped_early_ = false;
  std::optional<RangeBuilder> builder_;
  // In a part: the wanted sheet's cells once its end was met, and whether it was.
  std::optional<RangeBuilder> ended_cells_;
  bool wanted_ended_ = false;
  int table_depth_ = 0;
  uint64_t row_ = 0;
  // Where the last row with cells ends (1 + its last row), 0 before any.
  uint64_t row_extent_ = 0;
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

struct ContentRead {
  std::vector<std::string> names;  // all of them, unless the read stopped after the sheet
  std::optional<Result<CellRange>> sheet;
};

// Reads the cells of the sheet at `position` from content.xml, and the names of the sheets: its
// rows in parts on up to `threads` threads where that works (see read_xml_in_parts), else in
// order.
Result<ContentRead> read_content(const ZipArchive& archive, uint64_t content, size_t position,
                                 ContentPass pass, size_t threads) {
  ElementBudget budget = ElementBudget::for_entry(archive.compressed_size(content).value_or(0));
  {
    ContentHandler head(position, pass);
    XmlPartsPlan plan;
    plan.head = &head;
    // The prefix that every ODS program writes; a file that binds another is read in order.
    plan.cut_before = "table:table-row";
    plan.parts_may_replace_paused = true;
    plan.budget = budget;
    plan.budget_ends_read = pass != ContentPass::Sheet;
    plan.make_part = [](size_t) { return std::make_unique<ContentHandler>(SIZE_MAX, ContentPass::Part); };
    plan.absorb = [&head](XmlHandler& part) -> Result<bool> {
      return head.absorb(static_cast<ContentHandler&>(part));
    };
    Result<bool> read = read_xml_in_parts(archive, content, plan, threads);
    if (!read) return read.failure();
    if (*read) return ContentRead{std::move(head.names), std::move(head.wanted_range)};
  }
  ContentHandler handler(position, pass);
  XmlStream stream(handler, XmlStream::Options{.budget = budget});
  Status streamed = archive.stream(content, [&stream](std::string_view chunk) { return stream.feed(chunk); });
  if (streamed) streamed = stream.finish();
  if (!streamed && !handler.stopped_early()) return streamed.failure();
  return ContentRead{std::move(handler.names), std::move(handler.wanted_range)};
}

class OdsWorkbook : public Workbook {
 public:
  OdsWorkbook(ZipArchive archive, uint64_t content, std::vector<std::string> names,
              std::optional<Result<CellRange>> first_sheet)
      : archive_(std::move(archive)),
        content_(content),
        names_(std::move(names)),
        first_sheet_(std::move(first_sheet)) {}

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<CellRange> read_sheet(const std::string& name) override {
    auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end()) return ods_error(errors::worksheet_not_found(name));
    auto position = static_cast<size_t>(found - names_.begin());
    std::optional<Result<CellRange>> range;
    // Never more than one sheet's cells at a time: the first sheet's, kept from opening, go
    // as soon as another is asked for.
    range.swap(first_sheet_);
    if (position != 0 || !range) {
      range.reset();
      Result<ContentRead> content =
          read_content(archive_, content_, position, ContentPass::Sheet, read_threads());
      if (!content) return ods_error(content.error());
      range = std::move(content->sheet);
    }
    if (!range) return ods_error(errors::worksheet_not_found(name));
    if (!*range) return ods_error(range->error());
    return std::move(**range);
  }

 private:
  ZipArchive archive_;
  uint64_t content_;  // the index of content.xml
  std::vector<std::string> names_;
  // The first sheet's cells as the opening pass built them, until asked for; empty when that
  // pass left them to a pass of their own.
  std::optional<Result<CellRange>> first_sheet_;
};

// An encrypted ODS package is still a ZIP, but its manifest names how content.xml is encrypted.
Result<bool> is_encrypted(const ZipArchive& archive) {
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
  if (*encrypted) return ods_error(errors::password_protected());
  auto content = archive->find("content.xml");
  if (!content) return ods_error(errors::content_not_found());

  // The workbook's thread count is not set yet: the opening pass takes the machine's cores,
  // as a workbook does by default.
  Result<ContentRead> read = read_content(*archive, *content, 0, ContentPass::Opening, worker_count());
  if (!read) return ods_error(read.error());
  return std::unique_ptr<Workbook>(std::make_unique<OdsWorkbook>(
      std::move(*archive), *content, std::move(read->names), std::move(read->sheet)));
}

}  // namespace vexmar::parse
