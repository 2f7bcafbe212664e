/*
 * Answers the page's store requests by passing them to SettingsStore objects. "load" opens a store
 * by name and returns its id; the other operations need that id as "rid" and find the store
 * through it. Each path through call ends in one resolve or reject.
 */
#include "shell/store_plugin.h"

#include <glib.h>

#include "shell/plugin_args.h"
#include "shell/settings_store.h"

namespace vexmar::shell {

namespace {

class StorePlugin final : public Plugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : stores_(std::move(folder)) {}

  std::string name() const override { return "store"; }

  void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) override {
    const std::string plugin = name();
    ArgReader read{plugin, operation, args};
    if (operation == "load") {
      auto path = read.text("path");
      if (!path) return reply.reject(path.error());
      nlohmann::json options = read.object_or_empty("options");
      // Without "defaults" the store gets an empty object, so keys missing from the file have no
      // value.
      nlohmann::json defaults = options.contains("defaults") ? options["defaults"] : nlohmann::json::object();
      auto auto_save_arg = options.find("autoSave");
      // Only a JSON true turns auto-save on; 1 or "true" count as off.
      bool auto_save =
          auto_save_arg != options.end() && auto_save_arg->is_boolean() && auto_save_arg->get<bool>();
      auto id = stores_.load(*path, defaults, auto_save);
      if (!id) return reply.reject(id.error());
      nlohmann::json answer{{"rid", *id}};
      // find needs no null check here, because load has just answered this id.
      if (auto notice = stores_.find(*id)->take_notice()) answer["notice"] = std::move(*notice);
      return reply.resolve(answer);
    }
    // Checked before the arguments, so an unknown operation is reported as such even when "rid" is
    // missing too.
    if (operation != "get" && operation != "set" && operation != "has" && operation != "save") {
      return reply.reject(unknown_operation_text(plugin, operation));
    }
    auto id = read.id("rid");
    if (!id) return reply.reject(id.error());
    SettingsStore* store = stores_.find(*id);
    if (!store) return reply.reject(unknown_store_text(*id));
    if (operation == "save") {
      // A notice the save gives (a damaged file kept aside) goes with the next load's answer.
      Status saved = store->save();
      return saved ? reply.resolve(nullptr) : reply.reject(saved.error());
    }
    auto key = read.text("key");
    if (!key) return reply.reject(key.error());
    if (operation == "get") {
      auto value = store->get(*key);
      // "exists" lets the page tell a key whose value is null from a key without a value.
      return reply.resolve(value ? nlohmann::json{{"exists", true}, {"value", *value}}
                                 : nlohmann::json{{"exists", false}});
    }
    if (operation == "has") return reply.resolve(store->has(*key));
    auto value = args.find("value");
    // A request without "value" sets the key to null; it does not remove it.
    Status stored = store->set(*key, value != args.end() ? *value : nlohmann::json(nullptr));
    return stored ? reply.resolve(nullptr) : reply.reject(stored.error());
  }

 private:
  SettingsStores stores_;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin_in(std::filesystem::path folder) {
  return std::make_unique<StorePlugin>(std::move(folder));
}

std::unique_ptr<Plugin> make_store_plugin(const config::AppConfig& config) {
  return make_store_plugin_in(std::filesystem::path(g_get_user_config_dir()) / config.identifier);
}

}  // namespace vexmar::shell
