// The workbook reader seam: XLSX, XLS, XLSB and ODS readers behind one interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/concurrency.h"
#include "base/result.h"
#include "parse/workbooks/cell_range.h"

namespace vexmar::parse {

class Workbook {
 public:
  virtual ~Workbook() = default;
  // All sheet names in workbook order, hidden sheets included.
  virtual const std::vector<std::string>& sheet_names() const = 0;
  // The used range of the named sheet, or the reader's failure text with its prefix
  // ("Xlsx error: Worksheet 'X' not found", ...).
  virtual Result<CellRange> read_sheet(const std::string& name) = 0;

  // How many threads a sheet read may use (readers that cannot use more use one); by default
  // the machine's cores.
  void set_read_threads(size_t threads) { read_threads_ = threads == 0 ? 1 : threads; }
  size_t read_threads() const { return read_threads_; }

 private:
  size_t read_threads_ = worker_count();
};

// Opens by path. The reader is chosen by the extension as written (case kept): xls/xla → XLS,
// xlsx/xlsm/xlam → XLSX, xlsb → XLSB, ods → ODS; any other extension tries XLS, XLSX, XLSB,
// ODS in that order and fails with "Cannot detect file format". Failures carry the reader's
// prefix ("Xlsx error: ", "Xls error: ", "Xlsb error: ", "Ods error: ").
Result<std::unique_ptr<Workbook>> open_workbook(const std::string& path);

// The single readers, each failing with its own prefix.
Result<std::unique_ptr<Workbook>> open_xlsx(const std::string& path);
Result<std::unique_ptr<Workbook>> open_xls(const std::string& path);
Result<std::unique_ptr<Workbook>> open_xlsb(const std::string& path);
Result<std::unique_ptr<Workbook>> open_ods(const std::string& path);

}  // namespace vexmar::parse
