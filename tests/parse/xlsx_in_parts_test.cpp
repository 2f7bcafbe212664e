// A sheet read in parts on several threads gives exactly what reading it in order gives:
// the same cells, or the same failure text.
#include <gtest/gtest.h>

#include <string>

#include "parse/workbooks/workbook.h"
#include "support/temp_dir.h"
#include "workbook_fixtures.h"
#include "xlsx_package.h"

namespace vexmar::parse {
namespace {

using testing::kMainNamespace;

// Every value with its place and kind, or the failure text.
std::string read_with(const std::string& path, size_t threads) {
  auto workbook = open_xlsx(path);
  // The "open: " prefix keeps a failure here apart from a failed read, which range_dump starts
  // with "read: ".
  if (!workbook) return "open: " + workbook.error();
  (*workbook)->set_read_threads(threads);
  return testing::range_dump((*workbook)->read_sheet("Sheet1"));
}

std::string numbered_rows(int first, int count, bool numbered = true) {
  std::string text;
  // Row 7 holds shared string 7, the number 7.5 and the inline text "i7". String indexes wrap at
  // 5000, so row 5001 uses string 1. The third cell never carries a reference, so its column has
  // to follow from the cell before it; with `numbered` false this holds for the whole row.
  for (int i = first; i < first + count; ++i) {
    std::string r = std::to_string(i);
    std::string row_number = numbered ? " r=\"" + r + "\"" : "";
    std::string a = numbered ? " r=\"A" + r + "\"" : "";
    text += "<row" + row_number + " spans=\"1:3\"><c" + a + " t=\"s\"><v>" + std::to_string(i % 5000) +
            "</v></c><c" + (numbered ? " r=\"B" + r + "\"" : "") + "><v>" + std::to_string(i) +
            ".5</v></c><c t=\"inlineStr\"><is><t>i" + r + "</t></is></c></row>\r\n";
  }
  return text;
}

// The rows with their elements written with prefix "x:".
std::string prefixed(std::string rows) {
  for (const auto& [from, to] : {std::pair{"<row", "<x:row"}, std::pair{"</row>", "</x:row>"}}) {
    // The search resumes inside the replacement, which cannot match again because "<x:row" does
    // not contain "<row". Cells keep their unprefixed names, so the root must bind both x and the
    // default namespace.
    for (size_t at = rows.find(from); at != std::string::npos; at = rows.find(from, at + 3)) {
      rows.replace(at, std::string(from).size(), to);
    }
  }
  return rows;
}

std::string sheet(const std::string& rows, const std::string& root_extra = "") {
  // The declared dimension stays A1 however many rows follow, so the size has to come from the
  // cells themselves.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<worksheet xmlns=\"") + kMainNamespace +
         "\"" + root_extra + "><dimension ref=\"A1\"/><sheetData>" + rows +
         "</sheetData><pageMargins/></worksheet>";
}

std::string shared_strings(int count) {
  std::string text = std::string("<sst xmlns=\"") + kMainNamespace + "\">";
  for (int i = 0; i < count; ++i) text += "<si><t>s" + std::to_string(i) + "</t></si>";
  return text + "</sst>";
}

TEST(XlsxInParts, ASheetReadInPartsIsTheSheetReadInOrder) {
  struct Case {
    const char* name;
    std::string sheet;
    std::string expected_failure;  // empty: the sheet reads
  };
  const int kRows = 20000;  // megabytes of XML, so that there are several parts
  // These layouts are ones where cutting the XML between rows could change the result. An
  // unnumbered row takes its place from the rows before it, row tags inside a comment are not
  // rows, and a late fault must win over thousands of good rows. Index 5000 is one past the last
  // of the 5000 strings. The last case spans 1048576 by 16384, about 17 billion cells, from a
  // single far corner.
  const Case cases[] = {
      {"numbered rows", sheet(numbered_rows(1, kRows)), ""},
      {"rows without numbers", sheet(numbered_rows(1, kRows, false)), ""},
      {"numbers missing from the middle on",
       sheet(numbered_rows(1, kRows / 2) + numbered_rows(kRows / 2 + 1, kRows / 2, false)), ""},
      {"later rows overwrite earlier ones", sheet(numbered_rows(1, kRows) + numbered_rows(100, kRows)), ""},
      {"rows written with a prefix",
       sheet(prefixed(numbered_rows(1, kRows)), std::string(" xmlns:x=\"") + kMainNamespace + "\""), ""},
      {"a comment holding rows", sheet(numbered_rows(1, 100) + "<!--" + numbered_rows(1, kRows) + "-->"), ""},
      {"no rows", sheet(""), ""},
      {"a fault late in the sheet", sheet(numbered_rows(1, kRows) + "<row r=\"99999\"><c></row>"),
       "read: Xlsx error: Xml error: mismatched tag at line"},
      {"a bad reference among the rows",
       sheet(numbered_rows(1, kRows / 2) + "<row r=\"70000\"><c r=\"1A\"/></row>" +
             numbered_rows(70001, kRows / 2)),
       "read: Xlsx error: Invalid cell reference '1A'"},
      {"a shared string index out of range",
       sheet(numbered_rows(1, kRows / 2) + "<row r=\"70000\"><c t=\"s\"><v>5000</v></c></row>" +
             numbered_rows(70001, kRows / 2)),
       "read: Xlsx error: Shared string index '5000' out of range"},
      {"junk after the sheet", sheet(numbered_rows(1, kRows)) + "\r\n<junk/>",
       "read: Xlsx error: Xml error: junk after document element at line"},
      {"a range too large",
       sheet(numbered_rows(1, kRows) + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"),
       "read: Xlsx error: Used range of 1048576 rows by 16384 columns is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    std::string path = dir.path("book.xlsx");
    ASSERT_TRUE(testing::write_xlsx_package(path, c.sheet, shared_strings(5000)));
    std::string in_order = read_with(path, 1);
    if (c.expected_failure.empty()) {
      // No cell text here contains a colon, while both failure prefixes do, so its absence means
      // that the sheet was read.
      EXPECT_EQ(in_order.find(':'), std::string::npos) << in_order.substr(0, 200);
    } else {
      // Only the start is compared, since XML errors go on with a line number. The comparison with
      // 8 threads below covers the full text.
      EXPECT_EQ(in_order.rfind(c.expected_failure, 0), 0u) << in_order.substr(0, 200);
    }
    EXPECT_EQ(read_with(path, 8), in_order);
  }
}

// Shared strings of every kind, many enough to be read in parts: the cells that use them read
// the same.
TEST(XlsxInParts, SharedStringsReadInPartsAreTheStringsReadInOrder) {
  const int kStrings = 120000;
  std::string items =
      std::string("<sst xmlns=\"") + kMainNamespace + "\" count=\"" + std::to_string(kStrings) + "\">";
  for (int i = 0; i < kStrings; ++i) {
    // Cells refer to strings by position, so the empty items must count too: skipping one "<si/>"
    // would shift each later index.
    switch (i % 6) {
      case 0:
        items += "<si/>";
        break;
      case 1:
        items += "<si><t>plain " + std::to_string(i) + "</t></si>";
        break;
      case 2:
        items += "<si><r><t>ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> ch</t></r></si>";
        break;
      case 3:
        items += "<si><t>a_x000D_b" + std::to_string(i) + "</t><rPh><t>ph</t></rPh></si>\r\n";
        break;
      case 4:
        items += "<si><t></t></si>";
        break;
      default:
        items += "<si>\n<t>\u00e9t\u00e9</t></si>";
        break;
    }
  }
  items += "</sst>";
  std::string rows;
  // A step of 7 against a cycle of 6 takes column A through all six forms: 0, 7, 14, 21, 28 and 35
  // leave remainders 0 to 5. Column B counts down from the end, so row 1 pairs string 0 with
  // string 119999, far apart in the part.
  for (int i = 0; i < kStrings; i += 7) {
    std::string r = std::to_string(i / 7 + 1);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c><c r=\"B" +
            r + "\" t=\"s\"><v>" + std::to_string(kStrings - 1 - i) + "</v></c></row>";
  }
  test_support::TempDir dir;
  std::string path = dir.path("book.xlsx");
  ASSERT_TRUE(testing::write_xlsx_package(path, sheet(rows), items));
  std::string in_order = read_with(path, 1);
  EXPECT_EQ(in_order.find(':'), std::string::npos) << in_order.substr(0, 200);
  // Finding "ri ch" shows that the two runs of a rich string are joined and that the preserved
  // leading space survives.
  EXPECT_NE(in_order.find("ri ch"), std::string::npos);
  EXPECT_EQ(read_with(path, 8), in_order);
}

}  // namespace
}  // namespace vexmar::parse
