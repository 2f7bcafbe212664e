// vexmar-invoke: the command bridge without a window. Reads one request per line on standard
// input, {"cmd": NAME, "args": PAYLOAD} or {"cmd": NAME, "bytes": BASE64}, hands it to the
// command handler exactly as the shell does, and writes one line per request:
// {"ok": ANSWER} or {"err": ERROR}. For tests, diagnostics and benchmarks.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/json_read.h"
#include "commands/command_errors.h"
#include "commands/invoke.h"
#include "commands/json_writer.h"

namespace {

using vexmar::commands::Answer;

// Gathers six bits per character and emits a byte whenever eight are ready. "TWE=" gives 19, 22
// and 4: after two characters the buffer is 1238 with 12 bits, and 1238 >> 4 is 77, 'M'; the third
// yields 'a' and leaves two bits, which are dropped.
std::optional<std::string> decode_base64(const std::string& text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  size_t idx = 0;
  for (; idx < text.size() && text[idx] != '='; ++idx) {
    int value = value_of(text[idx]);
    if (value < 0) return std::nullopt;
    // Bits already emitted stay in the buffer and drift off the top; unsigned shifts make that
    // well defined, and the 0xFF mask hides them.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Padding may be absent, but once it starts only more '=' may follow: "TQ=A" gives nullopt.
  for (; idx < text.size(); ++idx) {
    if (text[idx] != '=') return std::nullopt;
  }
  return out;
}

// The text must be encoded as JSON here because main prints the answer's json unescaped.
Answer error_answer(const std::string& text) { return Answer{false, vexmar::commands::json_string(text)}; }

Answer answer_line(const std::string& line) {
  vexmar::ParsedJson parsed = vexmar::parse_json(line);
  if (!parsed) return error_answer("invalid request: " + parsed.message);
  nlohmann::json& request = parsed.value;
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    return error_answer("invalid request: expected an object with a string \"cmd\"");
  }
  vexmar::commands::CommandRequest command;
  command.command = request["cmd"].get<std::string>();
  // "bytes" wins when both keys are present, and a request with neither gets an empty object.
  if (request.contains("bytes")) {
    std::optional<std::string> bytes;
    // A non-string value leaves the optional empty, so it shares the error for bad base64; an
    // empty string decodes to an empty payload.
    if (request["bytes"].is_string()) bytes = decode_base64(request["bytes"].get<std::string>());
    if (!bytes) return error_answer("invalid request: \"bytes\" is not base64 text");
    command.payload = vexmar::commands::BytesPayload{std::move(*bytes)};
  } else if (request.contains("args")) {
    command.payload = std::move(request["args"]);
  } else {
    command.payload = nlohmann::json::object();
  }

  std::optional<Answer> answer;
  // The callback writes to a local by reference, so it must run before this function returns.
  command.answer = [&answer](Answer given) { answer = std::move(given); };
  // Copied first because the request is moved into the handler, and the error below still needs
  // the name.
  std::string name = command.command;
  if (!vexmar::commands::handle_invoke(std::move(command))) {
    return error_answer(vexmar::commands::errors::command_not_found(name));
  }
  if (!answer) return error_answer("the command gave no answer");
  return *answer;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    Answer answer = answer_line(line);
    // Flushed per line so that a caller waiting on this reply can send its next request.
    std::cout << (answer.ok ? "{\"ok\": " : "{\"err\": ") << answer.json << "}\n" << std::flush;
  }
  return 0;
}
