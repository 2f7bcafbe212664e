// The settings store plugin ("plugin:store|load", "|get", "|set", "|has", "|save"): JSON files
// under the per-user config folder of the application's identifier,
// $XDG_CONFIG_HOME/<identifier>/.
//   load {path, options: {defaults, autoSave}} -> store id; every load of a name shares one store
//   get {rid, key} -> {"exists": bool, "value": ...}
//   set {rid, key, value} -> null      has {rid, key} -> bool      save {rid} -> null
#pragma once

#include <filesystem>
#include <memory>

#include "config/app_config.h"
#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_store_plugin(const config::AppConfig& config);
std::unique_ptr<Plugin> make_store_plugin_in(std::filesystem::path folder);

}  // namespace vexmar::shell
