#include "base/json_read.h"

namespace vexmar {

namespace {

// The offset of the bracket that opens level json_depth_limit + 1, or npos. Brackets count
// only outside strings; for any text the parser accepts, that is exactly its nesting.
std::size_t too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    char c = text[idx];
    if (in_string) {
      if (c == '\\') {
        ++idx;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > json_depth_limit) return idx;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string json_too_deep_text() {
  return "nested deeper than " + std::to_string(json_depth_limit) + " levels";
}

ParsedJson parse_json(std::string_view text) {
  ParsedJson parsed;
  if (too_deep_at(text) != std::string_view::npos) {
    parsed.fault = JsonFault::too_deep;
    parsed.message = json_too_deep_text();
    return parsed;
  }
  try {
    parsed.value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    parsed.value = nullptr;
    parsed.fault = JsonFault::syntax;
    parsed.message = error.what();
  }
  return parsed;
}

}  // namespace vexmar
