// Every error text of the updater in one place; the page shows them under its failure box.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::updater {

inline Failure invalid_version(std::string_view text) {
  return fail("Invalid version: " + std::string(text));
}

// The shared opening for a key that cannot be used. The reason is appended as it stands, so
// callers pass a lowercase clause without a full stop, as in "Invalid update public key: the key
// is not base64 text".
inline Failure invalid_public_key(std::string_view why) {
  return fail("Invalid update public key: " + std::string(why));
}
inline Failure key_not_base64() { return invalid_public_key("the key is not base64 text"); }
inline Failure key_line_missing() { return invalid_public_key("the key file has no key line"); }
inline Failure key_line_malformed() { return invalid_public_key("the key line is malformed"); }
inline Failure key_not_ed25519() { return invalid_public_key("the key is not an Ed25519 key"); }

// The opening for signature text whose form is wrong. A readable signature that fails a check gets
// one of the mismatch texts further down, which do not carry this opening.
inline Failure invalid_signature(std::string_view why) {
  return fail("Invalid update signature: " + std::string(why));
}
inline Failure signature_not_base64() { return invalid_signature("the signature is not base64 text"); }
inline Failure signature_incomplete() { return invalid_signature("the signature file is incomplete"); }
inline Failure signature_line_malformed() { return invalid_signature("the signature line is malformed"); }
inline Failure signature_algorithm_unknown() {
  return invalid_signature("the signature algorithm is unknown");
}
inline Failure trusted_comment_missing() { return invalid_signature("the trusted comment is missing"); }
inline Failure global_signature_malformed() { return invalid_signature("the global signature is malformed"); }

// Steps below the texts above; their callers wrap them.
inline Failure sodium_unavailable() { return fail("libsodium could not start"); }
inline Failure not_base64() { return fail("not base64"); }
inline Failure signature_key_mismatch() {
  return fail("The update was signed with another key than the trusted one");
}
inline Failure signature_mismatch() {
  return fail("The update's signature does not match the downloaded file");
}
inline Failure trusted_comment_mismatch() {
  return fail("The update signature's trusted comment is not authentic");
}
// Sets what was expected against what the signature's comment says. The comment is quoted whole
// and unescaped. For version 2.0.0, platform linux-x86_64 and comment app 1.0.0 the text is: The
// offered update is not version 2.0.0 for linux-x86_64: its signature names "app 1.0.0".
inline Failure release_mismatch(std::string_view version, std::string_view platform,
                                std::string_view comment) {
  return fail("The offered update is not version " + std::string(version) + " for " + std::string(platform) +
              ": its signature names \"" + std::string(comment) + "\"");
}

// Updater::check fills causes with one endpoint_cause per failed endpoint, joined by "; ", so two
// dead endpoints still make one line of text.
inline Failure manifest_unavailable(std::string_view causes) {
  return fail("Could not fetch a valid update manifest: " + std::string(causes));
}
// One endpoint's cause among those manifest_unavailable lists.
inline std::string endpoint_cause(std::string_view endpoint, std::string_view cause) {
  return std::string(endpoint) + ": " + std::string(cause);
}
inline Failure invalid_manifest(std::string_view why) {
  return fail("Invalid update manifest: " + std::string(why));
}
inline Failure manifest_not_json() { return invalid_manifest("not JSON"); }
inline Failure manifest_not_object() { return invalid_manifest("not a JSON object"); }
// The backtick is a char, so the std::string around field must stay: it is what makes + join text.
// For version the result is "Invalid update manifest: `version` is missing".
inline Failure manifest_field_missing(std::string_view field) {
  return invalid_manifest('`' + std::string(field) + "` is missing");
}
inline Failure manifest_field_not_text(std::string_view field) {
  return invalid_manifest('`' + std::string(field) + "` is not text");
}
inline Failure platform_entry_not_object() { return invalid_manifest("the platform entry is not an object"); }
inline Failure platform_entry_incomplete() {
  return invalid_manifest("the platform entry lacks `url` or `signature`");
}
// Does not use the invalid_manifest opening, because a manifest without this platform is still
// valid. Updater::check reports it only once the version has proved newer.
inline Failure platform_missing(std::string_view target) {
  return fail("The update manifest offers nothing for platform " + std::string(target));
}
inline Failure no_update_endpoints() { return fail("No update endpoints are configured"); }

// Fetching over HTTPS.
inline Failure transfer_not_started() { return fail("could not start an HTTPS transfer"); }
// Takes the limit, not the size received: 1048576 gives "the response is larger than 1048576
// bytes".
inline Failure response_too_large(uint64_t max_bytes) {
  return fail("the response is larger than " + std::to_string(max_bytes) + " bytes");
}
inline Failure transfer_deadline_passed(std::chrono::seconds deadline) {
  return fail("the transfer did not finish within " + std::to_string(deadline.count()) + " seconds");
}

inline Failure download_failed(std::string_view cause) {
  return fail("Could not download the update: " + std::string(cause));
}
inline Failure install_failed(std::string_view cause) {
  return fail("Could not install the update: " + std::string(cause));
}
// Replacing the program names the file a step failed on.
inline Failure program_file_failed(std::string_view path, std::string_view cause) {
  return fail(std::string(path) + ": " + std::string(cause));
}

// The plugin's answers to the page.
inline std::string unknown_update() { return "Unknown update: check for updates again"; }
// Answered when install names a known offer that has no stored artifact. This text is a plain
// string because the plugin passes it straight to the reply's reject, without a Result.
inline std::string update_not_downloaded() { return "The update has not been downloaded"; }
inline std::string failed_to_spawn_thread(std::string_view cause) {
  return "Failed to spawn thread: " + std::string(cause);
}

}  // namespace vexmar::updater
