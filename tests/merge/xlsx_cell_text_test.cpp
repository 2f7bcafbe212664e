/*
 * Checks the text functions for XLSX cells: append_cell_xml_text escapes a text or refuses it,
 * cell_xml_text_size predicts the escaped length, and has_edge_space finds whitespace at either
 * end.
 */
#include "merge/export/xlsx_cell_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::merge {
namespace {

std::string escaped(std::string_view text) {
  // Starting from a filled string shows that the function appends; "prefix|" is the seven
  // characters cut off again.
  std::string out = "prefix|";
  EXPECT_TRUE(append_cell_xml_text(out, text)) << text;
  return out.substr(7);
}

TEST(XlsxCellText, EscapesWhatXmlOrTheFormatWouldChange) {
  struct Case {
    std::string text;
    std::string written;
  };
  // A reader would decode a literal "_x0041_" to "A", so its first underscore is itself written as
  // "_x005F_". This needs one to four hex digits, a lowercase x and a closing underscore. In
  // "_x1234\x01" the closing one comes from the escape "_x0001_" that follows; "\r" turns into
  // "&#13;", which supplies none.
  const std::vector<Case> cases = {
      // Unchanged.
      {"plain text", "plain text"},
      {"tab\tand\nline feed", "tab\tand\nline feed"},
      {"\"quoted\" 'too'", "\"quoted\" 'too'"},
      {"\u00e9\u4e2d\U0001F600\uFFFD\u0085", "\u00e9\u4e2d\U0001F600\uFFFD\u0085"},
      {"_x004", "_x004"},
      {"_x0041", "_x0041"},
      {"_x00G1_", "_x00G1_"},
      {"_X0041_", "_X0041_"},
      {"x0041_", "x0041_"},
      {"_x1234\r", "_x1234&#13;"},
      {"_x_", "_x_"},
      {"_xg_", "_xg_"},
      {"_x12345_", "_x12345_"},
      {"_x\x01", "_x_x0001_"},
      // Markup characters.
      {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"]]></t>", "]]&gt;&lt;/t&gt;"},
      // A carriage return survives only as a character reference.
      {"\r\n", "&#13;\n"},
      // Characters XML 1.0 cannot carry.
      {std::string("a\0b", 3), "a_x0000_b"},
      {"\x01\x08\x0B\x0C\x1F", "_x0001__x0008__x000B__x000C__x001F_"},
      {"\uFFFE\uFFFF", "_xFFFE__xFFFF_"},
      // An underscore that would begin an escape.
      {"_x0041_", "_x005F_x0041_"},
      {"_x005F_", "_x005F_x005F_"},
      {"__x0041_", "__x005F_x0041_"},
      {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
      {"_xd83d__xde00_", "_x005F_xd83d__x005F_xde00_"},
      // ... also with one to three hex digits, which LibreOffice reads as a control character.
      {"_x4_", "_x005F_x4_"},
      {"_x04_", "_x005F_x04_"},
      {"_x004_", "_x005F_x004_"},
      {"_xa_", "_x005F_xa_"},
      {"_x41_", "_x005F_x41_"},
      // ... also where the closing underscore would come from the next character's escape.
      {"_x1234\x01", "_x005F_x1234_x0001_"},
      {"_x004\x01", "_x005F_x004_x0001_"},
      {"_x1\x1F", "_x005F_x1_x001F_"},
      {"_x1234\uFFFF", "_x005F_x1234_xFFFF_"},
      {std::string("_xABCD\0", 7), "_x005F_xABCD_x0000_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.text), c.written) << c.text;
    // The size must match exactly: "a&b<c>d" grows from 7 bytes to 17.
    EXPECT_EQ(cell_xml_text_size(c.text), c.written.size()) << c.text;
  }
}

TEST(XlsxCellText, RefusesTextThatIsNotUtf8) {
  // In order: a byte UTF-8 never uses, a lone continuation byte, two overlong forms, a surrogate,
  // another overlong form, a value above U+10FFFF, two sequences cut off at the end, and a lead
  // byte followed by an ordinary character.
  const std::vector<std::string> invalid = {
      "\xFF",
      "a\x80",
      "\xC0\x80",
      "\xE0\x80\x80",
      "\xED\xA0\x80",
      "\xF0\x80\x80\x80",
      "\xF4\x90\x80\x80",
      "cut \xE2\x82",
      "cut \xF0\x9F\x98",
      "\xC3(",
  };
  for (const auto& text : invalid) {
    std::string out;
    EXPECT_FALSE(append_cell_xml_text(out, text)) << text;
  }
}

TEST(XlsxCellText, EdgeSpace) {
  struct Case {
    std::string text;
    bool edge;
  };
  // Space, tab, line feed and carriage return count at either end; a no-break space does not, and
  // neither does a space inside the text.
  const std::vector<Case> cases = {
      {"", false},   {"a", false},  {"a b", false}, {" a", true},       {"a ", true},
      {"\ta", true}, {"a\n", true}, {"\r", true},   {"\u00a0a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_edge_space(c.text), c.edge) << c.text;
}

}  // namespace
}  // namespace vexmar::merge
