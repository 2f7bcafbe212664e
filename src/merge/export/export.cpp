#include "merge/export/export.h"

#include <optional>

#include "base/out_of_memory.h"
#include "merge/combine/merge_dispatch.h"
#include "merge/export/delimited_writer.h"
#include "merge/export/xlsx_export.h"
#include "merge/merge_errors.h"
#include "merge/worker_thread.h"
#include "parse/text/text_decode.h"

namespace vexmar::merge {

namespace {

std::optional<char> delimiter_for(const std::string& format, const std::vector<FileConfig>& files) {
  if (format == "csv") return ',';
  if (format == "tsv") return '\t';
  if (format == "txt")
    return files.empty() ? '\t' : static_cast<char>(parse::detect_delimiter(files[0].path));
  return std::nullopt;
}

Result<std::string> write_merged(const Table& merged, const std::vector<FileConfig>& files,
                                 const ExportSettings& settings) {
  if (settings.format == "xlsx") return write_xlsx(merged, settings);
  if (auto delimiter = delimiter_for(settings.format, files))
    return write_delimited(merged, settings, *delimiter);
  return fail(errors::unknown_output_format(settings.format));
}

}  // namespace

Result<std::string> export_merged(const std::vector<FileConfig>& files, const ExportSettings& settings) {
  auto merged = merge_files(files, merge_settings_of(settings));
  if (!merged) return merged.failure();
  // A writer that runs out of memory leaves an existing output untouched.
  return unless_out_of_memory(errors::not_enough_memory_to_write(settings.output_path),
                              [&] { return write_merged(*merged, files, settings); });
}

Result<std::string> spawn_merge_thread(std::vector<FileConfig> files, ExportSettings settings) {
  return run_on_worker<std::string>([&] { return export_merged(files, settings); },
                                    errors::merge_thread_panicked());
}

}  // namespace vexmar::merge
