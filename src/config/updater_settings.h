// The updater plugin's settings, compiled in from the build settings VEXMAR_UPDATE_ENDPOINTS,
// VEXMAR_UPDATE_PUBKEY and VEXMAR_UPDATE_TEST_CA.
#pragma once

#include <string>
#include <vector>

namespace vexmar::config {

struct UpdaterSettings {
  // HTTPS addresses of the update manifest, in the order they are tried: the content-delivery
  // host first, the maker's update host second.
  std::vector<std::string> endpoints;
  // Base64 text of the minisign public-key file that every downloaded installer is checked
  // against.
  std::string pubkey;
  // PEM text of the only CA trusted for the endpoints; empty (every release build) means the
  // system's CAs. Only test builds embed one.
  std::string trusted_ca_pem;
};

}  // namespace vexmar::config
