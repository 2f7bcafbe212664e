// The XML parser behind the workbook readers is expat: a maintained, widely fuzzed parser is
// worth more on untrusted files than the last bit of speed. This file only adapts its
// callbacks to XmlHandler and closes the doors a workbook part never needs (document types,
// entities, encodings other than UTF-8), and it keeps the per-event work to a minimum: sheet
// parts run to hundreds of megabytes of tiny elements.
#include "parse/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace vexmar::parse {
namespace {

// Expat joins namespace URI and local name with this byte. It can occur neither in a name nor
// in a namespace URI (expat refuses it even as a character reference), so the split is
// unambiguous.
constexpr char kSeparator = '\x01';
// Nesting deeper than any workbook part: refused rather than followed.
constexpr size_t kMaxDepth = 4096;
// A single piece of markup (a start tag with its attributes, a comment, a processing
// instruction) may not make expat hold more than this; real ones are tiny, and without a
// bound a crafted part would make it buffer the whole inflated entry.
constexpr uint64_t kMaxPendingBytes = 16u << 20;
// Input is handed to expat in slices of at most this size, as it copies what it is given
// into its own buffer: a whole document parsed from memory is not duplicated at once.
constexpr size_t kSliceBytes = 1u << 20;

XmlName split_name(const char* raw) {
  size_t size = std::strlen(raw);
  // The local name is the short end of the string: look for the separator from there.
  for (size_t i = size; i-- > 0;) {
    if (raw[i] == kSeparator) return {std::string_view(raw, i), std::string_view(raw + i + 1, size - i - 1)};
  }
  return {{}, std::string_view(raw, size)};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> XmlAttributes::find(std::string_view local) const {
  for (size_t i = 0; i < count_; ++i) {
    if (begin_[i].name.local == local) return begin_[i].value;
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlAttributes::find(std::string_view ns, std::string_view local) const {
  for (size_t i = 0; i < count_; ++i) {
    if (begin_[i].name.local == local && begin_[i].name.ns == ns) return begin_[i].value;
  }
  return std::nullopt;
}

void XmlHandler::abort(std::string text) {
  if (stream_ != nullptr) stream_->abort(std::move(text));
}

struct XmlStream::Impl {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;

  bool failed = false;
  std::string failure;

  size_t depth = 0;
  uint64_t fed = 0;            // bytes handed to expat so far
  unsigned char head[2] = {};  // the first two bytes of the document, for the encoding check
  size_t head_size = 0;
  // Reused for every start tag, so that attributes cost no allocation once it has grown.
  std::vector<XmlAttribute> attributes;

  // Records a failure; the first one wins.
  void record(std::string text) {
    if (failed) return;
    failed = true;
    failure = std::move(text);
  }

  // Records a failure and stops expat: from a callback, it returns right after this token.
  void stop(std::string text) {
    if (failed) return;
    record(std::move(text));
    XML_StopParser(parser, XML_FALSE);
  }

  // A failure text at expat's current position, worded like expat's own.
  std::string at_position(std::string_view what) const {
    return "Xml error: " + std::string(what) + " at line " +
           std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser));
  }

  // --- expat callbacks --------------------------------------------------------------------------
  // Expat may still deliver an event or two of the current token after a stop; they are
  // dropped so that a handler never hears of anything past its own abort.

  static void start(void* data, const XML_Char* name, const XML_Char** pairs) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    if (++self->depth > kMaxDepth) {
      self->stop(self->at_position("elements nested too deeply"));
      return;
    }
    std::vector<XmlAttribute>& attributes = self->attributes;
    attributes.clear();
    for (const XML_Char** pair = pairs; *pair != nullptr; pair += 2) {
      attributes.push_back({split_name(pair[0]), std::string_view(pair[1])});
    }
    self->handler->on_start(split_name(name), XmlAttributes(attributes.data(), attributes.size()));
  }

  static void end(void* data, const XML_Char* name) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    --self->depth;
    self->handler->on_end(split_name(name));
  }

  static void text(void* data, const XML_Char* chars, int length) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    self->handler->on_text(std::string_view(chars, static_cast<size_t>(length)));
  }

  // Workbook parts never need a DTD; refusing it rules out entity expansion altogether.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Impl*>(data)->stop("Xml error: document type declarations are not allowed");
  }

  // Unreachable while document types are refused; kept so that no declaration slips through.
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                     const XML_Char*, const XML_Char*) {
    static_cast<Impl*>(data)->stop("Xml error: entity declarations are not allowed");
  }

  // The parser is told the input is UTF-8 whatever the declaration says; a part that declares
  // anything else would be misread, so it is refused instead.
  static void declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto* self = static_cast<Impl*>(data);
    if (encoding == nullptr || equals_ignoring_case(encoding, "utf-8") ||
        equals_ignoring_case(encoding, "us-ascii"))
      return;
    self->stop(self->at_position("unsupported encoding '" + std::string(encoding) + "'"));
  }

  // --- feeding ----------------------------------------------------------------------------------

  // Expat picks UTF-16 on its own, whatever it was told, when the document starts with a
  // UTF-16 byte order mark or has a zero byte among its first two; workbook parts are read as
  // UTF-8 only. So expat gets nothing before the first two bytes are known and checked: from
  // a lone first byte it would commit to UTF-8, and whole and piecewise input would then be
  // read differently.
  bool starts_as_utf16() const {
    unsigned pair = head[0] << 8 | head[1];
    return pair == 0xFFFE || pair == 0xFEFF || head[0] == 0 || head[1] == 0;
  }

  void parse(std::string_view chunk, bool last) {
    if (head_size < 2) {
      while (head_size < 2 && !chunk.empty()) {
        head[head_size++] = static_cast<unsigned char>(chunk.front());
        chunk.remove_prefix(1);
      }
      if (head_size < 2 && !last) return;
      if (head_size == 2 && starts_as_utf16()) {
        record("Xml error: unsupported encoding 'UTF-16' at line 1, column 0");
        return;
      }
      bool final_piece = last && chunk.empty();
      if (!hand_over(std::string_view(reinterpret_cast<const char*>(head), head_size), final_piece) ||
          chunk.empty())
        return;
    }
    do {
      size_t length = std::min(chunk.size(), kSliceBytes);
      if (!hand_over(chunk.substr(0, length), last && length == chunk.size())) return;
      chunk.remove_prefix(length);
    } while (!chunk.empty());
  }

  // Parses one piece; false once the parse has failed.
  bool hand_over(std::string_view piece, bool final_piece) {
    XML_Status status = XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), final_piece);
    if (failed) return false;  // a handler or a callback above stopped the parse
    if (status != XML_STATUS_OK) {
      record(at_position(XML_ErrorString(XML_GetErrorCode(parser))));
      return false;
    }
    fed += piece.size();
    // What expat has not consumed yet is one unfinished token (or input it defers until more
    // arrives): bound it.
    XML_Index index = XML_GetCurrentByteIndex(parser);
    uint64_t consumed = index < 0 ? 0 : static_cast<uint64_t>(index);
    if (fed - consumed > kMaxPendingBytes) {
      record(at_position("markup too long"));
      return false;
    }
    return true;
  }
};

XmlStream::XmlStream(XmlHandler& handler) : impl_(std::make_unique<Impl>()) {
  // Told UTF-8 up front, expat never takes another encoding from the declaration.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", kSeparator);
  if (parser == nullptr) throw std::bad_alloc();
  impl_->parser = parser;
  impl_->handler = &handler;
  handler.stream_ = this;
  XML_SetUserData(parser, impl_.get());
  XML_SetElementHandler(parser, &Impl::start, &Impl::end);
  XML_SetCharacterDataHandler(parser, &Impl::text);
  XML_SetXmlDeclHandler(parser, &Impl::declaration);
  XML_SetStartDoctypeDeclHandler(parser, &Impl::doctype);
  XML_SetEntityDeclHandler(parser, &Impl::entity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  impl_->handler->stream_ = nullptr;
  XML_ParserFree(impl_->parser);
}

void XmlStream::abort(std::string text) { impl_->stop(std::move(text)); }

Status XmlStream::feed(std::string_view chunk) {
  if (!impl_->failed && !chunk.empty()) impl_->parse(chunk, false);
  if (impl_->failed) return fail(impl_->failure);
  return ok_status();
}

Status XmlStream::finish() {
  if (!impl_->failed) impl_->parse({}, true);
  if (impl_->failed) return fail(impl_->failure);
  return ok_status();
}

Status parse_xml(std::string_view document, XmlHandler& handler) {
  XmlStream stream(handler);
  Status fed = stream.feed(document);
  if (!fed) return fed;
  return stream.finish();
}

}  // namespace vexmar::parse
