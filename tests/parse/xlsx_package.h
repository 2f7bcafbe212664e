// Writes a minimal XLSX package around sheet XML made by a test: one sheet "Sheet1" and, when
// given, a shared string part; and adds entries to a ZIP, also under a name already taken.
#pragma once

#include <zip.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace vexmar::parse::testing {

inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// True when the package was written. `method` is how its entries are compressed.
inline bool write_xlsx_package(const std::string& path, const std::string& sheet_xml,
                               const std::optional<std::string>& shared_strings_xml = std::nullopt,
                               zip_int32_t method = ZIP_CM_DEFAULT) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string package_rel = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::map<std::string, std::string> parts = {
      {"_rels/.rels", "<Relationships xmlns=\"" + package_rel + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + package_rel + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet_xml},
  };
  if (shared_strings_xml) parts["xl/sharedStrings.xml"] = *shared_strings_xml;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& [name, text] : parts) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
      if (index < 0 && source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;  // the buffers are read here, while `parts` still holds them
}

// Adds stored entries to the ZIP at `path` (made when missing). A '#' in a name is written as
// '1' once libzip is done, so that two entries can share a name, which libzip never writes.
inline bool add_stored_entries(const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &error);
  if (archive == nullptr) return false;
  for (const auto& [name, text] : entries) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, 0) : -1;
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
      if (index < 0 && source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) return false;
  std::string bytes = test_support::read_file(path);
  for (const auto& entry : entries) {
    const std::string& placeholder = entry.first;
    if (placeholder.find('#') == std::string::npos) continue;
    std::string name = placeholder;
    std::replace(name.begin(), name.end(), '#', '1');
    for (size_t at = bytes.find(placeholder); at != std::string::npos;
         at = bytes.find(placeholder, at + name.size()))
      bytes.replace(at, placeholder.size(), name);
  }
  test_support::write_file(path, bytes);
  return true;
}

}  // namespace vexmar::parse::testing
