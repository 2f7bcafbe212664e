// The plugin for opening links and programs ("plugin:opener|..."). It is registered so its
// operations have names the grants can refuse, and the grants refuse every one of them; the
// plugin itself opens nothing.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_opener_plugin();

}  // namespace vexmar::shell
