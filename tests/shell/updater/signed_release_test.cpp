/*
 * Checks which trusted comments count as naming the offered release: the program name, the version
 * and the platform, in that order and nothing more. Spaces and tabs may vary around the three
 * words, but the words themselves must match exactly.
 */
#include "shell/updater/signed_release.h"

#include <gtest/gtest.h>

namespace vexmar::updater {
namespace {

TEST(SignedRelease, AcceptsOnlyExactlyTheOfferedVersionAndPlatform) {
  struct Case {
    const char* comment;
    bool accepted;
  };
  // Versions are compared as text, not by precedence. So "0.2.0+build.7" and "v0.2.0" are refused,
  // although they rank equal to 0.2.0 as versions.
  const Case cases[] = {
      // valid
      {"vexmar 0.2.0 linux-x86_64", true},
      {"vexmar\t0.2.0\tlinux-x86_64", true},
      {"  vexmar  0.2.0 linux-x86_64 ", true},
      // another release
      {"vexmar 0.1.2 linux-x86_64", false},
      {"vexmar 0.2.0 windows-x86_64", false},
      {"vexmar 0.2.0-rc.1 linux-x86_64", false},
      {"vexmar 0.2.0+build.7 linux-x86_64", false},
      {"vexmar v0.2.0 linux-x86_64", false},
      {"vexmar 0.2 linux-x86_64", false},
      {"vexmar 0.2.00 linux-x86_64", false},
      {"vexmar 0.2.0 linux-x86_64-musl", false},
      {"vexmar 0.2.0 linux", false},
      {"othertool 0.2.0 linux-x86_64", false},
      {"Vexmar 0.2.0 linux-x86_64", false},
      // not this form
      {"", false},
      {"vexmar", false},
      {"vexmar 0.2.0", false},
      {"vexmar 0.2.0 linux-x86_64 0.1.2", false},
      {"vexmar linux-x86_64 0.2.0", false},
      {"vexmar 0.2.0,linux-x86_64", false},
      {"vexmar-0.2.0-linux-x86_64", false},
      {"timestamp:1765000000\tfile:vexmar-0.2.0\thashed", false},
      {"timestamp:1765000000 file:vexmar 0.2.0 linux-x86_64", false},
  };
  for (const Case& c : cases) {
    Status checked = check_release_comment(c.comment, "0.2.0", "linux-x86_64");
    EXPECT_EQ(checked.ok(), c.accepted) << '"' << c.comment << '"';
    if (!checked) {
      // The comment is quoted unchanged, with its tabs and outer spaces, so the message shows what
      // was really signed.
      EXPECT_EQ(checked.error(),
                "The offered update is not version 0.2.0 for linux-x86_64: its signature names \"" +
                    std::string(c.comment) + "\"");
    }
  }
  // A pre-release is named exactly as the manifest offers it.
  EXPECT_TRUE(check_release_comment("vexmar 1.0.0-rc.2 linux-x86_64", "1.0.0-rc.2", "linux-x86_64"));
  // The final release does not stand in for its pre-release, even though it ranks higher.
  EXPECT_FALSE(check_release_comment("vexmar 1.0.0 linux-x86_64", "1.0.0-rc.2", "linux-x86_64"));
}

}  // namespace
}  // namespace vexmar::updater
