/*
 * Decodes the request's JSON into file configurations and export settings, and writes preview rows
 * back as JSON. Each record type has one table of fields, which serves both forms: object members
 * are matched by key, array elements by position. The field decoders check a value and store it,
 * so the generic walkers need to know nothing about a record's members. The first failure ends the
 * decoding, drops the half-filled record and passes its reason up.
 */
#include "commands/records.h"

#include <functional>

#include "commands/command_args.h"
#include "commands/json_writer.h"

namespace vexmar::commands {

namespace {

// This name appears in the reasons for refused numbers, so changing it changes the error text.
const std::string kUnsignedName = "usize";

// One field of a record: its key and how a JSON value is decoded into the record.
template <typename Record>
struct Field {
  std::string key;
  // Stores into the record only after the value has decoded; on failure the record's member is
  // left as it was.
  std::function<Result<Done>(const nlohmann::json&, Record&)> decode;
  // An optional field may be absent, and the record then keeps its member's default. When it is
  // present, it is decoded as strictly as the others.
  bool optional = false;
};

// Adapts a value decoder and a member pointer into a field decoder.
template <typename Record, typename T, typename Decode>
Field<Record> field(std::string key, T Record::*member, Decode decode, bool optional = false) {
  // The member pointer and decoder are captured by value because the field lives on in a static
  // table after this call has returned.
  return Field<Record>{std::move(key),
                       [member, decode](const nlohmann::json& value, Record& record) -> Result<Done> {
                         Result<T> decoded = decode(value);
                         if (!decoded) return decoded.failure();
                         record.*member = std::move(decoded).value();
                         return Done{};
                       },
                       optional};
}

// A field that is checked but kept nowhere: the request must carry it well-formed, and no
// step reads it.
template <typename Record, typename Decode>
Field<Record> checked_field(std::string key, Decode decode) {
  // The optional flag stays false here, so leaving the key out is an error just as it is for a
  // stored field.
  return Field<Record>{std::move(key), [decode](const nlohmann::json& value, Record&) -> Result<Done> {
                         auto decoded = decode(value);
                         if (!decoded) return decoded.failure();
                         return Done{};
                       }};
}

template <typename Record>
Result<Record> record_from_object(const nlohmann::json& object, const std::vector<Field<Record>>& fields) {
  Record record;
  std::vector<bool> seen(fields.size(), false);
  for (auto member = object.begin(); member != object.end(); ++member) {
    for (size_t i = 0; i < fields.size(); ++i) {
      // A member whose key matches no field is passed over, so extra keys do not fail the request.
      if (member.key() != fields[i].key) continue;
      auto decoded = fields[i].decode(member.value(), record);
      if (!decoded) return decoded.failure();
      seen[i] = true;
    }
  }
  // Absent fields are looked for after all members have been decoded, so a wrong type is reported
  // ahead of a missing field. An object with no "path" and a text in "sheetIndex" fails on the
  // type of "sheetIndex".
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) return fail(missing_field_reason(fields[i].key));
  }
  return record;
}

template <typename Record>
Result<Record> record_from_array(const nlohmann::json& array, const std::vector<Field<Record>>& fields,
                                 const std::string& record_name) {
  Record record;
  // For the six file fields this reads "struct FileConfig with 6 elements".
  const std::string expected =
      "struct " + record_name + " with " + std::to_string(fields.size()) + " elements";
  for (size_t i = 0; i < fields.size(); ++i) {
    // The array has ended before field i. This test must come before array[i], since reading past
    // the end of a constant JSON array is undefined. Returning at the first optional field is
    // right only while no required field follows it. Export settings have 12 fields with the last
    // one optional: 11 elements are accepted, while 10 fail with length 10.
    if (array.size() == i) {
      if (fields[i].optional) return record;
      return fail(invalid_length_reason(i, expected));
    }
    auto decoded = fields[i].decode(array[i], record);
    if (!decoded) return decoded.failure();
  }
  // Extra elements are refused, unlike extra keys in the object form: seven elements for a file
  // configuration fail with length 7. The known fields are decoded first, so a bad element among
  // them is reported instead.
  if (array.size() > fields.size())
    return fail(invalid_length_reason(array.size(), "fewer elements in array"));
  return record;
}

// A record comes as an object of named fields or as an array of them in order.
template <typename Record>
Result<Record> record_from_value(const nlohmann::json& value, const std::vector<Field<Record>>& fields,
                                 const std::string& record_name) {
  if (value.is_object()) return record_from_object(value, fields);
  if (value.is_array()) return record_from_array(value, fields, record_name);
  return fail(invalid_type_reason(value, "struct " + record_name));
}

const std::vector<Field<merge::FileConfig>>& file_config_fields() {
  using merge::FileConfig;
  // The order here is part of the request format: it gives each element's position in the array
  // form and decides which absent field is reported first. Inserting or moving an entry changes
  // what existing arrays mean. The table is built once, on the first call.
  static const std::vector<Field<FileConfig>> fields = {
      field("path", &FileConfig::path, text_argument),
      field("sheetIndex", &FileConfig::sheet_index, unsigned_argument),
      field("headerRow", &FileConfig::header_row, unsigned_argument),
      checked_field<FileConfig>("columnMap", text_map_argument),
      field("skipEmptyRows", &FileConfig::skip_empty_rows, boolean_argument),
      field("excludedColumns", &FileConfig::excluded_columns, text_list_argument),
  };
  return fields;
}

const std::vector<Field<ExportSettingsRecord>>& export_settings_fields() {
  using ExportSettings = ExportSettingsRecord;
  // The optional field must stay last, because record_from_array accepts a short array as soon as
  // it reaches one. A required field added after it could be left out of an array unnoticed.
  static const std::vector<Field<ExportSettings>> fields = {
      field("outputPath", &ExportSettings::output_path, text_argument),
      field("format", &ExportSettings::format, text_argument),
      field("includeHeader", &ExportSettings::include_header, boolean_argument),
      field("deduplicate", &ExportSettings::deduplicate, boolean_argument),
      field("mergeDirection", &ExportSettings::merge_direction, text_argument),
      field("keepUnmatched", &ExportSettings::keep_unmatched, boolean_argument),
      field("selectedUnmatchedColumns", &ExportSettings::selected_unmatched_columns, text_list_argument),
      field("renameDuplicates", &ExportSettings::rename_duplicates, boolean_argument),
      field("skipDuplicateColumns", &ExportSettings::skip_duplicate_columns, boolean_argument),
      field("joinColumns", &ExportSettings::join_columns, text_list_argument),
      field("columnOrder", &ExportSettings::column_order, text_list_argument),
      field("strictColumnOrder", &ExportSettings::strict_column_order, boolean_argument, true),
  };
  return fields;
}

}  // namespace

Result<uint64_t> unsigned_argument(const nlohmann::json& value) {
  // The library also counts unsigned numbers as integers, so this test comes first and the signed
  // branch sees just the signed ones. A number with a fraction part, even 3.0, is neither and ends
  // at the type reason below.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // Values built in code rather than parsed may hold a non-negative number as signed.
  if (value.is_number_integer()) {
    if (value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
    // A negative number has the right type but a wrong value, so -1 gets an "invalid value"
    // reason, not an "invalid type" one.
    return fail(invalid_value_reason(value, kUnsignedName));
  }
  return fail(invalid_type_reason(value, kUnsignedName));
}

Result<std::map<std::string, std::string>> text_map_argument(const nlohmann::json& value) {
  if (!value.is_object()) return fail(invalid_type_reason(value, "a map"));
  std::map<std::string, std::string> map;
  for (auto member = value.begin(); member != value.end(); ++member) {
    // The reason describes the offending member's value, not the whole map, and does not name its
    // key.
    if (!member.value().is_string()) return fail(invalid_type_reason(member.value(), "a string"));
    map.emplace(member.key(), member.value().get<std::string>());
  }
  return map;
}

Result<merge::FileConfig> file_config_from_value(const nlohmann::json& value) {
  return record_from_value(value, file_config_fields(), "FileConfig");
}

Result<std::vector<merge::FileConfig>> file_configs_from_array(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type_reason(value, "a sequence"));
  std::vector<merge::FileConfig> configs;
  configs.reserve(value.size());
  for (const auto& element : value) {
    auto config = file_config_from_value(element);
    // One bad element refuses the whole list; the configurations decoded before it are dropped.
    if (!config) return config.failure();
    configs.push_back(std::move(config).value());
  }
  return configs;
}

Result<ExportSettingsRecord> export_settings_from_value(const nlohmann::json& value) {
  return record_from_value(value, export_settings_fields(), "ExportSettings");
}

std::string preview_rows_json(const std::vector<merge::PreviewRow>& rows) {
  JsonWriter writer;
  writer.begin_array();
  for (const auto& row : rows) {
    writer.begin_object();
    // Every cell is written as a JSON string, even one that looks like a number: a row with A
    // holding 1 becomes {"A":"1"}. No rows at all give [].
    for (const auto& [name, text] : row) writer.key(name).string(text);
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

}  // namespace vexmar::commands
