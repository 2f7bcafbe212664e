// A streaming XML parser for workbook parts over expat, fed chunk by chunk as the ZIP entry
// inflates.
//
// Untrusted input: a document type declaration is refused (so no entity can ever be declared
// or expanded, and nothing external is ever resolved), and only UTF-8 (or its ASCII subset) is
// accepted. Expat itself refuses malformed UTF-8. Nesting and the size of a single piece of
// markup are bounded. Names arrive split into namespace URI and local name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::parse {

struct XmlName {
  std::string_view ns;     // the namespace URI, empty when the name has none
  std::string_view local;  // the name without prefix
};

struct XmlAttribute {
  XmlName name;
  std::string_view value;  // entity references decoded
};

class XmlAttributes {
 public:
  XmlAttributes(const XmlAttribute* begin, size_t count) : begin_(begin), count_(count) {}
  // The value of the attribute with this local name (any namespace).
  std::optional<std::string_view> find(std::string_view local) const;
  // The value of the attribute with this namespace URI and local name.
  std::optional<std::string_view> find(std::string_view ns, std::string_view local) const;

 private:
  const XmlAttribute* begin_;
  size_t count_;
};

class XmlStream;

// Receives the document's events. Views are valid only during the call.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void on_start(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void on_end(const XmlName& name) = 0;
  // Character data inside the root element, possibly split into several calls.
  virtual void on_text(std::string_view text) = 0;

 protected:
  // Stops the parse that is feeding this handler; it fails with this text.
  void abort(std::string text);

 private:
  friend class XmlStream;
  XmlStream* stream_ = nullptr;
};

class XmlStream {
 public:
  explicit XmlStream(XmlHandler& handler);
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream();

  // Parses the next piece of the document. Fails with "Xml error: {what} at line L, column C",
  // or with the text a handler gave to abort().
  Status feed(std::string_view chunk);
  // Ends the document; fails like feed() when it is incomplete.
  Status finish();

  // Stops parsing; feed() answers this text.
  void abort(std::string text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a whole document held in memory.
Status parse_xml(std::string_view document, XmlHandler& handler);

}  // namespace vexmar::parse
