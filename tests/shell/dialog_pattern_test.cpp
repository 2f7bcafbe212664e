/*
 * Checks that extension_pattern gives each letter both cases and leaves digits alone.
 */
#include <gtest/gtest.h>

#include "shell/dialog_plugin.h"

namespace vexmar::shell {
namespace {

TEST(DialogFilter, ExtensionsMatchInAnyLetterCase) {
  // A lone star still matches everything, while one inside an extension is bracketed to match
  // itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"csv", "*.[cC][sS][vV]"},
      {"XLSX", "*.[xX][lL][sS][xX]"},
      {"mp4", "*.[mM][pP]4"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"*", "*"},
      {"a*b", "*.[aA][*][bB]"},
  };
  for (const auto& [extension, pattern] : cases)
    EXPECT_EQ(extension_pattern(extension), pattern) << extension;
}

}  // namespace
}  // namespace vexmar::shell
