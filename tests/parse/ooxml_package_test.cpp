/*
 * Checks, with tables of inputs and results, the path rules that lead from a part to its
 * relationships and from a relationship target to a part, and the decoding of _xHHHH_ escapes.
 */
#include "parse/containers/ooxml_package.h"

#include <gtest/gtest.h>

namespace vexmar::parse {
namespace {

TEST(OoxmlPackage, RelationshipPartsAndTargets) {
  EXPECT_EQ(relationships_part_of("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(relationships_part_of(""), "_rels/.rels");
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  };
  // Targets resolve against the folder of the source part, or against the package root after a
  // leading slash. Steps above the root are dropped, so ../../../etc/passwd ends as etc/passwd
  // inside the package.
  const Case cases[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
      {"xl/workbook.xml", "./worksheets/../sharedStrings.xml", "xl/sharedStrings.xml"},
      {"xl/workbook.xml", "../../../etc/passwd", "etc/passwd"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_part_target(c.source, c.target), c.part) << c.target;
}

TEST(OoxmlPackage, EscapedCharactersAreDecoded) {
  struct Case {
    const char* raw;
    const char* text;
  };
  // A decoded underscore does not start a new escape: _x005F_x0041_ gives _x0041_, not A. Two
  // surrogate halves join into one character, a lone half becomes U+FFFD, and forms without four
  // hex digits stay as they are.
  const Case cases[] = {
      {"a_x000D_b", "a\rb"},       {"_x005F_x0041_", "_x0041_"}, {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_xD83D_", "\xEF\xBF\xBD"}, {"_x00e9_", "\xC3\xA9"},      {"_x12_ and _xZZZZ_", "_x12_ and _xZZZZ_"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_ooxml_escapes(c.raw), c.text) << c.raw;
}

}  // namespace
}  // namespace vexmar::parse
