// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence order, used to
// decide whether an offered release is newer than the running program.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vexmar::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated pre-release identifiers; empty for a release. Build metadata is dropped
  // because it takes no part in precedence.
  std::vector<std::string> pre_release;
};

// Parses a version text; a leading "v" is accepted, as release tags often carry one.
// Fails with "Invalid version: {text}".
Result<SemVer> parse_semver(std::string_view text);

// Precedence order: numeric parts first, then a pre-release sorts below its release and
// pre-release identifiers compare numerically or by bytes.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vexmar::updater
