// Every failure text of the command layer, in one place. The reasons an argument is refused
// for are worded like a JSON deserializer's; the command's whole text wraps the reason.
#pragma once

#include <cstddef>
#include <string>

namespace vexmar::commands::errors {

// Why an argument is refused; `unexpected` names the value as describe_unexpected does.
inline std::string invalid_type(const std::string& unexpected, const std::string& expected) {
  return "invalid type: " + unexpected + ", expected " + expected;
}
inline std::string invalid_value(const std::string& unexpected, const std::string& expected) {
  return "invalid value: " + unexpected + ", expected " + expected;
}
inline std::string invalid_length(size_t length, const std::string& expected) {
  return "invalid length " + std::to_string(length) + ", expected " + expected;
}
inline std::string missing_field(const std::string& key) { return "missing field `" + key + "`"; }
inline std::string bytes_payload_for_key(const std::string& command, const std::string& key) {
  return "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload";
}
inline std::string missing_required_key(const std::string& command, const std::string& key) {
  return "command " + command + " missing required key " + key;
}

// A command's whole text for a refused argument.
inline std::string invalid_args(const std::string& key, const std::string& command,
                                const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// A merge request's output format the engine does not write; answered once the merge has run.
inline std::string unknown_output_format(const std::string& format) {
  return "Unknown output format: " + format;
}

// Running commands.
inline std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }
inline const char* unknown_failure() { return "Unknown failure"; }
inline std::string could_not_open_explorer(const std::string& cause) {
  return "Could not open Explorer: " + cause;
}

}  // namespace vexmar::commands::errors
