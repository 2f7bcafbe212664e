// The updater plugin made from a complete setup, so tests can choose the program file it
// replaces; the shell uses make_updater_plugin of updater_plugin.h.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/updater/updater.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterSetup setup);

}  // namespace vexmar::shell
