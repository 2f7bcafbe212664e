// Every failure text of the merge engine, in one place. Texts that carry a cause join it
// without further punctuation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmar::merge::errors {

// Loading.
inline std::string unsupported_format(const std::string& ext) { return "Unsupported format: ." + ext; }
// The cause is appended as it comes, with no full stop: "a.csv" and "denied" give "Could not open
// 'a.csv': denied".
inline std::string could_not_open(const std::string& path, const std::string& cause) {
  return "Could not open '" + path + "': " + cause;
}
// The index is printed as given, with nothing added: 3 gives "Sheet index 3 out of range".
inline std::string sheet_index_out_of_range(uint64_t index) {
  return "Sheet index " + std::to_string(index) + " out of range";
}
inline std::string could_not_read_sheet(const std::string& name, const std::string& cause) {
  return "Could not read sheet '" + name + "': " + cause;
}
// Meant to take a finished text as its cause: with duplicate_column("id") it reads "DataFrame
// build error: duplicate: column with name 'id' has more than one occurrence".
inline std::string table_build_error(const std::string& cause) { return "DataFrame build error: " + cause; }

// Table operations, in the words of a data-frame library.
inline std::string duplicate_column(std::string_view name) {
  // The view is copied into a string first because a string literal and a string_view cannot be
  // joined with +.
  return "duplicate: column with name '" + std::string(name) + "' has more than one occurrence";
}
// This text puts the name in double quotes, while duplicate_column uses single ones; keep the
// difference if the wording must stay stable.
inline std::string rename_to_existing(const std::string& name) {
  return "duplicate: column rename attempted with already existing name \"" + name + "\"";
}
inline std::string column_not_found(std::string_view name) { return "not found: " + std::string(name); }
// `height` is the length the first column set and `length` the one that differs: "b", 3 and 5 give
// "series 'b' has length 3 while the first has length 5".
inline std::string column_length_mismatch(const std::string& name, size_t length, size_t height) {
  return "lengths don't match: could not create a new DataFrame: series '" + name + "' has length " +
         std::to_string(length) + " while the first has length " + std::to_string(height);
}

// The side-by-side merge.
inline std::string join_column_not_found(const std::string& key, size_t file_number) {
  // `file_number` is printed unchanged, so a caller holding an index from 0 must add one to agree
  // with the "file 1" of row_count_mismatch.
  return "Join column '" + key + "' not found in file " + std::to_string(file_number) + ".";
}
inline std::string join_failed(const std::string& cause) { return "Join failed: " + cause; }
// The text spans several lines, with an empty one after the first, so whatever shows it must cope
// with line breaks.
inline std::string join_suffix_clash(const std::string& name) {
  return "duplicate: column with name '" + name +
         "' already exists\n\nYou may want to try:\n- renaming the column prior to joining\n"
         "- using the `suffix` parameter to specify a suffix different to the default one ('_right')";
}
// File 1 is written into the text as the reference: 10, 3 and 8 give "file 1 has 10 rows but file
// 3 has 8 rows".
inline std::string row_count_mismatch(size_t first_rows, size_t file_number, size_t file_rows) {
  return "Cannot merge side-by-side: file 1 has " + std::to_string(first_rows) + " rows but file " +
         std::to_string(file_number) + " has " + std::to_string(file_rows) +
         " rows. All files must have the same number of rows for position-based merging.";
}

// Column order and de-duplication.
inline std::string column_reorder_failed(const std::string& cause) {
  return "Column reorder failed: " + cause;
}
// Takes no cause because the text is fixed; it answers a table that has no column to group by.
inline std::string dedup_without_columns() {
  return "Dedup failed: at least one key is required in a group_by operation";
}

// Export.
inline std::string could_not_create_file(const std::string& cause) {
  return "Could not create file: " + cause;
}
inline std::string failed_to_write(const std::string& cause) { return "Failed to write: " + cause; }
inline std::string header_write_error(const std::string& cause) { return "Header write error: " + cause; }
inline std::string cell_write_error(const std::string& cause) { return "Cell write error: " + cause; }
inline std::string failed_to_save_xlsx(const std::string& cause) { return "Failed to save XLSX: " + cause; }
// Rows come first, then columns: 2^20 by 2^14. Fixed texts like this one are literals, so
// returning them allocates nothing and the pointer stays valid for the whole run.
inline const char* xlsx_index_limit() {
  return "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
}
inline const char* xlsx_length_limit() { return "String exceeds Excel's limit of 32,767 characters."; }
inline const char* xlsx_invalid_text() { return "String is not valid UTF-8."; }

// Memory that runs out (loading answers base's not_enough_memory_to_load with the file).
inline const char* not_enough_memory_to_merge() { return "Not enough memory to merge the files"; }
// Carries the path, so unlike the merge text above it has to be built in memory when called.
inline std::string not_enough_memory_to_write(const std::string& path) {
  return "Not enough memory to write '" + path + "'";
}

// Worker threads.
inline std::string failed_to_spawn_thread(const std::string& cause) {
  return "Failed to spawn thread: " + cause;
}
inline const char* merge_thread_panicked() { return "Merge thread panicked"; }
inline const char* preview_thread_panicked() { return "Preview thread panicked"; }

}  // namespace vexmar::merge::errors
