/*
 * Checks the UTF-8 helpers against byte sequences written out by hand. Encoding and decoding are
 * run as a round trip at the edges of each width, then decoding alone on malformed and cut-off
 * input, and last the counting and cutting of a text that mixes all four widths.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar {
namespace {

TEST(Unicode, EncodesEachWidthAtItsBoundaries) {
  struct Case {
    uint32_t code_point;
    std::string bytes;
  };
  // Apart from U+FFFD these are the first and last code points of each width: 0x7F is the last to
  // fit one byte, and 0x80 needs two, C2 80.
  const std::vector<Case> cases = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // The "x" already there must survive, which shows that the encoder appends.
    std::string out = "x";
    append_utf8(c.code_point, out);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.code_point;
    EXPECT_EQ(utf8_length(c.code_point), c.bytes.size()) << std::hex << c.code_point;
    Utf8Scalar back = decode_utf8(c.bytes);
    EXPECT_EQ(back.code_point, c.code_point);
    EXPECT_EQ(back.length, c.bytes.size());
  }
  // 0x3D from the high half shifted left by 10 is 0xF400; adding 0x200 from the low half and
  // 0x10000 gives 0x1F600.
  EXPECT_EQ(combine_surrogates(0xD83D, 0xDE00), 0x1F600u);
  EXPECT_EQ(combine_surrogates(0xDBFF, 0xDFFF), 0x10FFFFu);
}

TEST(Unicode, DecodingRefusesWhatIsNoScalarAndSaysHowFarItWasValid) {
  struct Case {
    std::string bytes;
    size_t invalid_length;  // 0: cut off by the end
  };
  // The length counts the bytes that could still begin a character: E2 82 is a good start, so "("
  // after it gives 2, while 9F can't follow E0, which gives 1.
  const std::vector<Case> cases = {
      {"\x80", 1},              // continuation byte as lead
      {"\xC0\xAF", 1},          // overlong lead byte
      {"\xC1\xBF", 1},          //
      {"\xF5\x80\x80\x80", 1},  // lead beyond U+10FFFF
      {"\xFF", 1},              //
      {"\xE0\x9F\xBF", 1},      // overlong three-byte form
      {"\xED\xA0\x80", 1},      // surrogate
      {"\xF0\x8F\xBF\xBF", 1},  // overlong four-byte form
      {"\xF4\x90\x80\x80", 1},  // above U+10FFFF
      {"\xC3(", 1},             // second byte no continuation
      {"\xE2\x82(", 2},         // third byte no continuation
      {"\xF0\x9F\x98(", 3},     // fourth byte no continuation
      {"\xC3", 0},              // cut off
      {"\xE2\x82", 0},          //
      {"\xF0\x9F\x98", 0},      //
  };
  for (const Case& c : cases) {
    Utf8Scalar scalar = decode_utf8(c.bytes);
    EXPECT_EQ(scalar.length, 0u) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scalar.invalid_length, c.invalid_length) << testing::PrintToString(c.bytes);
  }
}

TEST(Unicode, CountsScalarsAndCutsBetweenCharacters) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀: 1+2+3+4 bytes
  EXPECT_EQ(count_scalars(text), 4u);
  EXPECT_EQ(count_scalars(""), 0u);
  // Characters end at bytes 1, 3, 6 and 10. A limit of 5 falls inside the euro sign, so the cut
  // goes back to 3; a limit past the end gives the whole length, 10.
  const std::vector<std::pair<size_t, size_t>> cuts = {{0, 0}, {1, 1}, {2, 1}, {3, 3},   {4, 3},
                                                       {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (auto [max_bytes, cut] : cuts) EXPECT_EQ(utf8_cut(text, max_bytes), cut) << max_bytes;
}

}  // namespace
}  // namespace vexmar
