// Reading JSON that comes from outside the program: the page's messages, the settings file,
// update manifests. The parser itself nests without recursion, but writing, copying and
// comparing a value recurse once per level, so a document nested tens of thousands deep would
// overflow the stack long after it was read. Every such reader therefore goes through
// parse_json, which refuses documents nested deeper than json_depth_limit.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vexmar {

// Arrays and objects inside one another: the outermost counts as level 1. Far beyond what
// any of our documents needs, far below what any thread's stack can walk.
inline constexpr std::size_t json_depth_limit = 128;

enum class JsonFault { none, syntax, too_deep };

// The implicit special members are only as noexcept as nlohmann::json makes them.
struct ParsedJson {      // NOLINT(bugprone-exception-escape)
  nlohmann::json value;  // null unless ok()
  JsonFault fault = JsonFault::none;
  // Why it failed: the parser's message, or json_too_deep_text().
  std::string message;

  bool ok() const { return fault == JsonFault::none; }
  explicit operator bool() const { return ok(); }
};

// Parses one whole JSON text (RFC 8259, no comments).
ParsedJson parse_json(std::string_view text);

// "nested deeper than 128 levels"
std::string json_too_deep_text();

}  // namespace vexmar
