// Which release a signature vouches for. The trusted comment of a minisign signature is
// covered by its global signature, so a release signed as "vexmar 0.1.2 linux-x86_64" cannot
// be offered under a higher version: tools/sign_release.sh writes the comment, and the updater
// installs only a release whose comment names exactly the version and platform on offer.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::updater {

// "vexmar {version} {platform}"
std::string release_trusted_comment(std::string_view version, std::string_view platform);

// Succeeds when an authentic trusted comment names exactly `version` and `platform`: three
// words separated by blanks or tabs, "vexmar", the version text as the manifest gives it and
// the platform key. Fails with "The offered update is not version {version} for {platform}:
// its signature names \"{comment}\"".
Status check_release_comment(std::string_view comment, std::string_view version, std::string_view platform);

}  // namespace vexmar::updater
