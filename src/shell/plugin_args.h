// Reading a plugin request's arguments with one error text for every missing or mistyped one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

struct ArgReader {
  const std::string& plugin;
  const std::string& operation;
  const nlohmann::json& args;

  Result<std::string> text(const char* name) const {
    auto it = args.is_object() ? args.find(name) : args.end();
    if (!args.is_object() || it == args.end() || !it->is_string()) {
      return fail(argument_not_string_text(plugin, operation, name));
    }
    return it->get<std::string>();
  }

  Result<std::uint32_t> id(const char* name) const {
    auto it = args.is_object() ? args.find(name) : args.end();
    if (!args.is_object() || it == args.end() || !it->is_number_unsigned() ||
        it->get<std::uint64_t>() > UINT32_MAX) {
      return fail(argument_not_id_text(plugin, operation, name));
    }
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }

  // The member, or an empty object when absent or null.
  nlohmann::json object_or_empty(const char* name) const {
    if (!args.is_object()) return nlohmann::json::object();
    auto it = args.find(name);
    return it != args.end() && it->is_object() ? *it : nlohmann::json::object();
  }
};

}  // namespace vexmar::shell
