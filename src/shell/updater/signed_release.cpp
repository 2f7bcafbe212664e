/*
 * Writes and checks the comment that ties a signature to one product, version and platform, as
 * three words in a fixed order.
 */
#include "shell/updater/signed_release.h"

#include <vector>

#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

constexpr std::string_view kProduct = "vexmar";

// Runs of blanks and tabs count as one separator, and the views point into `text`.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t", pos);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

}  // namespace

std::string release_trusted_comment(std::string_view version, std::string_view platform) {
  return std::string(kProduct) + " " + std::string(version) + " " + std::string(platform);
}

Status check_release_comment(std::string_view comment, std::string_view version, std::string_view platform) {
  std::vector<std::string_view> words = words_of(comment);
  // The count is tested first, so the indexing stays in range and extra words are refused.
  // Versions are compared as text, not by precedence: "v0.2.0" does not match "0.2.0".
  bool names_this_release =
      words.size() == 3 && words[0] == kProduct && words[1] == version && words[2] == platform;
  if (!names_this_release) return release_mismatch(version, platform, comment);
  return ok_status();
}

}  // namespace vexmar::updater
