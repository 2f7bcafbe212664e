// The plugin namespaces the shell knows, with their operations and default sets; the
// permission manifests and the grants are both made from this one table.
#pragma once

#include <span>
#include <string_view>

namespace vexmar::config {

struct PluginDescription {
  std::string_view name;  // as in "plugin:<name>|<operation>"
  std::span<const std::string_view> operations;
  std::span<const std::string_view> default_operations;
  bool built_into_core;  // one of the shell core's own plugins, in "core:default"
};

std::span<const PluginDescription> plugin_table();

// Permission identifiers selected for window "main": "<plugin>:<permission>", where the
// shell core's own set is "core:default".
std::span<const std::string_view> main_window_capability();

}  // namespace vexmar::config
