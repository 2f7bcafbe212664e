/*
 * Turns JSON values into typed arguments or into the reason they are refused. The decoders at the
 * end check the value's type first and, on a mismatch, build the reason from describe_unexpected
 * and the wording in command_errors.h. They know neither the key nor the command; take_argument
 * wraps their reason with both.
 */
#include "commands/command_args.h"

#include "commands/command_errors.h"
#include "parse/workbooks/cell_value.h"

namespace vexmar::commands {

namespace {

// A string quoted and escaped the way the reasons show texts: quote, backslash, tab, CR, LF
// and NUL as two-character escapes, other control characters as \u{hex}.
std::string quoted_for_reason(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t idx = 0; idx < text.size(); ++idx) {
    unsigned char c = static_cast<unsigned char>(text[idx]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    bool c0_control = c < 0x20 || c == 0x7F;
    // U+0080..U+009F arrive as C2 80..C2 9F.
    bool c1_control = c == 0xC2 && idx + 1 < text.size() &&
                      static_cast<unsigned char>(text[idx + 1]) >= 0x80 &&
                      static_cast<unsigned char>(text[idx + 1]) <= 0x9F;
    if (c0_control || c1_control) {
      unsigned code = c1_control ? static_cast<unsigned char>(text[++idx]) : c;
      out += "\\u{";
      if (code >= 0x10) out += kHex[code >> 4];
      out += kHex[code & 0xF];
      out += '}';
      continue;
    }
    // Other multi-byte characters pass through here one byte at a time, unchanged.
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

// Floating-point values always show a decimal point, so 0.0 reads "0.0", not "0".
std::string float_for_reason(double value) {
  std::string text = parse::shortest_plain_decimal(value);
  // A value of 5 whose text has no point becomes 5.0; the three non-finite names must stay as they
  // are.
  if (text.find('.') == std::string::npos && text != "NaN" && text != "inf" && text != "-inf") text += ".0";
  return text;
}

}  // namespace

std::string describe_unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The parser stores non-negative integers as unsigned and negative ones as signed. Reading
    // each with its own type keeps values above the int64_t maximum from turning negative.
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_for_reason(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      return "string " + quoted_for_reason(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type_reason(const nlohmann::json& value, const std::string& expected) {
  return errors::invalid_type(describe_unexpected(value), expected);
}

std::string invalid_value_reason(const nlohmann::json& value, const std::string& expected) {
  return errors::invalid_value(describe_unexpected(value), expected);
}

std::string invalid_length_reason(size_t n, const std::string& expected) {
  return errors::invalid_length(n, expected);
}

std::string missing_field_reason(const std::string& key) { return errors::missing_field(key); }

std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& reason) {
  return errors::invalid_args(key, command, reason);
}

Result<std::string> text_argument(const nlohmann::json& value) {
  // The check comes first because get throws on a value of another type, and a refusal here must
  // be a Result.
  if (!value.is_string()) return fail(invalid_type_reason(value, "a string"));
  return value.get<std::string>();
}

Result<bool> boolean_argument(const nlohmann::json& value) {
  if (!value.is_boolean()) return fail(invalid_type_reason(value, "a boolean"));
  return value.get<bool>();
}

// Stops at the first element that is not a string, and the reason names that element rather than
// the list: ["a", 5] gives "invalid type: integer `5`, expected a string". An empty array is
// accepted and gives an empty list.
Result<std::vector<std::string>> text_list_argument(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type_reason(value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (!element.is_string()) return fail(invalid_type_reason(element, "a string"));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace vexmar::commands
