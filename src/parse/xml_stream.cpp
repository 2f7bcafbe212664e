// The XML parser behind the workbook readers is expat: a maintained, widely fuzzed parser is
// worth more on untrusted files than the last bit of speed. This file only adapts its
// callbacks to XmlHandler and closes the doors a workbook part never needs (document types,
// entities, encodings other than UTF-8), and it keeps the per-event work to a minimum: sheet
// parts run to hundreds of megabytes of tiny elements.
//
// Prefixes are resolved here rather than by expat. Expat's own namespace processing hashes
// every attribute name and copies the namespace URI of every prefixed name, event after event;
// it was about a quarter of the time of a large ODS read, whose cells carry three or four
// prefixed attributes each. Here the declarations in scope are a short stack that changes
// only at the few elements declaring something, and a prefix is resolved by a small cache in
// front of a search of that stack. What expat's processing accepted and how it resolved names
// stays the same, and refusals keep its wording; a badly placed colon in a name is reported at
// the start of its tag rather than at the colon, and an entity reference with a colon is
// refused as undefined.
#include "parse/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace vexmar::parse {
namespace {

// Nesting deeper than any workbook part: refused rather than followed.
constexpr size_t kMaxDepth = 4096;
// A single piece of markup (a start tag with its attributes, a comment, a processing
// instruction) may not make expat hold more than this; real ones are tiny, and without a
// bound a crafted part would make it buffer the whole inflated entry.
constexpr uint64_t kMaxPendingBytes = 16u << 20;
// Input is handed to expat in slices of at most this size, as it copies what it is given
// into its own buffer: a whole document parsed from memory is not duplicated at once.
constexpr size_t kSliceBytes = 1u << 20;

// The one prefix bound without a declaration, and the two namespaces nothing else may take.
constexpr std::string_view kXmlPrefix = "xml";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsPrefix = "xmlns";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Index of a binding; none for a name without namespace or a prefix not in scope.
constexpr int32_t kNoBinding = -1;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A name as written: its prefix (empty when it has none) and its local part.
struct QualifiedName {
  std::string_view prefix;
  std::string_view local;
};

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

  uint64_t fed = 0;            // bytes handed to expat so far
  unsigned char head[2] = {};  // the first two bytes of the document, for the encoding check
  size_t head_size = 0;
  // Reused for every start tag, so that attributes cost no allocation once it has grown.
  // While a start tag is being resolved, name.ns holds the attribute's prefix.
  std::vector<XmlAttribute> attributes;
  // The namespace declarations of the start tag being resolved: prefix (empty for the default
  // namespace) and URI.
  std::vector<std::pair<std::string_view, std::string_view>> declarations;

  // --- namespaces -------------------------------------------------------------------------------

  // A prefix bound to a URI (the default namespace has the empty prefix; an empty URI takes it
  // away). Both are kept in `names`, from where the views are refreshed when it grows.
  struct Binding {
    size_t prefix_at;
    size_t uri_at;
    std::string_view prefix;
    std::string_view uri;
  };
  std::string names;
  // Innermost last. The first binding, xml's, is never removed.
  std::vector<Binding> bindings;
  // An element not yet closed: its end event reuses what its start resolved.
  struct Open {
    int32_t ns;           // the binding of its namespace, or none
    uint32_t local_at;    // where the local name starts in the name as written
    uint32_t local_size;
    size_t bindings;      // how many bindings were in scope before its own declarations
  };
  std::vector<Open> open;
  // The binding of the default namespace in scope, or none.
  int32_t default_binding = kNoBinding;
  // Recent resolutions, by a hash of the prefix: a document uses a handful of prefixes over
  // and over, under a root that may declare thirty. Emptied whenever the bindings change.
  static constexpr size_t kCacheSlots = 32;
  int32_t cache[kCacheSlots];
  // A second parser, made on first need, that answers whether a non-ASCII character may
  // start a name (see may_start_local()).
  XML_Parser name_checker = nullptr;

  Impl() {
    names.append(kXmlPrefix).append(kXmlNamespace);
    bindings.push_back({0, kXmlPrefix.size(), {}, {}});
    bindings_changed();
  }

  ~Impl() {
    if (name_checker != nullptr) XML_ParserFree(name_checker);
  }

  void bindings_changed() {
    const char* base = names.data();
    for (size_t i = 0; i < bindings.size(); ++i) {
      Binding& b = bindings[i];
      size_t end = i + 1 < bindings.size() ? bindings[i + 1].prefix_at : names.size();
      b.prefix = std::string_view(base + b.prefix_at, b.uri_at - b.prefix_at);
      b.uri = std::string_view(base + b.uri_at, end - b.uri_at);
    }
    std::fill(std::begin(cache), std::end(cache), kNoBinding);
    default_binding = kNoBinding;
    for (size_t i = bindings.size(); i-- > 0;) {
      if (bindings[i].prefix.empty()) {
        default_binding = static_cast<int32_t>(i);
        break;
      }
    }
  }

  static size_t cache_slot(std::string_view prefix) {
    auto first = static_cast<unsigned char>(prefix.front());
    auto last = static_cast<unsigned char>(prefix.back());
    return (prefix.size() * 7 + first * 3 + last) % kCacheSlots;
  }

  // The binding of a non-empty prefix, or none when it is not in scope.
  int32_t resolve(std::string_view prefix) {
    int32_t& slot = cache[cache_slot(prefix)];
    if (slot != kNoBinding && bindings[slot].prefix == prefix) return slot;
    for (size_t i = bindings.size(); i-- > 0;) {
      if (bindings[i].prefix == prefix) return slot = static_cast<int32_t>(i);
    }
    return kNoBinding;
  }

  std::string_view uri_of(int32_t binding) const {
    return binding == kNoBinding ? std::string_view() : bindings[binding].uri;
  }

  // Whether the character at `at` (a name character, as expat already checked) may begin a
  // local name: a letter or '_' in ASCII; beyond ASCII, expat's own tables decide, asked
  // through a second parser, as this is rare enough not to matter for speed.
  bool may_start_local(const char* at) {
    auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char probe[8] = {'<'};
    std::memcpy(probe + 1, at, length);
    std::memcpy(probe + 1 + length, "/>", 2);
    if (name_checker == nullptr) {
      name_checker = XML_ParserCreate("UTF-8");
      if (name_checker == nullptr) throw std::bad_alloc();
    } else {
      XML_ParserReset(name_checker, "UTF-8");
    }
    return XML_Parse(name_checker, probe, static_cast<int>(length + 3), XML_TRUE) == XML_STATUS_OK;
  }

  // Splits a name at its colon. False when a colon is where a prefixed name cannot have one:
  // first, last, twice, or before a character that cannot begin a name.
  bool split(const char* raw, QualifiedName& name) {
    size_t size = std::strlen(raw);
    const void* colon = std::memchr(raw, ':', size);
    if (colon == nullptr) {
      name = {{}, std::string_view(raw, size)};
      return true;
    }
    size_t at = static_cast<const char*>(colon) - raw;
    if (at == 0 || at + 1 == size || std::memchr(raw + at + 1, ':', size - at - 1) != nullptr ||
        !may_start_local(raw + at + 1))
      return false;
    name = {std::string_view(raw, at), std::string_view(raw + at + 1, size - at - 1)};
    return true;
  }

  // The refusals of a namespace declaration, in the order expat checks them; null when it
  // is accepted.
  static const char* refusal(std::string_view prefix, std::string_view uri) {
    if (uri.empty() && !prefix.empty()) return XML_ErrorString(XML_ERROR_UNDECLARING_PREFIX);
    if (prefix == kXmlnsPrefix) return XML_ErrorString(XML_ERROR_RESERVED_PREFIX_XMLNS);
    bool is_xml = prefix == kXmlPrefix;
    if (is_xml != (uri == kXmlNamespace)) {
      return XML_ErrorString(is_xml ? XML_ERROR_RESERVED_PREFIX_XML : XML_ERROR_RESERVED_NAMESPACE_URI);
    }
    if (uri == kXmlnsNamespace) return XML_ErrorString(XML_ERROR_RESERVED_NAMESPACE_URI);
    return nullptr;
  }

  // Resolves the start tag's names into `attributes` and the element's namespace binding;
  // false once it has stopped the parse. Expat's order of checks is kept, so that a tag with
  // several faults is refused for the same one: the syntax of every name, the declarations
  // in order, the attributes' prefixes in order, the element's prefix.
  bool resolve_start(const XML_Char* raw, const XML_Char** pairs, QualifiedName& element, int32_t& ns) {
    attributes.clear();
    declarations.clear();
    bool names_ok = split(raw, element);
    for (const XML_Char** pair = pairs; names_ok && *pair != nullptr; pair += 2) {
      QualifiedName name;
      names_ok = split(pair[0], name);
      std::string_view value(pair[1]);
      if (name.prefix.empty() ? name.local == kXmlnsPrefix : name.prefix == kXmlnsPrefix) {
        declarations.emplace_back(name.prefix.empty() ? std::string_view() : name.local, value);
      } else {
        attributes.push_back({{name.prefix, name.local}, value});
      }
    }
    if (!names_ok) return fail_here(XML_ErrorString(XML_ERROR_INVALID_TOKEN));

    if (!declarations.empty()) {
      for (const auto& [prefix, uri] : declarations) {
        if (const char* refused = refusal(prefix, uri)) return fail_here(refused);
        bindings.push_back({names.size(), names.size() + prefix.size(), {}, {}});
        names.append(prefix).append(uri);
      }
      bindings_changed();
    }

    for (size_t i = 0; i < attributes.size(); ++i) {
      XmlName& name = attributes[i].name;
      if (name.ns.empty()) continue;
      int32_t binding = resolve(name.ns);
      if (binding == kNoBinding) return fail_here(XML_ErrorString(XML_ERROR_UNBOUND_PREFIX));
      name.ns = bindings[binding].uri;
      // Two prefixes for one URI make the same name twice; an unprefixed attribute has no
      // namespace, and a prefix never has an empty one, so only prefixed ones can collide.
      for (size_t j = 0; j < i; ++j) {
        const XmlName& earlier = attributes[j].name;
        if (earlier.local == name.local && earlier.ns == name.ns) {
          return fail_here(XML_ErrorString(XML_ERROR_DUPLICATE_ATTRIBUTE));
        }
      }
    }

    if (element.prefix.empty()) {
      ns = default_binding;
    } else {
      ns = resolve(element.prefix);
      if (ns == kNoBinding) return fail_here(XML_ErrorString(XML_ERROR_UNBOUND_PREFIX));
    }
    return true;
  }

  // Removes the declarations of the element being closed.
  void unbind(size_t keep) {
    names.resize(bindings[keep].prefix_at);
    bindings.resize(keep);
    bindings_changed();
  }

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

  bool fail_here(std::string_view what) {
    stop(at_position(what));
    return false;
  }

  // --- expat callbacks --------------------------------------------------------------------------
  // Expat may still deliver an event or two of the current token after a stop; they are
  // dropped so that a handler never hears of anything past its own abort.

  static void start(void* data, const XML_Char* raw, const XML_Char** pairs) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    QualifiedName element;
    int32_t ns = kNoBinding;
    size_t bindings_before = self->bindings.size();
    if (!self->resolve_start(raw, pairs, element, ns)) return;
    if (self->open.size() >= kMaxDepth) {
      self->fail_here("elements nested too deeply");
      return;
    }
    self->open.push_back({ns, static_cast<uint32_t>(element.local.data() - raw),
                          static_cast<uint32_t>(element.local.size()), bindings_before});
    self->handler->on_start({self->uri_of(ns), element.local},
                            XmlAttributes(self->attributes.data(), self->attributes.size()));
  }

  static void end(void* data, const XML_Char* raw) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    // Expat has checked that the end tag repeats the start tag's name exactly.
    Open element = self->open.back();
    self->open.pop_back();
    self->handler->on_end({self->uri_of(element.ns), std::string_view(raw + element.local_at, element.local_size)});
    if (self->bindings.size() > element.bindings) self->unbind(element.bindings);
  }

  static void text(void* data, const XML_Char* chars, int length) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed) return;
    self->handler->on_text(std::string_view(chars, static_cast<size_t>(length)));
  }

  // A target with a prefix is refused, as expat refused it while it resolved prefixes.
  static void instruction(void* data, const XML_Char* target, const XML_Char*) {
    auto* self = static_cast<Impl*>(data);
    if (self->failed || std::strchr(target, ':') == nullptr) return;
    self->fail_here(XML_ErrorString(XML_ERROR_INVALID_TOKEN));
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
  // Told UTF-8 up front, expat never takes another encoding from the declaration. It resolves
  // no prefixes: Impl does (see the top of this file).
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) throw std::bad_alloc();
  impl_->parser = parser;
  impl_->handler = &handler;
  handler.stream_ = this;
  XML_SetUserData(parser, impl_.get());
  XML_SetElementHandler(parser, &Impl::start, &Impl::end);
  XML_SetCharacterDataHandler(parser, &Impl::text);
  XML_SetProcessingInstructionHandler(parser, &Impl::instruction);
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
