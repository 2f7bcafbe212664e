#include "parse/probe/file_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::parse {
namespace {

using std::nullopt;

TEST(FileFormat, OneTableSaysWhatIsAcceptedAndWhichReaderOpensIt) {
  struct Case {
    std::string extension;
    std::optional<InputFormat> input;
    bool workbook;
    std::optional<Delimiter> delimiter;
    std::optional<WorkbookReader> reader;
  };
  const std::vector<Case> cases = {
      // accepted workbooks
      {"xlsx", InputFormat::Xlsx, true, nullopt, WorkbookReader::Xlsx},
      {"xls", InputFormat::Xls, true, nullopt, WorkbookReader::Xls},
      {"ods", InputFormat::Ods, true, nullopt, WorkbookReader::Ods},
      // accepted delimited text: tab fixed for TSV, detected for the others
      {"csv", InputFormat::Csv, false, nullopt, nullopt},
      {"tsv", InputFormat::Tsv, false, Delimiter::Tab, nullopt},
      {"txt", InputFormat::Txt, false, nullopt, nullopt},
      // read by the workbook opener, never let in as input
      {"xlsm", nullopt, false, nullopt, WorkbookReader::Xlsx},
      {"xlam", nullopt, false, nullopt, WorkbookReader::Xlsx},
      {"xla", nullopt, false, nullopt, WorkbookReader::Xls},
      {"xlsb", nullopt, false, nullopt, WorkbookReader::Xlsb},
      // unknown: other names, other letter case, a dot left on
      {"json", nullopt, false, nullopt, nullopt},
      {"", nullopt, false, nullopt, nullopt},
      {"XLSX", nullopt, false, nullopt, nullopt},
      {".csv", nullopt, false, nullopt, nullopt},
      {"xlsx ", nullopt, false, nullopt, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    std::optional<InputFormat> input = input_format_of(c.extension);
    EXPECT_EQ(input, c.input);
    if (input) {
      EXPECT_EQ(is_workbook(*input), c.workbook);
      EXPECT_EQ(fixed_delimiter(*input), c.delimiter);
    }
    EXPECT_EQ(workbook_reader_of(c.extension), c.reader);
  }
}

}  // namespace
}  // namespace vexmar::parse
