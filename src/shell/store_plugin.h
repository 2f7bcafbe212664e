// The settings store plugin ("plugin:store|load", "|get", "|set", "|has", "|save"): JSON files
// under the per-user config folder of the application's identifier,
// $XDG_CONFIG_HOME/<identifier>/.
//   load {path, options: {defaults, autoSave}} -> {"rid": store id, "notice": text (only when
//     there is one)}; every load of a name shares one store and reads the file again. The
//     notice tells the user, once, that a damaged file was kept aside (SettingsStore::reload).
//   get {rid, key} -> {"exists": bool, "value": ...}
//   set {rid, key, value} -> null      has {rid, key} -> bool
//   save {rid} -> null: merges this window's set keys into the file (SettingsStore::save)
#pragma once

#include <filesystem>
#include <memory>

#include "config/app_config.h"
#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_store_plugin(const config::AppConfig& config);
std::unique_ptr<Plugin> make_store_plugin_in(std::filesystem::path folder);

}  // namespace vexmar::shell
