// The back end's one entry for page requests that name no plugin operation.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace vexmar::commands {

// Raw bytes, for a page that passed a byte buffer in place of an argument object.
struct BytesPayload {
  std::string bytes;
};

using Payload = std::variant<nlohmann::json, BytesPayload>;

// One answer of a request: `ok` with the result as JSON text, or not ok with the error value
// as JSON text (always one JSON string holding the error text).
struct Answer {
  bool ok = false;
  std::string json;
};

struct CommandRequest {
  std::string command;
  Payload payload;
  std::function<void(Answer)> answer;  // called exactly once for the four commands
};

// Runs one of "parse_file", "get_preview", "merge_and_export", "reveal_in_explorer" to
// completion on the calling thread, answers, and returns true; any other name returns false
// without answering.
bool handle_invoke(CommandRequest request);

}  // namespace vexmar::commands
