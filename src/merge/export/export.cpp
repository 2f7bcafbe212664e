/*
 * Runs a merge and writes its result in the chosen format, passing the first failure back as the
 * answer. spawn_merge_thread runs export_merged on a worker; that merges first and only then lets
 * write_merged pick the xlsx or the delimited writer.
 */
#include "merge/export/export.h"

#include "base/out_of_memory.h"
#include "merge/combine/merge_dispatch.h"
#include "merge/export/delimited_writer.h"
#include "merge/export/xlsx_export.h"
#include "merge/merge_errors.h"
#include "merge/worker_thread.h"

namespace vexmar::merge {

namespace {

char delimiter_for(OutputFormat format, parse::Delimiter first_file_delimiter) {
  switch (format) {
    case OutputFormat::Csv:
      return ',';
    case OutputFormat::Tsv:
      return '\t';
    // Xlsx never gets here, since write_merged handles it before asking for a delimiter.
    default:  // txt: the first input file's own delimiter
      return static_cast<char>(first_file_delimiter);
  }
}

Result<std::string> write_merged(const MergedFiles& merged, const ExportSettings& output) {
  // The format is itself a result that may hold a refusal. It is looked at only after the merge,
  // so a merge failure is reported ahead of a bad format.
  if (!output.format) return output.format.failure();
  if (*output.format == OutputFormat::Xlsx) return write_xlsx(merged.table, output);
  return write_delimited(merged.table, output, delimiter_for(*output.format, merged.first_file_delimiter));
}

}  // namespace

Result<std::string> export_merged(const std::vector<FileConfig>& files, const MergeSettings& merge,
                                  const ExportSettings& output) {
  auto merged = merge_files(files, merge);
  if (!merged) return merged.failure();
  // A writer that runs out of memory leaves an existing output untouched.
  return unless_out_of_memory(errors::not_enough_memory_to_write(output.output_path),
                              [&] { return write_merged(*merged, output); });
}

Result<std::string> spawn_merge_thread(std::vector<FileConfig> files, MergeSettings merge,
                                       ExportSettings output) {
  // The lambda refers to this function's own parameters, so they must outlive the worker's run.
  return run_on_worker<std::string>([&] { return export_merged(files, merge, output); },
                                    errors::merge_thread_panicked());
}

}  // namespace vexmar::merge
