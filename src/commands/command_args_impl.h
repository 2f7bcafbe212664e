// Template body of take_argument (see command_args.h).
#pragma once

#include "commands/command_errors.h"

namespace vexmar::commands {

// Declared here because the template below calls it, while its definition stays in
// command_args.cpp.
std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& reason);

template <typename T, typename Decode>
Result<T> take_argument(const Payload& payload, const std::string& command, const std::string& key,
                        Decode decode) {
  // Must come before std::get below, which would throw on a bytes payload.
  if (std::holds_alternative<BytesPayload>(payload)) {
    return fail(invalid_args_text(key, command, errors::bytes_payload_for_key(command, key)));
  }
  const nlohmann::json& object = std::get<nlohmann::json>(payload);
  auto member = object.is_object() ? object.find(key) : object.end();
  // A payload that is not an object counts as lacking the key. A member holding null is present,
  // so it reaches the decoder, and text_argument refuses it as an invalid type.
  if (!object.is_object() || member == object.end()) {
    return fail(invalid_args_text(key, command, errors::missing_required_key(command, key)));
  }
  Result<T> decoded = decode(*member);
  if (!decoded) return fail(invalid_args_text(key, command, decoded.error()));
  return decoded;
}

}  // namespace vexmar::commands
