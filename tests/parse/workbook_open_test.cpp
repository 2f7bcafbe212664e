/*
 * Pins how a workbook file is matched to a reader and which failure text comes back when that goes
 * wrong. A lower-case extension settles the reader, whose name then prefixes the error; other
 * names go through a trial of the readers, which ends in one general message. Most tests open
 * prepared fixtures, while the archive test writes its own files and goes through probe_file,
 * which puts its own prefix before the reader's text.
 */
#include <gtest/gtest.h>

#include "parse/probe/probe.h"
#include "parse/workbooks/workbook.h"
#include "support/temp_dir.h"
#include "workbook_fixtures.h"

namespace vexmar::parse {
namespace {

using testing::read_failure;
using testing::read_sheet_rows;
using testing::workbook_fixture;

TEST(OpenWorkbook, AnExtensionNotWrittenInLowerCaseTriesEveryReaderInTurn) {
  auto upper_xlsx = read_sheet_rows(workbook_fixture("upper_case_ext.XLSX"), "Data");
  ASSERT_TRUE(upper_xlsx) << upper_xlsx.error();
  EXPECT_EQ(upper_xlsx->front(), (TextRow{"name", "qty"}));

  auto no_extension = read_sheet_rows(workbook_fixture("no_extension_xlsx"), "Data");
  ASSERT_TRUE(no_extension) << no_extension.error();

  auto upper_ods = open_workbook(workbook_fixture("ods_as_upper.ODS"));
  ASSERT_TRUE(upper_ods) << upper_ods.error();
  EXPECT_EQ((*upper_ods)->sheet_names().front(), "Text");
}

TEST(OpenWorkbook, FailuresNameTheReaderTheExtensionChose) {
  struct Case {
    const char* file;
    std::string error;
  };
  // The last two names lead to the trial of readers, so even a missing file reports an unknown
  // format there: missing.xlsx gives the I/O error, missing.XLSX does not. For text_as.xlsx and
  // xlsx_as.xls the content contradicts the extension, and the chosen reader's error stands with
  // no other reader tried.
  const Case cases[] = {
      {"missing.xlsx", "Xlsx error: I/O error: No such file or directory (os error 2)"},
      {"missing.xlsm", "Xlsx error: I/O error: No such file or directory (os error 2)"},
      {"missing.ods", "Ods error: I/O error: No such file or directory (os error 2)"},
      {"text_as.xlsx", "Xlsx error: Zip error: invalid Zip archive: Could not find central directory end"},
      {"xlsx_as.xls", "Xls error: Cfb error: Invalid OLE signature (not an office document?)"},
      {"missing.XLSX", "Cannot detect file format"},
      {"make_fixtures.py", "Cannot detect file format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto workbook = open_workbook(workbook_fixture(c.file));
    ASSERT_FALSE(workbook);
    EXPECT_EQ(workbook.error(), c.error);
  }
}

// Numbers stored as text read like any other number, also beyond a double's range: the largest
// double written with one digit too few lies just past it and reads as infinity.
TEST(OpenWorkbook, NumbersBeyondADoubleReadAsInfinityOrZeroInEveryTextFormat) {
  for (const char* file : {"numbers_beyond_double.xlsx", "numbers_beyond_double.ods"}) {
    SCOPED_TRACE(file);
    auto rows = read_sheet_rows(workbook_fixture(file), "Numbers");
    ASSERT_TRUE(rows) << rows.error();
    // One row covers overflow in both signs, two values that read as plain zero, and an ordinary
    // 2.5 to show that normal numbers are unaffected.
    EXPECT_EQ(*rows, (std::vector<TextRow>{{"inf", "-inf", "0", "0", "2.5"}}));
  }
}

// The end-of-central-directory record alone takes 22 bytes: a shorter file fails on its header,
// a longer one on the missing record, both as invalid archives.
TEST(OpenWorkbook, AFileNamedXlsxOrOdsThatIsNoZipFailsAsAnInvalidArchive) {
  const std::string too_short = "Zip error: invalid Zip archive: Invalid zip header";
  const std::string no_directory = "Zip error: invalid Zip archive: Could not find central directory end";
  struct Case {
    const char* name;
    size_t size;
    std::string error;
  };
  const Case cases[] = {
      {"empty.xlsx", 0, "Xlsx error: " + too_short},
      {"21_bytes.xlsx", 21, "Xlsx error: " + too_short},
      {"22_bytes.xlsx", 22, "Xlsx error: " + no_directory},
      {"empty.ods", 0, "Ods error: " + too_short},
      {"21_bytes.ods", 21, "Ods error: " + too_short},
      {"22_bytes.ods", 22, "Ods error: " + no_directory},
  };
  test_support::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The content is just 'x' repeated, so size alone decides between the two messages: 21 bytes
    // gives the header error, 22 the missing directory.
    std::string path = folder.write(c.name, std::string(c.size, 'x'));
    auto meta = probe_file(path);
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error(), "Could not open file: " + c.error);
  }
}

}  // namespace
}  // namespace vexmar::parse
