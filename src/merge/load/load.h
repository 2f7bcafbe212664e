// Loading input files into tables under their per-file options.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/concurrency.h"
#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"
#include "parse/text/text_decode.h"
#include "parse/text/text_row.h"

namespace vexmar::merge {

// The header and the data rows of a file, split at `headerRow`.
// The table of one file. Texts: "Unsupported format: .{ext}", the read and decode texts of
// the file, "Could not open '{path}': {cause}", "Sheet index {n} out of range",
// "Could not read sheet '{name}': {cause}", "DataFrame build error: duplicate: ...", and
// "Not enough memory to load '{path}'" when the file does not fit.
// `threads` bounds the parallel scan of a delimited file.
Result<Table> load_file_table(const FileConfig& config, size_t threads = worker_count());

// Smallest share of a file one scanning task takes; smaller files are scanned in one go.
constexpr size_t kMinScanChunkBytes = size_t{4} << 20;

// The same on text already decoded; `threads` bounds the parallel scan.
Result<Table> table_from_delimited_text(const std::shared_ptr<const parse::DecodedText>& text, char delimiter,
                                        uint64_t header_row, bool skip_empty_rows, size_t threads,
                                        size_t min_chunk_bytes = kMinScanChunkBytes);

// The tables of a list of files, in list order.
struct LoadedFiles {
  std::vector<Table> tables;
  // The delimiter the first line of the first file's text gives, whatever the file's format:
  // tab when the first file is a workbook or there is no file.
  parse::Delimiter first_file_delimiter = parse::Delimiter::Tab;
};

// Every file loaded, in list order, or the text of the first failure in list order. Files
// are opened (and delimited text read) one after the other in list order, and no file after
// one that fails to open is touched; the tables are then built side by side.
Result<LoadedFiles> load_all_files(const std::vector<FileConfig>& files);

// As load_all_files, keeping each file's key column although the file excludes it.
Result<LoadedFiles> load_all_files_for_join(const std::vector<FileConfig>& files,
                                            const std::vector<std::string>& join_columns);

// The key of file `file_index` (from 0): its own entry when present and not empty, else the
// first entry (empty when the list is).
std::string join_key(const std::vector<std::string>& join_columns, size_t file_index);

// `names` without any entry equal to `name`, the others in order.
std::vector<std::string> remove_column_name(std::vector<std::string> names, const std::string& name);

}  // namespace vexmar::merge
