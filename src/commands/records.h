// The JSON forms of the records that cross the bridge for the merge commands: FileConfig and
// ExportSettings in object or array form, and the preview answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/combine/preview.h"

namespace vexmar::commands {

// Each decoder answers the record or one reason ("invalid type: ...", "invalid value: ...",
// "invalid length ...", "missing field `...`"). Object forms walk the members in name order
// and report the first ill-typed member, else the first absent field in declared order.
Result<std::vector<merge::FileConfig>> file_configs_from_array(const nlohmann::json& value);
Result<merge::FileConfig> file_config_from_value(const nlohmann::json& value);

// The settings of `merge_and_export` as the page words them; merge_choices.h turns them into
// the engine's typed choices.
struct ExportSettingsRecord {
  std::string output_path{};
  std::string format{};
  bool include_header = false;
  bool deduplicate = false;
  std::string merge_direction{};
  bool keep_unmatched = false;
  std::vector<std::string> selected_unmatched_columns{};
  bool rename_duplicates = false;
  bool skip_duplicate_columns = false;
  std::vector<std::string> join_columns{};
  std::vector<std::string> column_order{};
  bool strict_column_order = false;
};

Result<ExportSettingsRecord> export_settings_from_value(const nlohmann::json& value);

// An unsigned 64-bit integer; {u} in its reasons is "usize".
Result<uint64_t> unsigned_argument(const nlohmann::json& value);
// An object whose member values are all strings.
Result<std::map<std::string, std::string>> text_map_argument(const nlohmann::json& value);

// The preview answer as compact JSON: an array of objects, keys in column order.
std::string preview_rows_json(const std::vector<merge::PreviewRow>& rows);

}  // namespace vexmar::commands
