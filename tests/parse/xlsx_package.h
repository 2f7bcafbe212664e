// Writes a minimal XLSX package around sheet XML made by a test: one sheet "Sheet1" and, when
// given, a shared string part.
#pragma once

#include <zip.h>

#include <map>
#include <optional>
#include <string>

namespace vexmar::parse::testing {

inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// True when the package was written.
inline bool write_xlsx_package(const std::string& path, const std::string& sheet_xml,
                               const std::optional<std::string>& shared_strings_xml = std::nullopt) {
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
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;  // the buffers are read here, while `parts` still holds them
}

}  // namespace vexmar::parse::testing
