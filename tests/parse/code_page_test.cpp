#include "parse/text/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmar::parse {
namespace {

std::string decode(uint16_t number, std::string_view bytes) {
  std::string out = ">";
  CodePage(number).append_text(bytes, out);
  return out.substr(1);
}

TEST(CodePage, DecodesSingleAndDoubleByteCodePages) {
  struct Case {
    uint16_t number;
    std::string_view bytes;
    const char* text;
  };
  const Case cases[] = {
      {1252, "caf\xE9 \x80\x9F", "café €Ÿ"},
      {1252, "\x81\x8D", "\xC2\x81\xC2\x8D"},  // unassigned: their Latin-1 control characters
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1250, "\x8A\xE8", "Šč"},
      {437, "\x82\xB0", "é░"},
      {10000, "\x8E\xA5", "é•"},
      {932, "\x95\x5C\x8E\xA6", "表示"},  // a trail byte 0x5C is no backslash
      {932, "\xB6\xC0\xB6\xC5 abc\\", "ｶﾀｶﾅ abc\\"},
      {936, "\xD6\xD0\xCE\xC4", "中文"},
      {949, "\xC7\xD1\xB1\xDB", "한글"},
      {950, "\xA4\xA4\xA4\xE5", "中文"},
      {932, "plain ASCII", "plain ASCII"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + c.text);
    EXPECT_EQ(CodePage(c.number).number(), c.number);
    EXPECT_EQ(decode(c.number, c.bytes), c.text);
  }
}

TEST(CodePage, UndefinedBytesAndCutCharactersBecomeReplacementCharacters) {
  EXPECT_EQ(decode(932, "a\x95"), "a\uFFFD");      // a lead byte without its trail
  EXPECT_EQ(decode(932, "\xA0z"), "\uFFFDz");      // a byte Shift-JIS does not define
  EXPECT_EQ(decode(1253, "\xAA\xE1"), "\uFFFDα");  // unassigned in Greek
}

TEST(CodePage, NumbersWithoutAn8BitCodePageFallBackToWindows1252) {
  // 1200 is UTF-16, 367 US-ASCII (read as its superset), 0 and 65000 name nothing decodable here.
  for (uint16_t number : {uint16_t{1200}, uint16_t{367}, uint16_t{0}, uint16_t{65000}}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(CodePage(number).number(), kWindows1252);
    EXPECT_EQ(decode(number, "\xE9\x80"), "é€");
  }
  EXPECT_EQ(CodePage().number(), kWindows1252);
}

}  // namespace
}  // namespace vexmar::parse
