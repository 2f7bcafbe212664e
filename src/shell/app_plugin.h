// The shell core's app operations ("plugin:app|<operation>"), what the application says about
// itself:
//   name -> "Vexmar"   version -> "0.1.3"   identifier -> "com.vexmar.app"
//   shell_version -> the version of the web engine the shell runs on (e.g. "2.50.6")
//   bundle_type -> null: the program does not know which package it was installed from
// The granted listener operations serve app events of mobile platforms and answer
// not_available_text(); nothing else reaches the plugin, since nothing else is granted.
#pragma once

#include <memory>
#include <string>

#include "config/app_context.h"
#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_app_plugin(const config::AppContext& context, std::string shell_version);

// "major.minor.patch", with "-pre" and "+build" when present.
std::string version_text(const config::SemanticVersion& version);

}  // namespace vexmar::shell
