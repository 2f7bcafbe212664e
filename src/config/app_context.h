// Everything start-up hands to the shell: configuration, package description, window icon,
// access grants and page files. Built once by build_context and never changed.
#pragma once

#include "config/access_grants.h"
#include "config/app_config.h"
#include "config/asset_table.h"

namespace vexmar::config {

struct AppContext {
  AppConfig config;
  PackageDescription package;
  const WindowIcon* default_window_icon = nullptr;
  const WindowIcon* app_icon = nullptr;  // none
  AccessGrants grants;
  PageFiles page;
};

// Straight-line construction from constant data; throws std::runtime_error only if a
// compiled-in constant does not parse, which start-up reports as a failed context creation.
AppContext build_context(PageFiles page);

}  // namespace vexmar::config
