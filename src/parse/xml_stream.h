// A streaming XML parser over expat for workbook parts. Untrusted input: a document type
// declaration (and with it any entity declaration) is refused, and external entities are
// never resolved. Element and attribute names arrive split into namespace URI and local name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar::parse {

struct XmlName {
  std::string_view ns;     // the namespace URI, empty when the name has none
  std::string_view local;  // the name without prefix
};

// Attributes as expat hands them: name/value pairs, null-terminated.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute with this local name (any namespace), or null.
  const char* find(std::string_view local) const;
  // The value of the attribute with this namespace URI and local name, or null.
  const char* find(std::string_view ns, std::string_view local) const;

 private:
  const char** pairs_;
};

class XmlStream;

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void on_start(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void on_end(const XmlName& name) = 0;
  // Character data, possibly split into several calls.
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

  // Parses the next piece of the document. Fails with "Xml error: {parser message} at line
  // L, column C", or with the text a handler gave to abort().
  Status feed(std::string_view chunk);
  // Ends the document; fails like feed() when it is incomplete.
  Status finish();

  // Stops parsing; feed() answers this text.
  void abort(std::string text);

 private:
  Status parse(std::string_view chunk, bool last);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a whole document held in memory.
Status parse_xml(std::string_view document, XmlHandler& handler);

}  // namespace vexmar::parse
