// One workbook cell as a reader delivers it, and the one text each kind becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmar::parse {

enum class CellErrorKind : uint8_t { Div0, NA, Name, Null, Num, Ref, Value, GettingData };

// The name printed after "#ERR:" for an error cell ("Div0", "NA", ...).
std::string_view cell_error_name(CellErrorKind kind);

// A cell of a used range. Text payloads are views: the range (or the workbook's shared
// string table) that made the cell owns the bytes, so cells stay small and no cell holds a
// heap string of its own.
class CellValue {
 public:
  enum class Kind : uint8_t {
    Empty,
    Integer,
    Float,
    Text,
    Boolean,
    DateTime,
    IsoDateTime,
    IsoDuration,
    Error
  };

  CellValue() = default;
  static CellValue integer(int64_t v) {
    CellValue c(Kind::Integer);
    c.int_ = v;
    return c;
  }
  static CellValue floating(double v) {
    CellValue c(Kind::Float);
    c.num_ = v;
    return c;
  }
  static CellValue date_time(double serial) {
    CellValue c(Kind::DateTime);
    c.num_ = serial;
    return c;
  }
  static CellValue boolean(bool v) {
    CellValue c(Kind::Boolean);
    c.bool_ = v;
    return c;
  }
  static CellValue error(CellErrorKind e) {
    CellValue c(Kind::Error);
    c.err_ = e;
    return c;
  }
  static CellValue text(std::string_view s) { return with_text(Kind::Text, s); }
  static CellValue iso_date_time(std::string_view s) { return with_text(Kind::IsoDateTime, s); }
  static CellValue iso_duration(std::string_view s) { return with_text(Kind::IsoDuration, s); }

  Kind kind() const { return kind_; }
  bool is_empty() const { return kind_ == Kind::Empty; }
  int64_t as_integer() const { return int_; }
  double as_number() const { return num_; }  // Float and DateTime
  bool as_boolean() const { return bool_; }
  CellErrorKind as_error() const { return err_; }
  std::string_view as_text() const { return {text_, text_len_}; }  // Text, IsoDateTime, IsoDuration

 private:
  explicit CellValue(Kind k) : kind_(k) {}
  static CellValue with_text(Kind k, std::string_view s) {
    CellValue c(k);
    c.text_ = s.data();
    c.text_len_ = static_cast<uint32_t>(s.size());
    return c;
  }

  Kind kind_ = Kind::Empty;
  uint32_t text_len_ = 0;
  union {
    int64_t int_;
    double num_;
    bool bool_;
    CellErrorKind err_;
    const char* text_ = nullptr;
  };
};

// The text of a cell: integers in decimal, whole floats within the 64-bit range as integers,
// other floats and date-time serials in the shortest plain decimal form (no exponent),
// "NaN", "inf", "-inf", "true"/"false", "#ERR:" + error name, texts unchanged, empty as "".
std::string cell_to_text(const CellValue& cell);

// Appends the text of a cell to `out` (the allocation-free form of cell_to_text).
void append_cell_text(const CellValue& cell, std::string& out);

// A number as a workbook stores it in text (XLSX <v>, ODS office:value): a decimal float,
// read to the nearest double. Text beyond a double's range still reads: too large gives an
// infinity of its sign, too small a zero of its sign. Nothing for text that is no number.
std::optional<double> parse_number_text(std::string_view text);

// The shortest plain decimal form of a double: fewest significant digits that read back
// exactly, positional notation, never an exponent.
std::string shortest_plain_decimal(double value);

}  // namespace vexmar::parse
