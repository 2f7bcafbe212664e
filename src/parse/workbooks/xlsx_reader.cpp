// The XLSX reader: workbook part and relationships to find the sheets, the shared string
// table, the cell formats that make numbers dates, and each sheet's XML streamed into its
// used range.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "parse/containers/compound_file.h"
#include "parse/containers/ooxml_package.h"
#include "parse/containers/xml_parts.h"
#include "parse/containers/xml_stream.h"
#include "parse/containers/zip_archive.h"
#include "parse/parse_errors.h"
#include "parse/text/file_read.h"
#include "parse/workbooks/date_format.h"
#include "parse/workbooks/range_builder.h"
#include "parse/workbooks/shared_string_table.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {
namespace {

Failure xlsx_error(const std::string& detail) { return fail(errors::xlsx_error(detail)); }

// What the shared strings may take in memory: a floor no real workbook of a size a person
// opens comes near, and beyond it a multiple of the part's compressed size that real text,
// compressing a few times at most, never reaches. Only a part made to inflate into a flood of
// strings does.
constexpr uint64_t kSharedStringsMinBudget = uint64_t{256} << 20;
constexpr uint64_t kSharedStringsPerCompressedByte = 16;

uint64_t shared_strings_budget(uint64_t compressed_size) {
  if (compressed_size > UINT64_MAX / kSharedStringsPerCompressedByte) return UINT64_MAX;
  return std::max(kSharedStringsMinBudget, compressed_size * kSharedStringsPerCompressedByte);
}

// A sheet's used range may span kMaxRangeCells, or two cells per compressed byte of its part
// when that is more. A written sheet takes three compressed bytes a cell or more, so the largest
// a program writes (a million rows of a hundred columns) are read whole, and ranges down to a
// sixth full as well; a few values far apart in a small part are still refused.
constexpr uint64_t kRangeCellsPerCompressedByte = 2;

uint64_t range_cell_bound(uint64_t compressed_size) {
  if (compressed_size > UINT64_MAX / kRangeCellsPerCompressedByte) return UINT64_MAX;
  return std::max(kMaxRangeCells, compressed_size * kRangeCellsPerCompressedByte);
}

// The elements a sheet's entry may hold. The shared strings are not held to it: their own
// budget bounds them, and they are read in parts however tiny their items.
ElementBudget sheet_element_budget(const ZipArchive& archive, uint64_t index) {
  return ElementBudget::for_entry(archive.compressed_size(index).value_or(0));
}

// Streams an entry of the archive through a handler, in order.
Status stream_in_order(const ZipArchive& archive, uint64_t index, XmlHandler& handler,
                       ElementBudget budget = {}) {
  XmlStream stream(handler, XmlStream::Options{.budget = budget});
  Status streamed = archive.stream(index, [&stream](std::string_view chunk) { return stream.feed(chunk); });
  if (streamed) streamed = stream.finish();
  return streamed;
}

std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "C5" → row 4, column 2 (0-based); nothing for a malformed or out-of-sheet reference.
std::optional<std::pair<uint32_t, uint32_t>> parse_cell_reference(std::string_view ref) {
  size_t pos = 0;
  uint32_t column = 0;
  while (pos < ref.size() && ((ref[pos] >= 'A' && ref[pos] <= 'Z') || (ref[pos] >= 'a' && ref[pos] <= 'z'))) {
    column = column * 26 + static_cast<uint32_t>((ref[pos] | 0x20) - 'a' + 1);
    if (column > kMaxSheetColumns) return std::nullopt;
    ++pos;
  }
  uint32_t row = 0;
  size_t digits_from = pos;
  while (pos < ref.size() && ref[pos] >= '0' && ref[pos] <= '9') {
    row = row * 10 + static_cast<uint32_t>(ref[pos] - '0');
    if (row > kMaxSheetRows) return std::nullopt;
    ++pos;
  }
  if (column == 0 || row == 0 || pos == digits_from || pos != ref.size()) return std::nullopt;
  return std::make_pair(row - 1, column - 1);
}

std::optional<CellErrorKind> parse_error_value(std::string_view text) {
  static constexpr std::pair<std::string_view, CellErrorKind> kErrors[] = {
      {"#DIV/0!", CellErrorKind::Div0},       {"#N/A", CellErrorKind::NA},
      {"#NAME?", CellErrorKind::Name},        {"#NULL!", CellErrorKind::Null},
      {"#NUM!", CellErrorKind::Num},          {"#REF!", CellErrorKind::Ref},
      {"#VALUE!", CellErrorKind::Value},      {"#GETTING_DATA", CellErrorKind::GettingData},
      {"#DATA!", CellErrorKind::GettingData},
  };
  for (const auto& [name, kind] : kErrors) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

// Collects the visible text of <si> (shared) or <is> (inline) string items: the <t> of the
// item or of its rich-text runs, but not the phonetic runs (<rPh>).
class StringItemText {
 public:
  void begin() {
    text_.clear();
    in_t_ = false;
    phonetic_depth_ = 0;
  }
  void on_start(std::string_view local) {
    if (local == "rPh")
      ++phonetic_depth_;
    else if (local == "t" && phonetic_depth_ == 0)
      in_t_ = true;
  }
  void on_end(std::string_view local) {
    if (local == "rPh" && phonetic_depth_ > 0)
      --phonetic_depth_;
    else if (local == "t")
      in_t_ = false;
  }
  void on_text(std::string_view text) {
    if (in_t_) text_.append(text);
  }
  bool needs_decoding() const { return text_.find("_x") != std::string::npos; }
  std::string_view raw() const { return text_; }

 private:
  std::string text_;
  bool in_t_ = false;
  int phonetic_depth_ = 0;
};

// What a shared string part may make the table take, and the refusal past it.
struct SharedStringsBudget {
  uint64_t bytes;
  uint64_t compressed_size;

  std::string refusal() const { return errors::shared_strings_over_budget(bytes, compressed_size); }
};

// Collects shared string items into a table. Pauses at <sst> when its stream may, so that the
// items can be read in parts.
class SharedStringsHandler : public XmlHandler {
 public:
  // `check_table`: the table is held to the budget after each item. A part's table is not:
  // it is held to it item by item as it is taken in (SharedStringTable::append).
  SharedStringsHandler(SharedStringTable& out, const SharedStringsBudget& budget, bool check_table)
      : out_(out), budget_(budget), check_table_(check_table) {}

  void on_start(const XmlName& name, const XmlAttributes&) override {
    if (name.local == "si") {
      in_item_ = true;
      item_.begin();
    } else if (in_item_) {
      item_.on_start(name.local);
    } else if (name.local == "sst" && out_.size() == 0) {
      pause();
    }
  }
  void on_end(const XmlName& name) override {
    if (name.local == "si") {
      in_item_ = false;
      size_t start = out_.begin();
      if (item_.needs_decoding())
        out_.buffer().append(decode_ooxml_escapes(item_.raw()));
      else
        out_.buffer().append(item_.raw());
      out_.end(start);
      if (check_table_ && out_.footprint() > budget_.bytes) abort(budget_.refusal());
    } else if (in_item_) {
      item_.on_end(name.local);
    }
  }
  void on_text(std::string_view text) override {
    if (!in_item_) return;
    item_.on_text(text);
    // One item of endless text is as much a flood as endless items.
    if (item_.raw().size() > budget_.bytes) abort(budget_.refusal());
  }

 private:
  SharedStringTable& out_;
  const SharedStringsBudget& budget_;
  bool check_table_;
  StringItemText item_;
  bool in_item_ = false;
};

// A part of the shared string items, with a table of its own.
struct PartStrings {
  SharedStringTable table;
};
class SharedStringsPart : private PartStrings, public SharedStringsHandler {
 public:
  explicit SharedStringsPart(const SharedStringsBudget& budget)
      : SharedStringsHandler(table, budget, false) {}
  const SharedStringTable& strings() const { return table; }
};

// Which cell formats (by index into cellXfs) show dates or times.
class StylesHandler : public XmlHandler {
 public:
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.local == "numFmt" && in_num_fmts_) {
      auto id = attributes.find("numFmtId");
      auto code = attributes.find("formatCode");
      auto parsed = id ? parse_int(*id) : std::nullopt;
      if (parsed && code) custom_[*parsed] = is_date_format_code(*code);
    } else if (name.local == "numFmts") {
      in_num_fmts_ = true;
    } else if (name.local == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (name.local == "xf" && in_cell_xfs_) {
      auto id = attributes.find("numFmtId");
      format_ids_.push_back(id ? parse_int(*id).value_or(0) : 0);
    }
  }
  void on_end(const XmlName& name) override {
    if (name.local == "numFmts")
      in_num_fmts_ = false;
    else if (name.local == "cellXfs")
      in_cell_xfs_ = false;
  }
  void on_text(std::string_view) override {}

  std::vector<bool> date_styles() const {
    std::vector<bool> dates;
    dates.reserve(format_ids_.size());
    for (int id : format_ids_) dates.push_back(is_date_format(id));
    return dates;
  }

 private:
  // A custom code given for an id wins over the built-in meaning of that id.
  bool is_date_format(int id) const {
    auto custom = custom_.find(id);
    return custom != custom_.end() ? custom->second : is_date_format_id(id);
  }

  std::unordered_map<int, bool> custom_;
  std::vector<int> format_ids_;
  bool in_num_fmts_ = false;
  bool in_cell_xfs_ = false;
};

struct SheetEntry {
  std::string name;
  std::string relationship_id;
};

class WorkbookHandler : public XmlHandler {
 public:
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.local != "sheet") return;
    auto sheet_name = attributes.find("name");
    // The relationship id lives in the relationships namespace; match it by local name so
    // that both the transitional and the strict namespace are understood.
    auto id = attributes.find("id");
    sheets.push_back({std::string(sheet_name.value_or("")), std::string(id.value_or(""))});
  }
  void on_end(const XmlName&) override {}
  void on_text(std::string_view) override {}

  std::vector<SheetEntry> sheets;
};

// Streams one worksheet's XML into a RangeBuilder. Pauses at <sheetData> when its stream may,
// so that the rows can be read in parts.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(RangeBuilder& cells, const SharedStringTable& shared, const std::vector<bool>& date_styles)
      : cells_(cells), shared_(shared), date_styles_(date_styles) {}

  // For a part that begins somewhere among the rows: which row a row without a number is, is
  // unknown until one with a number has come. Until then rows are counted from the part's
  // start and their cells go to `relative`, to be moved down when the part is taken in; a
  // cell with a reference before then makes the part fail (the sheet is then read in order),
  // as its place among the relative cells would be lost.
  void begin_unnumbered(RangeBuilder& relative) {
    row_known_ = false;
    relative_ = &relative;
  }
  // Whether the rows are known, and the row after the last (counted from the part's start
  // while they are not).
  bool rows_known() const { return row_known_; }
  uint32_t next_row() const { return next_row_; }

  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    std::string_view local = name.local;
    if (in_cell_) {
      if (local == "v") {
        in_value_ = true;
        has_value_ = true;
      } else if (local == "is") {
        in_inline_ = true;
        has_value_ = true;
        inline_.begin();
      } else if (in_inline_) {
        inline_.on_start(local);
      }
    } else if (local == "c") {
      started_ = true;
      start_cell(attributes);
    } else if (local == "row") {
      started_ = true;
      auto r = attributes.find("r");
      auto number = r ? parse_int(*r) : std::nullopt;
      if (r && (!number || *number < 1 || static_cast<uint32_t>(*number) > kMaxSheetRows)) {
        abort(errors::invalid_row_number(*r));
        return;
      }
      if (r) row_known_ = true;
      row_ = number ? static_cast<uint32_t>(*number - 1) : next_row_;
      next_column_ = 0;
    } else if (local == "sheetData" && !started_) {
      pause();
    }
  }

  void on_end(const XmlName& name) override {
    std::string_view local = name.local;
    if (!in_cell_) {
      if (local == "row") next_row_ = row_ + 1;
      return;
    }
    if (local == "c") {
      finish_cell();
    } else if (local == "v") {
      in_value_ = false;
    } else if (local == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      inline_.on_end(local);
    }
  }

  void on_text(std::string_view text) override {
    if (in_value_)
      value_.append(text);
    else if (in_inline_)
      inline_.on_text(text);
  }

 private:
  // Makes a part fail; its text is never shown, as the sheet is then read in order.
  static constexpr const char* kRowUnknown = "Row of a cell unknown in a part";

  void start_cell(const XmlAttributes& attributes) {
    in_cell_ = true;
    has_value_ = false;
    value_.clear();
    cell_row_ = row_;
    cell_column_ = next_column_;
    // The three attributes a cell may have, found in one pass (the first of each name, as
    // XmlAttributes::find finds it): cells are most of a sheet's elements.
    std::optional<std::string_view> r;
    std::optional<std::string_view> type;
    std::optional<std::string_view> style;
    for (const XmlAttribute& attribute : attributes) {
      std::string_view local = attribute.name.local;
      if (local.size() != 1) continue;
      std::optional<std::string_view>* slot = local[0] == 'r'   ? &r
                                              : local[0] == 't' ? &type
                                              : local[0] == 's' ? &style
                                                                : nullptr;
      if (slot != nullptr && !*slot) *slot = attribute.value;
    }
    if (r) {
      if (!row_known_) {
        abort(kRowUnknown);
        return;
      }
      auto position = parse_cell_reference(*r);
      if (!position) {
        abort(errors::invalid_cell_reference(*r));
        return;
      }
      cell_row_ = position->first;
      cell_column_ = position->second;
    }
    type_ = type && !type->empty() ? type->front() : 'n';
    if (type == "inlineStr") type_ = 'i';
    if (type == "str") type_ = 'f';
    auto style_index = style ? parse_int(*style) : std::nullopt;
    is_date_style_ = style_index && *style_index >= 0 &&
                     static_cast<size_t>(*style_index) < date_styles_.size() &&
                     date_styles_[static_cast<size_t>(*style_index)];
  }

  void finish_cell() {
    in_cell_ = false;
    in_value_ = false;
    in_inline_ = false;
    next_column_ = cell_column_ + 1;
    if (cell_column_ >= kMaxSheetColumns) {
      abort(row_known_ ? errors::too_many_columns_in_row(cell_row_ + 1) : kRowUnknown);
      return;
    }
    if (!has_value_) return;
    CellValue value;
    switch (type_) {
      case 's': {
        auto index = parse_int(value_);
        if (!index || *index < 0 || static_cast<size_t>(*index) >= shared_.size()) {
          abort(errors::shared_string_reference_out_of_range(value_));
          return;
        }
        value = shared_.cell(static_cast<size_t>(*index));
        break;
      }
      case 'i':
        value = text_value(inline_.raw(), inline_.needs_decoding());
        break;
      case 'f':
        value = text_value(value_, value_.find("_x") != std::string::npos);
        break;
      case 'b':
        value = CellValue::boolean(value_ == "1" || value_ == "true" || value_ == "TRUE");
        break;
      case 'e': {
        auto error = parse_error_value(value_);
        value = error ? CellValue::error(*error) : text_value(value_, false);
        break;
      }
      case 'd':
        value = CellValue::iso_date_time(cells_.store(value_));
        break;
      default:
        value = number_value();
        break;
    }
    (row_known_ ? cells_ : *relative_).add(cell_row_, cell_column_, value);
  }

  CellValue text_value(std::string_view raw, bool escaped) {
    if (!escaped) return CellValue::text(cells_.store(raw));
    return CellValue::text(cells_.store(decode_ooxml_escapes(raw)));
  }

  CellValue number_value() {
    if (value_.empty()) return CellValue();
    std::optional<double> number = parse_number_text(value_);
    // A number the file spells in a way we cannot read is kept as its text, never dropped.
    if (!number) return text_value(value_, false);
    return is_date_style_ ? CellValue::date_time(*number) : CellValue::floating(*number);
  }

  RangeBuilder& cells_;
  RangeBuilder* relative_ = nullptr;  // see begin_unnumbered()
  const SharedStringTable& shared_;
  const std::vector<bool>& date_styles_;

  uint32_t row_ = 0;
  uint32_t next_row_ = 0;
  uint32_t next_column_ = 0;
  uint32_t cell_row_ = 0;
  uint32_t cell_column_ = 0;
  char type_ = 'n';
  bool is_date_style_ = false;
  bool row_known_ = true;
  bool started_ = false;  // a row or cell has begun
  bool in_cell_ = false;
  bool in_value_ = false;
  bool in_inline_ = false;
  bool has_value_ = false;
  std::string value_;
  StringItemText inline_;
};

class XlsxWorkbook : public Workbook {
 public:
  XlsxWorkbook(ZipArchive archive, std::vector<std::string> names, std::vector<std::string> parts,
               std::string shared_strings_part, std::string styles_part)
      : archive_(std::move(archive)),
        names_(std::move(names)),
        parts_(std::move(parts)),
        shared_strings_part_(std::move(shared_strings_part)),
        styles_part_(std::move(styles_part)) {}

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Result<CellRange> read_sheet(const std::string& name) override {
    size_t position = 0;
    while (position < names_.size() && names_[position] != name) ++position;
    if (position == names_.size()) return xlsx_error(errors::worksheet_not_found(name));
    auto index = parts_[position].empty() ? std::nullopt : archive_.find(parts_[position]);
    if (!index) return xlsx_error(errors::worksheet_not_found(name));
    Status ready = load_shared_parts();
    if (!ready) return xlsx_error(ready.error());

    uint64_t max_cells = range_cell_bound(archive_.compressed_size(*index).value_or(0));
    Result<std::optional<RangeBuilder>> in_parts = read_sheet_in_parts(*index, max_cells);
    if (!in_parts) return xlsx_error(in_parts.error());
    RangeBuilder cells = in_parts->has_value() ? std::move(**in_parts) : RangeBuilder(shared_, max_cells);
    if (!in_parts->has_value()) {
      SheetHandler handler(cells, *shared_, date_styles_);
      Status streamed = stream_in_order(archive_, *index, handler, sheet_element_budget(archive_, *index));
      if (!streamed) return xlsx_error(streamed.error());
    }
    Result<CellRange> range = cells.finish();
    if (!range) return xlsx_error(range.error());
    return range;
  }

 private:
  // A part of a sheet's rows, with cells of its own: those of rows counted from the part's
  // start, then those of rows whose place is known.
  struct PartCells {
    RangeBuilder relative;
    RangeBuilder cells;
  };
  class SheetPart : public PartCells, public SheetHandler {
   public:
    SheetPart(const std::shared_ptr<const SharedStringTable>& shared, const std::vector<bool>& date_styles,
              uint64_t max_cells)
        : PartCells{RangeBuilder(shared, max_cells), RangeBuilder(shared, max_cells)},
          SheetHandler(cells, *shared, date_styles) {}
  };

  // The sheet's cells read in parts, or nothing when that gave up (see read_xml_in_parts).
  Result<std::optional<RangeBuilder>> read_sheet_in_parts(uint64_t index, uint64_t max_cells) {
    RangeBuilder cells(shared_, max_cells);
    SheetHandler head(cells, *shared_, date_styles_);
    XmlPartsPlan plan;
    plan.head = &head;
    plan.cut_before = "row";
    plan.budget = sheet_element_budget(archive_, index);
    plan.budget_ends_read = true;
    plan.make_part = [this, max_cells](size_t part) {
      auto handler = std::make_unique<SheetPart>(shared_, date_styles_, max_cells);
      if (part > 0) handler->begin_unnumbered(handler->relative);
      return handler;
    };
    // The row a part begins at, should its first rows have no number. Rows are counted in 32
    // bits: where the count would wrap, reading in order decides what that means.
    uint32_t next_row = 0;
    plan.absorb = [&cells, &next_row](XmlHandler& handler) -> Result<bool> {
      auto& part = static_cast<SheetPart&>(handler);
      if (!part.rows_known() && part.next_row() > UINT32_MAX - next_row) return false;
      cells.append(std::move(part.relative), next_row);
      cells.append(std::move(part.cells));
      next_row = part.rows_known() ? part.next_row() : next_row + part.next_row();
      return true;
    };
    Result<bool> read = read_xml_in_parts(archive_, index, plan, read_threads());
    if (!read) return read.failure();
    if (!*read) return std::optional<RangeBuilder>();
    return std::optional<RangeBuilder>(std::move(cells));
  }

  // The shared string items, read in parts where that works, else in order.
  Status load_shared_strings(uint64_t index, SharedStringTable& table) {
    uint64_t compressed = archive_.compressed_size(index).value_or(0);
    SharedStringsBudget budget{shared_strings_budget(compressed), compressed};
    SharedStringsHandler head(table, budget, true);
    XmlPartsPlan plan;
    plan.head = &head;
    plan.cut_before = "si";
    plan.make_part = [&budget](size_t) { return std::make_unique<SharedStringsPart>(budget); };
    plan.absorb = [&](XmlHandler& part) -> Result<bool> {
      if (!table.append(static_cast<SharedStringsPart&>(part).strings(), budget.bytes))
        return fail(budget.refusal());
      return true;
    };
    Result<bool> read = read_xml_in_parts(archive_, index, plan, read_threads());
    if (!read) return read.failure();
    if (*read) return ok_status();
    table = SharedStringTable();
    SharedStringsHandler handler(table, budget, true);
    return stream_in_order(archive_, index, handler);
  }

  // The shared strings and the cell formats serve every sheet: read once, on first need.
  Status load_shared_parts() {
    if (shared_) return ok_status();
    auto table = std::make_shared<SharedStringTable>();
    if (auto index = shared_strings_part_.empty() ? std::nullopt : archive_.find(shared_strings_part_)) {
      Status loaded = load_shared_strings(*index, *table);
      if (!loaded) return loaded;
      table->seal();
    }
    if (auto index = styles_part_.empty() ? std::nullopt : archive_.find(styles_part_)) {
      Result<std::string> bytes = archive_.read(*index);
      if (!bytes) return bytes.failure();
      StylesHandler handler;
      Status parsed = parse_xml(*bytes, handler);
      if (!parsed) return parsed;
      date_styles_ = handler.date_styles();
    }
    shared_ = std::move(table);
    return ok_status();
  }

  ZipArchive archive_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;  // the part of each sheet; empty when its relationship is missing
  std::string shared_strings_part_;
  std::string styles_part_;
  std::shared_ptr<const SharedStringTable> shared_;
  std::vector<bool> date_styles_;
};

// An encrypted workbook is no ZIP but a compound file that holds the encrypted package.
bool is_encrypted_package(const std::string& path) {
  FileRead file = read_whole_file(path);
  if (file.error != 0 || !has_compound_file_signature(file.bytes.view())) return false;
  Result<CompoundFile> container = CompoundFile::parse(file.bytes.view());
  return container && (container->has_stream("EncryptedPackage") || container->has_stream("EncryptionInfo"));
}

Result<std::string> find_workbook_part(const ZipArchive& archive) {
  Result<std::vector<Relationship>> package = read_relationships(archive, "");
  if (!package) return package.failure();
  const Relationship* office = find_relationship(*package, "officeDocument");
  std::string part = office ? office->target : "xl/workbook.xml";
  if (!archive.find(part)) return fail(errors::workbook_part_not_found(part));
  if (part.size() < 4 || part.compare(part.size() - 4, 4, ".xml") != 0) {
    return fail(errors::workbook_part_not_xml(part));
  }
  return part;
}

}  // namespace

Result<std::unique_ptr<Workbook>> open_xlsx(const std::string& path) {
  Result<ZipArchive> archive = ZipArchive::open(path);
  if (!archive) {
    if (archive.error() == errors::not_a_zip_archive() && is_encrypted_package(path)) {
      return xlsx_error(errors::password_protected());
    }
    return xlsx_error(archive.error());
  }
  Result<std::string> workbook_part = find_workbook_part(*archive);
  if (!workbook_part) return xlsx_error(workbook_part.error());
  Result<std::string> workbook_xml = archive->read(*archive->find(*workbook_part));
  if (!workbook_xml) return xlsx_error(workbook_xml.error());
  WorkbookHandler workbook;
  Status parsed = parse_xml(*workbook_xml, workbook);
  if (!parsed) return xlsx_error(parsed.error());
  Result<std::vector<Relationship>> relationships = read_relationships(*archive, *workbook_part);
  if (!relationships) return xlsx_error(relationships.error());

  std::unordered_map<std::string_view, std::string_view> targets;
  for (const Relationship& relationship : *relationships) targets[relationship.id] = relationship.target;
  std::vector<std::string> names;
  std::vector<std::string> parts;
  for (SheetEntry& sheet : workbook.sheets) {
    auto target = targets.find(sheet.relationship_id);
    parts.emplace_back(target == targets.end() ? std::string_view() : target->second);
    names.push_back(std::move(sheet.name));
  }
  const Relationship* shared = find_relationship(*relationships, "sharedStrings");
  const Relationship* styles = find_relationship(*relationships, "styles");
  return std::unique_ptr<Workbook>(std::make_unique<XlsxWorkbook>(
      std::move(*archive), std::move(names), std::move(parts),
      shared ? shared->target : "xl/sharedStrings.xml", styles ? styles->target : "xl/styles.xml"));
}

}  // namespace vexmar::parse
