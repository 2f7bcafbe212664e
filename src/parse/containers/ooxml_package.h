// Navigating an Office Open XML package (XLSX, XLSB): relationship parts and part names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parse/containers/zip_archive.h"

namespace vexmar::parse {

struct Relationship {
  std::string id;
  std::string type;    // the full type URI
  std::string target;  // resolved to a part name inside the package (no leading slash)
};

// The relationships part that belongs to a part: "xl/workbook.xml" → "xl/_rels/workbook.xml.rels",
// "" (the package itself) → "_rels/.rels".
std::string relationships_part_of(std::string_view part);

// A relationship target resolved against the folder of the part that holds it ("." and ".."
// resolved; an absolute target starts from the package root).
std::string resolve_part_target(std::string_view source_part, std::string_view target);

// The relationships of a part; a missing relationships part answers an empty list. Fails with
// "Xml error: ..." or "Zip error: ...".
Result<std::vector<Relationship>> read_relationships(const ZipArchive& archive, std::string_view source_part);

// The first relationship whose type ends with "/" + `kind` ("officeDocument", "styles", ...).
const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view kind);

// Text with its "_xHHHH_" escapes (how OOXML writes characters XML cannot hold) decoded.
std::string decode_ooxml_escapes(std::string_view text);

}  // namespace vexmar::parse
