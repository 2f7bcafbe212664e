/*
 * Finds the parts of a package through their relationships and decodes the escapes in its text.
 * read_relationships() derives the name of the relationships part, reads it from the archive and
 * lets an XML handler collect the entries, their targets already resolved to part names. A caller
 * can then pick an entry by the end of its type. Decoding escapes is independent of this and works
 * on text alone.
 */
#include "parse/containers/ooxml_package.h"

#include "base/unicode.h"
#include "parse/containers/xml_stream.h"

namespace vexmar::parse {
namespace {

// Collects entries straight into the caller's vector. It holds a view and a reference, so the part
// name and the vector must outlive the parse.
class RelationshipsHandler : public XmlHandler {
 public:
  RelationshipsHandler(std::string_view source_part, std::vector<Relationship>& out)
      : source_part_(source_part), out_(out) {}

  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.local != "Relationship") return;
    auto id = attributes.find("Id");
    auto type = attributes.find("Type");
    auto target = attributes.find("Target");
    auto mode = attributes.find("TargetMode");
    // A missing type is tolerated and stored as empty text, which find_relationship() does not
    // match to any kind.
    if (!id || !target) return;
    // External targets (links to other files or web addresses) are never followed.
    if (mode == "External") return;
    out_.push_back(
        {std::string(*id), std::string(type.value_or("")), resolve_part_target(source_part_, *target)});
  }
  void on_end(const XmlName&) override {}
  void on_text(std::string_view) override {}

 private:
  std::string_view source_part_;
  std::vector<Relationship>& out_;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an "_xHHHH_" escape at `pos`, or -1.
int escape_at(std::string_view text, size_t pos) {
  // An escape is 7 characters long: "_x000D_" gives 13. The length test comes first because `pos`
  // may equal the text's size when the decoder looks for a second half at the end.
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
  int code = 0;
  for (size_t digit = 2; digit < 6; ++digit) {
    int value = hex_value(text[pos + digit]);
    if (value < 0) return -1;
    code = code * 16 + value;
  }
  return code;
}

}  // namespace

std::string relationships_part_of(std::string_view part) {
  size_t slash = part.rfind('/');
  // The folder keeps its slash, so a part at the package root needs no special case when the
  // pieces are joined.
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::string resolve_part_target(std::string_view source_part, std::string_view target) {
  std::vector<std::string_view> segments;
  if (!target.empty() && target.front() == '/') {
    target.remove_prefix(1);
  } else {
    size_t slash = source_part.rfind('/');
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash);
    while (!folder.empty()) {
      size_t cut = folder.find('/');
      segments.push_back(folder.substr(0, cut));
      folder = cut == std::string_view::npos ? std::string_view() : folder.substr(cut + 1);
    }
  }
  // From "xl/worksheets/sheet1.xml" the target "../media/a.png" drops "worksheets" and gives
  // "xl/media/a.png".
  while (!target.empty()) {
    size_t cut = target.find('/');
    std::string_view segment = target.substr(0, cut);
    target = cut == std::string_view::npos ? std::string_view() : target.substr(cut + 1);
    if (segment == "..") {
      // A ".." at the package root is ignored, so the result stays inside the package:
      // "../../a.xml" from "xl/workbook.xml" gives "a.xml".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
  }
  std::string joined;
  for (std::string_view segment : segments) {
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  return joined;
}

Result<std::vector<Relationship>> read_relationships(const ZipArchive& archive,
                                                     std::string_view source_part) {
  std::vector<Relationship> relationships;
  auto index = archive.find(relationships_part_of(source_part));
  if (!index) return relationships;
  Result<std::string> bytes = archive.read(*index);
  if (!bytes) return bytes.failure();
  RelationshipsHandler handler(source_part, relationships);
  Status parsed = parse_xml(*bytes, handler);
  if (!parsed) return parsed.failure();
  return relationships;
}

const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view kind) {
  for (const Relationship& relationship : relationships) {
    std::string_view type = relationship.type;
    // The slash before the kind is required, or "sheet" would also match a type ending in
    // "/worksheet". The strict size comparison guarantees there is a character to test.
    if (type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
        type[type.size() - kind.size() - 1] == '/') {
      return &relationship;
    }
  }
  return nullptr;
}

std::string decode_ooxml_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    int code = escape_at(text, pos);
    if (code < 0) {
      out += text[pos++];
      continue;
    }
    // A decoded character is not looked at again, so "_x005F_x000D_" becomes the literal text
    // "_x000D_".
    pos += 7;
    uint32_t point = static_cast<uint32_t>(code);
    // Characters above U+FFFF are written as two escapes: "_xD83D__xDE00_" is the pair for
    // U+1F600.
    if (point >= 0xD800 && point <= 0xDBFF) {
      int low = escape_at(text, pos);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        point = combine_surrogates(point, static_cast<uint32_t>(low));
        pos += 7;
      } else {
        // Just the first escape has been consumed, so whatever follows it is still decoded in the
        // next round.
        point = 0xFFFD;
      }
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      point = 0xFFFD;  // a lone half of a pair has no UTF-8 form
    }
    append_utf8(point, out);
  }
  return out;
}

}  // namespace vexmar::parse
