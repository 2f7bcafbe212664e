/*
 * Checks how raw bytes become UTF-8 text and how a delimiter is picked from such text. A byte
 * order mark selects UTF-16 LE, UTF-16 BE or UTF-8 and is dropped; without one the bytes must be
 * valid UTF-8. Decoding is tried on strings in memory through decode_text and on files through
 * read_text_file, which can also fail with a system error. Error texts are compared whole, byte
 * index included.
 */
#include "parse/text/text_decode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/os_error.h"
#include "support/decode_text.h"
#include "support/temp_dir.h"

namespace vexmar::parse {
namespace {

// Takes ints so that values above 0x7F need no cast in the list, and appends them one by one so
// that zero bytes are kept. Characters can be mixed in, as in {'a', 0}.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// In the UTF-8 errors, "invalid" gives the number of bytes that fitted before the fault, at least
// 1: E2 82 41 gives 2 and F0 9F 98 41 gives 3. "Incomplete" means that the input ended inside a
// sequence, so E9 as the last byte is incomplete, while E9 before a comma is invalid. The index
// counts from after the mark: EF BB BF 63 61 66 E9 reports 3, not 6.
struct DecodeCase {
  const char* name;
  std::string input;
  bool ok;
  std::string expected;  // the text, or the error text
};

TEST(DecodeText, DecodesByMarkOrFailsWithExactText) {
  // In little-endian order AC 20 is U+20AC, three bytes in UTF-8, and 3D D8 00 DE is the surrogate
  // pair D83D DE00, which joins into the four bytes F0 9F 98 80. An odd byte at the end of UTF-16
  // input is dropped without an error, but half a surrogate pair is one. In the last case the
  // index is 33 letters, 2 bytes for the accented letter and 20 letters more: 55.
  const DecodeCase cases[] = {
      // valid
      {"empty", "", true, ""},
      {"one byte", "a", true, "a"},
      {"two bytes without mark", bytes({0x61, 0x62}), true, "ab"},
      {"utf16le mark alone", bytes({0xFF, 0xFE}), true, ""},
      {"utf16le odd byte dropped", bytes({0xFF, 0xFE, 0x41}), true, ""},
      {"utf16le odd byte after text", bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), true, "A"},
      {"utf16be odd byte after text", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), true, "A"},
      {"utf16le text", bytes({0xFF, 0xFE, 0x41, 0x00, 0x2C, 0x00, 0x42, 0x00}), true, "A,B"},
      {"utf16be text", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x3B, 0x00, 0x42}), true, "A;B"},
      {"utf16le beyond ascii", bytes({0xFF, 0xFE, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}), true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"utf16be surrogate pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x0A}), true,
       "\xF0\x9F\x98\x80\n"},
      {"utf8 mark alone", bytes({0xEF, 0xBB, 0xBF}), true, ""},
      {"utf8 mark dropped", bytes({0xEF, 0xBB, 0xBF, 0x61, 0x2C, 0x62}), true, "a,b"},
      {"utf8 multibyte", "caf\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80", true,
       "caf\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80"},
      {"long ascii then utf8", std::string(100, 'x') + "\xC3\xA9" + std::string(40, 'y'), true,
       std::string(100, 'x') + "\xC3\xA9" + std::string(40, 'y')},
      // invalid
      {"utf16le lone high surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}), false,
       "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
      {"utf16le high surrogate at end", bytes({0xFF, 0xFE, 0x41, 0x00, 0x00, 0xD8}), false,
       "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
      {"utf16be lone low surrogate", bytes({0xFE, 0xFF, 0xDC, 0x00, 0x00, 0x41}), false,
       "UTF-16 BE decode error: invalid utf-16: lone surrogate found"},
      {"latin1 byte among ascii", bytes({0x63, 0x61, 0x66, 0xE9, 0x2C, 0x78}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
      {"latin1 byte at end", bytes({0x63, 0x61, 0x66, 0xE9}), false,
       "UTF-8 decode error: incomplete utf-8 byte sequence from index 3"},
      {"mark not counted in index", bytes({0xEF, 0xBB, 0xBF, 0x63, 0x61, 0x66, 0xE9}), false,
       "UTF-8 decode error: incomplete utf-8 byte sequence from index 3"},
      {"stray continuation byte", bytes({0x61, 0x80}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 1"},
      {"overlong two bytes", bytes({0xC0, 0x80}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"surrogate in utf8", bytes({0xED, 0xA0, 0x80}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"bad third byte", bytes({0xE2, 0x82, 0x41}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 2 bytes from index 0"},
      {"bad fourth byte", bytes({0xF0, 0x9F, 0x98, 0x41}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 3 bytes from index 0"},
      {"four bytes cut off", bytes({0x41, 0xF0, 0x9F, 0x98}), false,
       "UTF-8 decode error: incomplete utf-8 byte sequence from index 1"},
      {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"fault after a long ascii run", std::string(70, 'a') + "\xFF", false,
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 70"},
      {"fault after utf8 and ascii", std::string(33, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\xC3", false,
       "UTF-8 decode error: incomplete utf-8 byte sequence from index 55"},
  };
  for (const DecodeCase& c : cases) {
    Result<DecodedText> decoded = test_support::decode_text(c.input);
    // The outcome is asserted before the branch because view() needs a text and error() a failure.
    // The message tests decoded again, since the mismatch may also be an unexpected success, which
    // has no error text.
    ASSERT_EQ(decoded.ok(), c.ok) << c.name << (decoded ? "" : ": " + decoded.error());
    if (c.ok) {
      EXPECT_EQ(decoded->view(), c.expected) << c.name;
    } else {
      EXPECT_EQ(decoded.error(), c.expected) << c.name;
    }
  }
}

class TextFileTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
};

TEST_F(TextFileTest, ReadsAndDecodesAFile) {
  // Eight bytes on disk, the mark and three units of two bytes, come back as three bytes of UTF-8.
  std::string path = dir_.write("utf16le_bom.csv", bytes({0xFF, 0xFE, 'a', 0, ';', 0, 'b', 0}));
  Result<DecodedText> text = read_text_file(path);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->view(), "a;b");
}

TEST_F(TextFileTest, UnreadablePathsGiveTheSystemMessage) {
  Result<DecodedText> missing = read_text_file(dir_.path("missing.csv"));
  ASSERT_FALSE(missing.ok());
  // This ties the message to os_error_text, while the literal on the next check would also catch a
  // change in os_error_text itself.
  EXPECT_EQ(missing.error(), "Could not read file: " + os_error_text(ENOENT));
  EXPECT_EQ(missing.error(), "Could not read file: No such file or directory (os error 2)");

  // On Linux a folder can be opened for reading and only the read fails, so an error has to be
  // reported after a successful open too.
  Result<DecodedText> folder = read_text_file(dir_.path().string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Could not read file: Is a directory (os error 21)");
}

TEST(DetectDelimiterInText, TiesGoToTabThenComma) {
  // Only the first line counts. "a,b;c;d" has one comma and two semicolons, so the semicolon wins;
  // in ";\r\n,,," one semicolon beats the three commas of the next line. An empty first line is a
  // tie at zero, which gives Tab.
  EXPECT_EQ(detect_delimiter_in_text("a,b;c\td"), Delimiter::Tab);
  EXPECT_EQ(detect_delimiter_in_text("a,b;c"), Delimiter::Comma);
  EXPECT_EQ(detect_delimiter_in_text("a,b;c;d"), Delimiter::Semicolon);
  EXPECT_EQ(detect_delimiter_in_text(";\r\n,,,"), Delimiter::Semicolon);
  EXPECT_EQ(detect_delimiter_in_text("\n,,,"), Delimiter::Tab);
}

}  // namespace
}  // namespace vexmar::parse
