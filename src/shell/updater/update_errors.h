// Every error text of the updater in one place; the page shows them under its failure box.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::updater {

inline Failure invalid_version(std::string_view text) { return fail("Invalid version: " + std::string(text)); }

inline Failure invalid_public_key(std::string_view why) {
  return fail("Invalid update public key: " + std::string(why));
}
inline Failure invalid_signature(std::string_view why) {
  return fail("Invalid update signature: " + std::string(why));
}
inline Failure signature_key_mismatch() {
  return fail("The update was signed with another key than the trusted one");
}
inline Failure signature_mismatch() { return fail("The update's signature does not match the downloaded file"); }
inline Failure trusted_comment_mismatch() { return fail("The update signature's trusted comment is not authentic"); }
inline Failure release_mismatch(std::string_view version, std::string_view platform,
                                std::string_view comment) {
  return fail("The offered update is not version " + std::string(version) + " for " + std::string(platform) +
              ": its signature names \"" + std::string(comment) + "\"");
}

inline Failure manifest_unavailable(std::string_view causes) {
  return fail("Could not fetch a valid update manifest: " + std::string(causes));
}
inline Failure invalid_manifest(std::string_view why) { return fail("Invalid update manifest: " + std::string(why)); }
inline Failure platform_missing(std::string_view target) {
  return fail("The update manifest offers nothing for platform " + std::string(target));
}
inline Failure no_update_endpoints() { return fail("No update endpoints are configured"); }

inline Failure download_failed(std::string_view cause) {
  return fail("Could not download the update: " + std::string(cause));
}
inline Failure install_failed(std::string_view cause) {
  return fail("Could not install the update: " + std::string(cause));
}

}  // namespace vexmar::updater
