// Taking a command's arguments from its payload by key, with the reasons the page sees.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/invoke.h"

namespace vexmar::commands {

// How a JSON value is named inside a reason: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_unexpected(const nlohmann::json& value);

// "invalid type: {unexpected}, expected {expected}"
std::string invalid_type_reason(const nlohmann::json& value, const std::string& expected);
// "invalid value: {unexpected}, expected {expected}"
std::string invalid_value_reason(const nlohmann::json& value, const std::string& expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length_reason(size_t n, const std::string& expected);
// "missing field `{key}`"
std::string missing_field_reason(const std::string& key);

// Decoders of the simple kinds of argument: the value, or one reason.
Result<std::string> text_argument(const nlohmann::json& value);
Result<bool> boolean_argument(const nlohmann::json& value);
Result<std::vector<std::string>> text_list_argument(const nlohmann::json& value);

// Finds the member `key` of the payload and decodes it with `decode`, or fails with the
// whole text "invalid args `{key}` for command `{command}`: {reason}" (bytes payload,
// missing key, or the decoder's reason).
template <typename T, typename Decode>
Result<T> take_argument(const Payload& payload, const std::string& command, const std::string& key,
                        Decode decode);

}  // namespace vexmar::commands

#include "commands/command_args_impl.h"
