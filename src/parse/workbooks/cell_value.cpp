#include "parse/workbooks/cell_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vexmar::parse {

namespace {

void append_integer(int64_t value, std::string& out) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// Shortest round-trip digits come from to_chars in scientific form ("d.ddde+XX"), which
// always separates digits from the exponent; they are then laid out positionally.
void append_plain_decimal(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[40];
  auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  char digits[20];
  size_t digit_count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[digit_count++] = c;
  }
  // The decimal point sits after `point` digits (may be <= 0 or beyond the digits).
  long point = static_cast<long>(exponent) + 1;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, digit_count);
  } else if (static_cast<size_t>(point) >= digit_count) {
    out.append(digits, digit_count);
    out.append(static_cast<size_t>(point) - digit_count, '0');
  } else {
    out.append(digits, static_cast<size_t>(point));
    out += '.';
    out.append(digits + point, digit_count - static_cast<size_t>(point));
  }
}

void append_float(double value, std::string& out) {
  bool whole = value - std::trunc(value) == 0;  // false for NaN and the infinities
  bool in_int64_range = value >= -9223372036854775808.0 && value < 9223372036854775808.0;
  if (whole && in_int64_range) {
    append_integer(static_cast<int64_t>(value), out);
  } else {
    append_plain_decimal(value, out);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether decimal float text (already matched as such) lies above a double's range rather than
// below it: the decimal exponent of its first significant digit decides. The exponent is
// saturated, since a file may spell any number of digits.
bool magnitude_at_least_one(std::string_view text) {
  constexpr long long kSaturated = 1'000'000'000'000;
  size_t pos = text.empty() || text.front() != '-' ? 0 : 1;
  long long order = 0;
  bool significant = false;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    if (significant) {
      order = std::min(order + 1, kSaturated);
    } else if (text[pos] != '0') {
      significant = true;
    }
  }
  if (pos < text.size() && text[pos] == '.') {
    for (++pos; pos < text.size() && is_digit(text[pos]); ++pos) {
      if (significant) continue;
      --order;
      if (text[pos] != '0') significant = true;
    }
    order = std::max(order, -kSaturated);
  }
  long long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
      exponent = std::min(exponent * 10 + (text[pos] - '0'), kSaturated);
    }
    if (negative) exponent = -exponent;
  }
  return order + exponent >= 0;
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  double number = 0;
  auto [stop, error] = std::from_chars(begin, end, number);
  if (stop != end || text.empty()) return std::nullopt;
  if (error == std::errc()) return number;
  if (error != std::errc::result_out_of_range) return std::nullopt;
  // from_chars leaves the value unset beyond a double's range, where a reader rounds to the
  // nearest representable value: the infinity or the zero of the text's sign.
  double magnitude = magnitude_at_least_one(text) ? std::numeric_limits<double>::infinity() : 0.0;
  return text.front() == '-' ? -magnitude : magnitude;
}

std::string_view cell_error_name(CellErrorKind kind) {
  switch (kind) {
    case CellErrorKind::Div0:
      return "Div0";
    case CellErrorKind::NA:
      return "NA";
    case CellErrorKind::Name:
      return "Name";
    case CellErrorKind::Null:
      return "Null";
    case CellErrorKind::Num:
      return "Num";
    case CellErrorKind::Ref:
      return "Ref";
    case CellErrorKind::Value:
      return "Value";
    case CellErrorKind::GettingData:
      return "GettingData";
  }
  return "";
}

void append_cell_text(const CellValue& cell, std::string& out) {
  switch (cell.kind()) {
    case CellValue::Kind::Empty:
      return;
    case CellValue::Kind::Integer:
      append_integer(cell.as_integer(), out);
      return;
    case CellValue::Kind::Float:
      append_float(cell.as_number(), out);
      return;
    case CellValue::Kind::DateTime:
      append_plain_decimal(cell.as_number(), out);
      return;
    case CellValue::Kind::Boolean:
      out += cell.as_boolean() ? "true" : "false";
      return;
    case CellValue::Kind::Error:
      out += "#ERR:";
      out += cell_error_name(cell.as_error());
      return;
    case CellValue::Kind::Text:
    case CellValue::Kind::IsoDateTime:
    case CellValue::Kind::IsoDuration:
      out += cell.as_text();
      return;
  }
}

std::string cell_to_text(const CellValue& cell) {
  std::string out;
  append_cell_text(cell, out);
  return out;
}

std::string shortest_plain_decimal(double value) {
  std::string out;
  append_plain_decimal(value, out);
  return out;
}

}  // namespace vexmar::parse
