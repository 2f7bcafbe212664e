#include "shell/opener_plugin.h"

#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  // Reached only if the grants ever allowed one of its operations; it still opens nothing,
  // since links and programs started from the page are not part of this application.
  void call(const std::string&, const nlohmann::json&, PluginReply reply) override {
    reply.reject(opener_disabled_text());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace vexmar::shell
