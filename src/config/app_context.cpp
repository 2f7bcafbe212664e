/*
 * Assembles the context object that start-up hands to the shell. The configuration is filled
 * first, because the package description takes its version number from it; the icon, the grants
 * and the caller's page files follow. A version that does not parse ends the build with an
 * exception.
 */
#include "config/app_context.h"

#include <stdexcept>
#include <utility>

namespace vexmar::config {

namespace {

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = "Vexmar";
  config.version = built_version();
  config.identifier = "com.vexmar.app";
  config.windows = {WindowSettings{}};
  config.dev_url = "http://localhost:3000/";
  config.frontend_dist = "../out";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.updater = built_updater_settings();
  return config;
}

PackageDescription build_package_description(const AppConfig& config) {
  auto version = parse_semantic_version(config.version);
  if (!version) throw std::runtime_error("invalid package version " + config.version);
  return PackageDescription{
      .package_name = "Vexmar",
      .package_version = *version,
      .authors = "Quorrin LLC",
      .description = "Vexmar \u2014 Excel/CSV/TSV file merger",
      .short_name = "vexmar",
  };
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(const std::string& text) {
  SemanticVersion version;
  std::string core = text;
  // The build part is cut off before the dash is searched, since it may hold dashes itself:
  // "1.2.3+a-b" gives build "a-b" and no pre-release.
  if (auto plus = core.find('+'); plus != std::string::npos) {
    version.build = core.substr(plus + 1);
    core.resize(plus);
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    version.pre_release = core.substr(dash + 1);
    core.resize(dash);
  }
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  std::size_t pos = 0;
  for (int part_idx = 0; part_idx < 3; ++part_idx) {
    std::size_t end = part_idx < 2 ? core.find('.', pos) : core.size();
    if (end == std::string::npos || end == pos || end - pos > 9) return std::nullopt;
    std::string number = core.substr(pos, end - pos);
    if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (number.size() > 1 && number[0] == '0') return std::nullopt;
    *parts[part_idx] = static_cast<unsigned>(std::stoul(number));
    pos = end + 1;
  }
  return version;
}

AppContext build_context(PageFiles page) {
  AppContext context;
  context.config = build_app_config();
  context.package = build_package_description(context.config);
  // Only the address is stored, so the icon must outlive the context.
  context.default_window_icon = &window_icon();
  context.grants = build_access_grants();
  context.page = std::move(page);
  return context;
}

}  // namespace vexmar::config
