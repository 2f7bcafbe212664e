/*
 * Builds JSON text by appending to one string, with a stack of flags that decides where commas go.
 * Every begin call, key and plain value passes through before_value, which reads the state the
 * earlier calls left behind. Nesting is not checked: the caller pairs each begin with its end and
 * follows each key with one value. The string escaping stands outside the class, so a lone string
 * can be written without a writer.
 */
#include "commands/json_writer.h"

#include <charconv>

namespace vexmar::commands {

void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  size_t run_begin = 0;
  for (size_t idx = 0; idx < text.size(); ++idx) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed
    // and would be taken for control characters.
    unsigned char c = static_cast<unsigned char>(text[idx]);
    // Plain bytes just lengthen the current run, which is copied in one append at the next escape
    // or after the loop. For a"b that appends a, then the escaped quote, then b.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run_begin, idx - run_begin);
    run_begin = idx + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run_begin, text.size() - run_begin);
  out += '"';
}

std::string json_string(std::string_view text) {
  std::string out;
  write_json_string(out, text);
  return out;
}

void JsonWriter::before_value() {
  // The key has already placed the comma for its member, so its value takes none. Clearing the
  // flag lets the next key get its comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!container_has_items_.empty()) {
    if (container_has_items_.back()) out_ += ',';
    container_has_items_.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  container_has_items_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  // The enclosing container was marked as non-empty when this one began, so a following sibling
  // gets its comma. Calling this with nothing open would pop an empty vector, which is undefined.
  container_has_items_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  container_has_items_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  container_has_items_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  write_json_string(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  write_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::uint(uint64_t value) {
  before_value();
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
  return *this;
}

JsonWriter& JsonWriter::string_array(const std::vector<std::string>& texts) {
  begin_array();
  for (const std::string& text : texts) string(text);
  return end_array();
}

}  // namespace vexmar::commands
