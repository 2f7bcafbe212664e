/*
 * Writes the probe's result as one JSON object through a JsonWriter, in a single pass. The order
 * of the calls is the order of the members in the text.
 */
#include "commands/file_meta_json.h"

#include "commands/json_writer.h"

namespace vexmar::commands {

std::string serialize_file_meta(const parse::FileMeta& meta) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("path").string(meta.path);
  writer.key("filename").string(meta.filename);
  writer.key("format").string(meta.format);
  writer.key("sheets").string_array(meta.sheets);
  writer.key("rowCount").uint(meta.row_count);
  writer.key("columns").string_array(meta.columns);
  writer.key("previewRows").begin_array();
  // Each row becomes an inner array of its own; without rows the member is still written, as an
  // empty array.
  for (const parse::TextRow& row : meta.preview_rows) writer.string_array(row);
  writer.end_array();
  writer.end_object();
  return writer.take();
}

}  // namespace vexmar::commands
