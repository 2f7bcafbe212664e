// Helpers of the export tests: an export as the tests word it, and the files it leaves.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/export/export.h"
#include "merge_fixtures.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::merge {

// The choices of one test export: the vertical merge that keeps unmatched columns, written to
// `output` in the format of its word. A word the program does not write stands for the
// refusal the request's decoding gives it.
struct TestExport {
  MergeSettings merge;
  ExportSettings output;
};

inline Result<OutputFormat> format_named(const std::string& word) {
  if (word == "xlsx") return OutputFormat::Xlsx;
  if (word == "csv") return OutputFormat::Csv;
  if (word == "tsv") return OutputFormat::Tsv;
  if (word == "txt") return OutputFormat::Txt;
  return fail("Unknown output format: " + word);
}

inline TestExport settings_for(const std::string& output, const std::string& format, bool header = true) {
  return TestExport{
      .merge = {.keep_unmatched = true},
      .output = {.output_path = output, .format = format_named(format), .include_header = header}};
}

inline Result<std::string> export_merged(const std::vector<FileConfig>& files, const TestExport& request) {
  return export_merged(files, request.merge, request.output);
}

// The first sheet of a written workbook as texts, row by row.
inline std::vector<std::vector<std::string>> read_back(const std::string& path) {
  auto workbook = parse::open_xlsx(path);
  EXPECT_TRUE(workbook.ok()) << (workbook.ok() ? "" : workbook.error());
  if (!workbook.ok()) return {};
  EXPECT_EQ((*workbook)->sheet_names(), std::vector<std::string>{"Sheet1"});
  auto range = (*workbook)->read_sheet("Sheet1");
  EXPECT_TRUE(range.ok());
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < range->height; ++r) {
    rows.emplace_back();
    for (size_t c = 0; c < range->width; ++c) {
      const auto& cell = range->at(r, c);
      EXPECT_TRUE(cell.kind() == parse::CellValue::Kind::Text || cell.is_empty());
      rows.back().push_back(parse::cell_to_text(cell));
    }
  }
  return rows;
}

// Every name below `folder`, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vexmar::merge
