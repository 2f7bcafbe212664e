/*
 * Answers queries about the application from a table filled once at construction, so a call is a
 * single lookup and the context is not read again.
 */
#include "shell/app_plugin.h"

#include <map>

#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

class AppPlugin final : public Plugin {
 public:
  // The null pointer becomes a JSON null, so "bundle_type" is still found in the table and
  // resolves with null instead of being rejected.
  AppPlugin(const config::AppContext& context, std::string shell_version)
      : answers_{
            {"name", context.package.package_name},
            {"version", version_text(context.package.package_version)},
            {"identifier", context.config.identifier},
            {"shell_version", std::move(shell_version)},
            {"bundle_type", nullptr},
        } {}

  std::string name() const override { return "app"; }

  // Every answer is fixed for the life of the process.
  void call(const std::string& operation, const nlohmann::json&, PluginReply reply) override {
    auto answer = answers_.find(operation);
    if (answer == answers_.end()) return reply.reject(not_available_text(name(), operation));
    reply.resolve(answer->second);
  }

 private:
  std::map<std::string, nlohmann::json> answers_;
};

}  // namespace

std::string version_text(const config::SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  // Pre-release precedes build, as semantic versioning orders them: 1.2.3 with "rc.1" and "7"
  // gives "1.2.3-rc.1+7". An empty part drops its separator too.
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

std::unique_ptr<Plugin> make_app_plugin(const config::AppContext& context, std::string shell_version) {
  return std::make_unique<AppPlugin>(context, std::move(shell_version));
}

}  // namespace vexmar::shell
