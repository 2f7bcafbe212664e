// Choosing the workbook reader for a path.
#include "parse/parse_errors.h"
#include "parse/probe/file_format.h"
#include "parse/probe/file_path.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse {

Result<std::unique_ptr<Workbook>> open_workbook(const std::string& path) {
  // The extension picks the reader exactly as written: "Book.XLSX" is no XLSX name here and
  // goes through the trial below instead.
  std::string extension = extension_as_written(path);
  if (std::optional<WorkbookReader> reader = workbook_reader_of(extension)) {
    switch (*reader) {
      case WorkbookReader::Xls:
        return open_xls(path);
      case WorkbookReader::Xlsx:
        return open_xlsx(path);
      case WorkbookReader::Xlsb:
        return open_xlsb(path);
      case WorkbookReader::Ods:
        return open_ods(path);
    }
  }

  using Opener = Result<std::unique_ptr<Workbook>> (*)(const std::string&);
  for (Opener opener : {&open_xls, &open_xlsx, &open_xlsb, &open_ods}) {
    Result<std::unique_ptr<Workbook>> workbook = opener(path);
    if (workbook) return workbook;
  }
  return fail(errors::cannot_detect_file_format());
}

}  // namespace vexmar::parse
