// Every failure text of the readers, in one place. A reader's prefix ("Xlsx error: " ...) wraps
// the detail texts below; texts that carry a cause join it without further punctuation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmar::parse::errors {

// Files and the system.
inline std::string could_not_read_file(const std::string& cause) { return "Could not read file: " + cause; }
inline std::string io_error(const std::string& cause) { return "I/O error: " + cause; }

// Telling the format.
inline std::string unsupported_file_format(const std::string& ext) {
  return "Unsupported file format: ." + ext;
}
// Texts with nothing to fill in are returned as string literals, which live as long as the program
// and must not be freed. Joining two of them with + needs a std::string on one side.
inline const char* cannot_detect_file_format() { return "Cannot detect file format"; }

// The probe of a workbook.
inline std::string could_not_open_file(const std::string& cause) { return "Could not open file: " + cause; }
// Unlike the other fixed texts, this one ends with its own full stop, so it does not suit being
// followed by a cause.
inline const char* file_contains_no_sheets() { return "File contains no sheets."; }
// The cause may already carry a reader's prefix: "Could not read sheet 'A': Xls error: Worksheet
// 'A' not found".
inline std::string could_not_read_sheet(const std::string& name, const std::string& cause) {
  return "Could not read sheet '" + name + "': " + cause;
}

// Decoding text.
inline std::string utf8_decode_error(const std::string& cause) { return "UTF-8 decode error: " + cause; }
// A bare cause, to be wrapped by utf8_decode_error: index 2 then gives "UTF-8 decode error:
// incomplete utf-8 byte sequence from index 2".
inline std::string incomplete_utf8_sequence(uint64_t valid_up_to) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}
inline std::string invalid_utf8_sequence(uint64_t length, uint64_t valid_up_to) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
         std::to_string(valid_up_to);
}
// Complete as it stands, encoding and "decode error" included, so it must not go through
// utf8_decode_error.
inline std::string utf16_lone_surrogate(bool big_endian) {
  // The std::string around the choice is needed, because two character pointers cannot be added.
  return std::string(big_endian ? "UTF-16 BE" : "UTF-16 LE") +
         " decode error: invalid utf-16: lone surrogate found";
}

// Each reader's prefix.
inline std::string xlsx_error(const std::string& detail) { return "Xlsx error: " + detail; }
inline std::string xlsb_error(const std::string& detail) { return "Xlsb error: " + detail; }
inline std::string xls_error(const std::string& detail) { return "Xls error: " + detail; }
inline std::string ods_error(const std::string& detail) { return "Ods error: " + detail; }

// What every workbook reader may answer after its prefix.
inline const char* password_protected() { return "Workbook is password protected"; }
inline std::string worksheet_not_found(const std::string& name) {
  return "Worksheet '" + name + "' not found";
}
// Height comes first, then width. Both have the same type, so the compiler does not notice a swap.
inline std::string used_range_too_large(uint64_t height, uint64_t width) {
  return "Used range of " + std::to_string(height) + " rows by " + std::to_string(width) +
         " columns is too large";
}
// The numbers are printed as given, without shifting between zero-based and one-based counting.
inline std::string cell_outside_sheet(uint64_t row, uint64_t column) {
  return "Cell outside the sheet at row " + std::to_string(row) + ", column " + std::to_string(column);
}
// Takes an index already parsed as a number; shared_string_reference_out_of_range takes the cell's
// raw text instead.
inline std::string shared_string_index_out_of_range(uint64_t index) {
  return "Shared string index " + std::to_string(index) + " out of range";
}
// The code appears in decimal, so 0x2A reads as 42.
inline std::string unknown_cell_error_code(uint64_t code) {
  return "Unknown cell error code " + std::to_string(code);
}

// The ZIP container of XLSX, XLSB and ODS.
inline std::string zip_error(const std::string& cause) { return "Zip error: " + cause; }
// The "Zip error: " prefix is already added here, so callers must not wrap the result in zip_error
// again. A reader's prefix goes outside it, as in "Ods error: Zip error: invalid Zip archive:
// ...".
inline std::string invalid_zip_archive(const std::string& cause) {
  return zip_error("invalid Zip archive: " + cause);
}
inline std::string not_a_zip_archive() { return invalid_zip_archive("Could not find central directory end"); }
// A file too short to hold even the end of a central directory.
inline std::string too_short_for_zip() { return invalid_zip_archive("Invalid zip header"); }
// The number is the bound that was exceeded, not the size reached. For the default bound of
// ZipArchive::read it shows 268435456.
inline std::string entry_inflates_beyond(const std::string& entry, uint64_t max_bytes) {
  return zip_error("entry '" + entry + "' inflates to more than " + std::to_string(max_bytes) + " bytes");
}
inline std::string duplicate_entry(const std::string& entry) {
  return zip_error("duplicate entry '" + entry + "'");
}
// Concerns the ratio of inflated to compressed size, so it names no byte limit and can also apply
// to an entry streamed without a bound.
inline std::string entry_is_compression_bomb(const std::string& entry) {
  return zip_error("entry '" + entry + "' inflates far beyond any real workbook part (compression bomb)");
}

// The compound file of XLS (and of encrypted packages).
inline std::string cfb_error(const std::string& detail) { return "Cfb error: " + detail; }
// The details of this group carry no prefix, unlike the ZIP texts above, so cfb_error has to be
// applied to them.
inline const char* invalid_ole_signature() { return "Invalid OLE signature (not an office document?)"; }
inline const char* file_too_short_for_header() { return "File too short for its header"; }
inline const char* invalid_byte_order_mark() { return "Invalid byte order mark"; }
// Expects the exponent, not the size in bytes: 7 prints "2^7", meaning sectors of 128 bytes.
inline std::string unsupported_sector_size(uint64_t shift) {
  return "Unsupported sector size 2^" + std::to_string(shift);
}
inline const char* unsupported_mini_sector_size() { return "Unsupported mini sector size"; }
// The FAT links each sector to the next one of its chain, and the DIFAT lists the sectors that
// hold the FAT. A count larger than the file can hold is therefore wrong before any chain is
// followed.
inline const char* fat_count_exceeds_file() { return "FAT sector count exceeds the file size"; }
inline const char* difat_count_exceeds_file() { return "DIFAT sector count exceeds the file size"; }
inline const char* difat_ends_early() { return "DIFAT ends before listing every FAT sector"; }
// A chain that comes back to a sector already visited would be followed forever.
inline const char* cyclic_difat_chain() { return "Cyclic DIFAT chain"; }
inline const char* missing_root_entry() { return "Missing root directory entry"; }
inline std::string sector_index_out_of_range(uint64_t sector) {
  return "Sector index " + std::to_string(sector) + " out of range";
}
inline const char* sector_chain_ends_early() { return "Sector chain ends before the stream's recorded size"; }
inline std::string cyclic_sector_chain(uint64_t sector) {
  return "Cyclic sector chain at sector " + std::to_string(sector);
}
// Mini sectors are numbered within the mini stream and ordinary ones within the file, so the same
// number means different places. The flag selects which of the two the text names.
inline std::string sector_beyond_end(uint64_t sector, bool mini_stream) {
  return "Sector " + std::to_string(sector) + " lies beyond the end of the " +
         (mini_stream ? "mini stream" : "file");
}
// The view is copied into a std::string first, because a literal cannot be joined to a string_view
// with +.
inline std::string stream_not_found(std::string_view name) {
  return "Stream '" + std::string(name) + "' not found";
}

// XLS.
inline const char* no_bof_record() { return "Invalid workbook stream: no BOF record"; }
inline const char* unsupported_biff_version() {
  return "Unsupported BIFF version (only Excel 5 and later files can be read)";
}
inline const char* no_workbook_globals() { return "Invalid workbook stream: no workbook globals"; }
inline const char* invalid_sheet_name_record() { return "Invalid sheet name record"; }
// The workbook stream, the XLSB workbook part and the XLSB sheet part have separate texts for a
// record cut short, so the message tells which one is damaged.
inline const char* record_past_workbook_stream() { return "Record runs past the end of the workbook stream"; }
// The offset is printed in decimal; 0x1A2B in a hex dump appears as 6699.
inline std::string offset_not_a_sheet(uint64_t offset) {
  return "Sheet record offset " + std::to_string(offset) + " does not point at a sheet";
}
inline const char* invalid_text_cell_string() { return "Invalid string in a text cell"; }

// XLSB.
inline const char* no_binary_workbook_part() { return "No binary workbook part (not an XLSB file?)"; }
inline const char* invalid_sheet_record() { return "Invalid sheet record in the workbook part"; }
inline const char* record_past_workbook_part() { return "Record runs past the end of the workbook part"; }
inline const char* record_past_sheet_part() { return "Record runs past the end of the sheet part"; }

// XLSX.
inline std::string workbook_part_not_found(const std::string& part) {
  return "Workbook part '" + part + "' not found (not an XLSX workbook?)";
}
// For a part that was found but holds something else; workbook_part_not_found covers the absent
// one.
inline std::string workbook_part_not_xml(const std::string& part) {
  return "Workbook part '" + part + "' is not XML (not an XLSX workbook?)";
}
// Quotes the text as it stands in the file, since there may be no number to print. The view is
// copied, so the message outlives the parser's buffer.
inline std::string invalid_row_number(std::string_view text) {
  return "Invalid row number '" + std::string(text) + "'";
}
inline std::string invalid_cell_reference(std::string_view text) {
  return "Invalid cell reference '" + std::string(text) + "'";
}
inline std::string too_many_columns_in_row(uint64_t row_number) {
  return "Too many columns in row " + std::to_string(row_number);
}
// A shared string cell names its item by the text of its value.
inline std::string shared_string_reference_out_of_range(const std::string& reference) {
  return "Shared string index '" + reference + "' out of range";
}
// The first number is the budget, not the memory that would have been needed. The compressed size
// beside it shows how far the part expands.
inline std::string shared_strings_over_budget(uint64_t bytes, uint64_t compressed_size) {
  return "Shared strings need more than " + std::to_string(bytes) + " bytes of memory, from a part of " +
         std::to_string(compressed_size) + " compressed bytes";
}

// ODS.
inline const char* content_not_found() { return "content.xml not found (not an ODS workbook?)"; }
inline std::string too_many_repeated_spaces(const std::string& sheet) {
  return "Too many repeated spaces in sheet '" + sheet + "'";
}
inline std::string cell_beyond_column(uint64_t columns, const std::string& sheet) {
  return "Cell beyond column " + std::to_string(columns) + " in sheet '" + sheet + "'";
}
// Takes the limit, not the offending row: a limit of 2^24 reads "Row beyond 16777216 in sheet
// 'A'".
inline std::string row_beyond(uint64_t rows, const std::string& sheet) {
  return "Row beyond " + std::to_string(rows) + " in sheet '" + sheet + "'";
}
inline std::string too_many_cells_in_sheet(const std::string& sheet) {
  return "Sheet '" + sheet + "' holds too many cells";
}

// XML parts, worded like expat's own texts.
inline std::string xml_error(std::string_view what) { return "Xml error: " + std::string(what); }
inline std::string xml_error_at(std::string_view what, uint64_t line, uint64_t column) {
  return xml_error(what) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}
// This text and the fixed ones after it start in lower case because they are meant as the `what`
// of xml_error or xml_error_at.
inline std::string unsupported_encoding(std::string_view name) {
  return "unsupported encoding '" + std::string(name) + "'";
}
// Entities are declared inside a document type declaration, and nested entities can expand a few
// bytes into an enormous text.
inline const char* doctype_not_allowed() { return "document type declarations are not allowed"; }
inline const char* entity_declarations_not_allowed() { return "entity declarations are not allowed"; }
inline const char* elements_nested_too_deeply() { return "elements nested too deeply"; }
inline const char* element_closed_before_its_part() {
  return "element closed before the part that opened it";
}
inline const char* markup_too_long() { return "markup too long"; }
// States the limit that was passed, not how many elements the part really has, which is unknown
// once reading stops.
inline std::string too_many_elements(uint64_t max_elements, uint64_t compressed_size) {
  return "More than " + std::to_string(max_elements) + " XML elements in a part of " +
         std::to_string(compressed_size) + " compressed bytes";
}

}  // namespace vexmar::parse::errors
