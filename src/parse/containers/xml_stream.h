// A streaming XML parser for workbook parts over expat, fed chunk by chunk as the ZIP entry
// inflates.
//
// Untrusted input: a document type declaration is refused (so no entity can ever be declared
// or expanded, and nothing external is ever resolved), and only UTF-8 (or its ASCII subset) is
// accepted. Expat itself refuses malformed UTF-8. Nesting and the size of a single piece of
// markup are bounded, and the work per event does not grow with the namespace declarations in
// scope. Names arrive split into namespace URI and local name. A failure reports the same line
// and column wherever the chunks of the document were cut.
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
  // For handlers that look for several attributes in one pass.
  const XmlAttribute* begin() const { return begin_; }
  const XmlAttribute* end() const { return begin_ + count_; }

 private:
  const XmlAttribute* begin_;
  size_t count_;
};

class XmlStream;

// How many elements a document may hold, for a workbook part that a ZIP entry inflates into:
// a floor far above what any entry small enough to escape the archive's ratio check can hold,
// and beyond it four elements per compressed byte, which only a sheet of alike rows at the
// archive's largest ratio comes near. An entry made to inflate into a flood of tiny elements
// holds tens per compressed byte, and parsing them all would take minutes.
struct ElementBudget {
  uint64_t max_elements = UINT64_MAX;
  uint64_t compressed_size = 0;  // of the entry, for the failure text

  static ElementBudget for_entry(uint64_t compressed_size);
};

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
  // From on_start, on a stream made with Options::pausable: ends the parse right after this
  // start tag, when the tag has content and what is in scope there is small enough to be
  // written out again (see XmlResumePoint); otherwise the parse goes on. True when it paused.
  bool pause();

 private:
  friend class XmlStream;
  XmlStream* stream_ = nullptr;
};

// Where a paused parse stopped: enough to parse what follows in the document on its own, as
// the document's own parse would have gone on (same names, same prefixes in scope, same
// depth), for example in parts on several threads.
struct XmlResumePoint {
  uint64_t offset = 0;  // bytes of the document up to the end of the start tag
  std::string opening;  // start tags reopening the open elements, declaring what is in scope
  std::string closing;  // end tags closing them again
  size_t depth = 0;     // the number of open elements
  // Whether the innermost open element (the paused one) declared a prefix or the default
  // namespace itself.
  bool innermost_declares = false;
};

class XmlStream {
 public:
  struct Options {
    // The handler may pause() the parse; names of open elements are kept for that.
    bool pausable = false;
    // Beyond this many elements the parse fails with "More than {max} XML elements in a part
    // of {compressed} compressed bytes".
    ElementBudget budget = {};
  };

  explicit XmlStream(XmlHandler& handler) : XmlStream(handler, Options{}) {}
  XmlStream(XmlHandler& handler, Options options);
  // A stream for a later part of a document whose parse paused at `at`: the part is parsed as
  // the document's parse would have gone on, the reopened elements giving the handler no
  // events. Unless `runs_to_end`, finish() closes them again, and the part fails when it ends
  // with elements of its own still open or closes one of the reopened ones. A part is held to a bound on a
  // single piece of markup somewhat tighter than a whole document's, so that a part fed whole never passes
  // where the document, cut anywhere, would fail on that bound. With `may_replace_innermost`,
  // a part that does not run to the end may close the innermost reopened element and open
  // another in its place (a sheet that ends and the next that begins in one part), unless that
  // element declared what is in scope inside it: after it, the part would go on in a context
  // the document does not have.
  XmlStream(XmlHandler& handler, const XmlResumePoint& at, bool runs_to_end,
            bool may_replace_innermost = false, ElementBudget budget = {});
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream();

  // Parses the next piece of the document. Fails with "Xml error: {what} at line L, column C",
  // or with the text a handler gave to abort(). After a pause, input is ignored.
  Status feed(std::string_view chunk);
  // Ends the document; fails like feed() when it is incomplete.
  Status finish();

  // Stops parsing; feed() answers this text.
  void abort(std::string text);
  // Where the handler paused the parse, or null.
  const XmlResumePoint* paused_at() const;
  // The elements reported to the handler so far.
  uint64_t elements() const;

 private:
  friend class XmlHandler;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a whole document held in memory.
Status parse_xml(std::string_view document, XmlHandler& handler);

}  // namespace vexmar::parse
