// Compact JSON text for answers: no blanks between tokens; strings escape only the quote,
// the backslash and the control characters (\b \t \n \f \r, others as \u00xx) and keep
// every other byte as it is, so UTF-8 text passes through unchanged and never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexmar::commands {

// Appends `text` as one JSON string, quotes included.
void write_json_string(std::string& out, std::string_view text);

// `text` as one JSON string, quotes included.
std::string json_string(std::string_view text);

// Writes one JSON value in order; commas and colons are placed by the writer.
//   JsonWriter w; w.begin_object().key("a").uint(1).key("b").string_array(v).end_object();
//   std::string json = w.take();
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // A member name inside an object; the next call writes its value.
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& uint(uint64_t value);
  JsonWriter& string_array(const std::vector<std::string>& texts);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  std::vector<bool> container_has_items_;  // one entry per open object or array
  bool after_key_ = false;
};

}  // namespace vexmar::commands
