// An ODS sheet read in parts on several threads gives exactly what reading it in order gives:
// the same sheet names, the same cells, or the same failure text.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "parse/parse_errors.h"
#include "parse/workbooks/workbook.h"
#include "support/temp_dir.h"
#include "workbook_fixtures.h"

namespace vexmar::parse {
namespace {

const std::string kRoot =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
    "<office:body><office:spreadsheet>";
const std::string kEnd =
    "<table:named-expressions/></office:spreadsheet></office:body></office:document-content>";

bool write_ods(const std::string& path, const std::string& content) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  // The final 0 leaves the buffer with the caller: libzip reads it only when the archive is
  // closed, so content must stay alive until zip_close returns.
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  if (source == nullptr || zip_file_add(archive, "content.xml", source, ZIP_FL_OVERWRITE) < 0) {
    // The archive owns the source only once zip_file_add has succeeded; after a failure it is
    // still ours to free. zip_discard then drops the archive without writing it.
    if (source != nullptr) zip_source_free(source);
    zip_discard(archive);
    return false;
  }
  return zip_close(archive) == 0;
}

// Rows of every kind of cell, with repeated rows, repeated and covered cells, paragraphs,
// spaces and spans: tens of thousands of them make megabytes, so several parts.
std::string rows(int count, int seed) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Seeds 0, 1 and 2 give numbers that never coincide, since they differ in their remainder by
    // 3. Cells taken from the wrong sheet or batch therefore change the result.
    std::string n = std::to_string(i * 3 + seed);
    // Nine steps make 14 sheet rows: 3 and 4 from the repeated ones, then 1, 1 and 5. So 12000
    // steps give 18670 rows, a number the row limit case below depends on.
    switch (i % 9) {
      case 0:
        text +=
            "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"float\" "
            "office:value=\"" +
            n + "\"><text:p>" + n + "</text:p></table:table-cell></table:table-row>";
        break;
      case 1:
        text +=
            "<table:table-row table:number-rows-repeated=\"4\"><table:table-cell "
            "table:number-columns-repeated=\"1024\"/></table:table-row>\n";
        break;
      case 2:
        text +=
            "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b"
            "<text:span>" +
            n +
            "</text:span></text:p><text:p>second</text:p></table:table-cell><table:covered-table-cell/>"
            "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"date\" "
            "office:date-value=\"2023-07-16\"/></table:table-row>";
        break;
      case 3:
        text +=
            "<table:table-row><table:table-cell/><table:table-cell office:value-type=\"boolean\" "
            "office:boolean-value=\"true\"/><table:table-cell office:value-type=\"time\" "
            "office:time-value=\"PT06H00M00S\"/><table:table-cell office:value-type=\"percentage\" "
            "office:value=\"0." +
            n + "\"/></table:table-row>";
        break;
      default:
        text +=
            "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"float\" "
            "office:value=\"" +
            n + ".5\"><text:p>" + n +
            ".5</text:p></table:table-cell><table:table-cell office:value-type=\"string\" "
            "office:string-value=\"s" +
            n +
            "\"/><table:table-cell>"
            "<text:p>shown <office:annotation><text:p>note</text:p></office:annotation></text:p>"
            "</table:table-cell></table:table-row>";
        break;
    }
  }
  return text;
}

std::string table(const std::string& name, const std::string& body) {
  return "<table:table table:name=\"" + name + "\" table:style-name=\"ta1\"><table:table-column/>" + body +
         "</table:table>";
}

// The names, then the sheet read with `threads` threads. The first sheet comes from the
// opening pass (`opening`) or from a pass of its own.
std::string read_with(const std::string& path, const std::string& sheet, size_t threads,
                      bool opening = false) {
  // The opening pass runs here, before the thread count is set, so that count can only affect the
  // reads that follow. A failed open returns a text without a line break, which the test relies
  // on.
  auto workbook = open_ods(path);
  if (!workbook) return "open: " + workbook.error();
  std::string out;
  for (const std::string& name : (*workbook)->sheet_names()) out += name + ";";
  out += "\n";
  (*workbook)->set_read_threads(threads);
  const std::string& first = (*workbook)->sheet_names().front();
  // This read uses up the cells kept from opening, and its result is dropped. Without it, the read
  // below would return those cells and the thread count would not be tested for the first sheet.
  if (!opening && sheet == first) (void)(*workbook)->read_sheet(first);  // the opening pass's cells
  return out + testing::range_dump((*workbook)->read_sheet(sheet));
}

TEST(OdsInParts, ASheetReadInPartsIsTheSheetReadInOrder) {
  struct Case {
    const char* name;
    std::string content;
    std::string sheet;
    std::string expected_failure;  // empty: the sheet reads
  };
  // With much fewer rows the sheet could fit in one part, and the comparisons would pass without
  // testing how parts are joined.
  const int kRows = 12000;  // megabytes of XML, so that there are several parts
  const std::string tail = table("Small", rows(20, 5)) + kEnd;
  // 2.1 million valued cells, half of what opening builds of the first sheet.
  const std::string many_cells =
      "<table:table-row table:number-rows-repeated=\"525000\"><table:table-cell "
      "table:number-columns-repeated="
      "\"4\" office:value-type=\"float\" office:value=\"7\"/></table:table-row>";
  // The count is a string because it goes straight into the attribute; one small element stands
  // for millions of spaces.
  auto spaces = [](const std::string& count) {
    return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>x<text:s text:c=\"" +
           count + "\"/></text:p></table:table-cell></table:table-row>";
  };
  const std::string two_sheets =
      kRoot + table("First", rows(kRows, 0)) + table("Second", rows(kRows, 1)) + tail;
  // The limit cases need totals carried from part to part. For the row limit, 18670 rows and the
  // 16745000 repeated ones make 16763670, still under 16777216, and the next 18670 cross it. The
  // spaces come as 40 million and then 30 million, with rows between them. The two blocks of
  // many_cells add up to 4.2 million cells. The single row repeated 40000 times with 1000 cells
  // asks for 40 million at once.
  const Case cases[] = {
      {"the first of three sheets", two_sheets, "First", ""},
      {"the second of three sheets", two_sheets, "Second", ""},
      {"the last, small sheet", two_sheets, "Small", ""},
      {"rows in a group",
       kRoot +
           table("First", rows(kRows, 0) + "<table:table-row-group>" + rows(kRows, 2) +
                              "</table:table-row-group>" + rows(100, 3)) +
           tail,
       "First", ""},
      {"a sheet declaring a prefix itself",
       kRoot + "<table:table table:name=\"First\" xmlns:x=\"urn:x\">" + rows(kRows, 0) + "</table:table>" +
           table("Second", rows(kRows, 1)) + tail,
       "Second", ""},
      {"a fault late in the sheet", kRoot + table("First", rows(kRows, 0) + "<table:table-row><x>") + tail,
       "First", "open: Ods error: Xml error: mismatched tag at line"},
      {"a fault in a later sheet",
       kRoot + table("First", rows(kRows, 0)) + table("Second", "<x>" + rows(kRows, 1)) + tail, "First",
       "open: Ods error: Xml error: mismatched tag at line"},
      {"too many cells in one row",
       kRoot +
           table("First", rows(kRows, 0) +
                              "<table:table-row table:number-rows-repeated=\"40000\"><table:table-cell "
                              "table:number-columns-repeated=\"1000\" office:value-type=\"float\" "
                              "office:value=\"1\"/></table:table-row>" +
                              rows(kRows, 1)) +
           tail,
       "First", "read: Ods error: " + errors::too_many_cells_in_sheet("First")},
      {"more cells than opening builds, in two parts",
       kRoot + table("First", rows(kRows, 0) + many_cells + rows(kRows, 1) + many_cells + rows(kRows, 2)) +
           tail,
       "First", ""},
      {"rows beyond the last, reached in a later part",
       kRoot +
           table("First", rows(kRows, 0) +
                              "<table:table-row table:number-rows-repeated=\"16745000\"><table:table-cell/>"
                              "</table:table-row>" +
                              rows(kRows, 1) + rows(kRows, 2)) +
           tail,
       "First", "read: Ods error: " + errors::row_beyond(16777216, "First")},
      {"too many spaces",
       kRoot +
           table("First",
                 rows(kRows, 0) + spaces("40000000") + rows(kRows, 1) + spaces("30000000") + rows(kRows, 2)) +
           tail,
       "First", "read: Ods error: " + errors::too_many_repeated_spaces("First")},
      {"a cell beyond the last column",
       kRoot +
           table("First", rows(kRows, 0) +
                              "<table:table-row><table:table-cell table:number-columns-repeated=\"20000\" "
                              "office:value-type=\"float\" office:value=\"1\"/></table:table-row>" +
                              rows(kRows, 1)) +
           tail,
       "First", "read: Ods error: " + errors::cell_beyond_column(16384, "First")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    std::string path = dir.path("book.ods");
    ASSERT_TRUE(write_ods(path, c.content));
    // One thread gives the reference result; the checks on it make sure that the case really reads
    // or fails as meant, as two equal but wrong results would otherwise pass.
    std::string in_order = read_with(path, c.sheet, 1);
    // Skips the line of sheet names. When opening failed there is no line break: find gives npos,
    // adding 1 wraps to 0, and the whole text is kept.
    std::string failure = in_order.substr(in_order.find('\n') + 1);
    if (c.expected_failure.empty()) {
      // The expected failures all contain a colon, so its absence is taken as a sheet that was
      // read. Only 200 characters are printed, as the dump can be very long.
      EXPECT_EQ(failure.find(':'), std::string::npos) << failure.substr(0, 200);
    } else {
      // rfind with position 0 tests for a prefix, so the line number after "mismatched tag at
      // line" is left open.
      EXPECT_EQ(failure.rfind(c.expected_failure, 0), 0u) << failure.substr(0, 200);
    }
    // Compares the whole text, sheet names and failure message included, so a fault found in a
    // later part must be reported just as in a read in order.
    EXPECT_EQ(read_with(path, c.sheet, 8), in_order);
    // Only the first sheet is built while opening, so only there can those cells be compared with
    // the ones from a separate pass.
    if (c.sheet == "First") {
      EXPECT_EQ(read_with(path, c.sheet, 8, true), in_order);
    }
  }
}

}  // namespace
}  // namespace vexmar::parse
