// The update manifest served by the update endpoints: a JSON object with `version`, `notes`,
// `pub_date` and `platforms`, whose entry per platform names the artifact's `url` and
// `signature` (base64 of its minisign signature file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/updater/semver.h"

namespace vexmar::updater {

struct PlatformRelease {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  std::string version_text;
  SemVer version;
  std::string notes;
  std::optional<std::string> pub_date;
  // This platform's entry; a manifest may list other platforms only.
  std::optional<PlatformRelease> platform;
};

// Reads a manifest and picks the entry of platform `target`. Fails with
// "Invalid update manifest: {why}" when the document or a field this platform needs is
// malformed; entries of other platforms are not looked at.
Result<ReleaseManifest> parse_release_manifest(std::string_view json_text, std::string_view target);

}  // namespace vexmar::updater
