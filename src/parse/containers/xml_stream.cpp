// The XML parser behind the workbook readers is expat: a maintained, widely fuzzed parser is
// worth more on untrusted files than the last bit of speed. This file only adapts its
// callbacks to XmlHandler and closes the doors a workbook part never needs (document types,
// entities, encodings other than UTF-8), and it keeps the per-event work to a minimum: sheet
// parts run to hundreds of megabytes of tiny elements.
//
// Prefixes are resolved here rather than by expat. Expat's own namespace processing hashes
// every attribute name and copies the namespace URI of every prefixed name, event after event;
// it was about a quarter of the time of a large ODS read, whose cells carry three or four
// prefixed attributes each. Here the declarations in scope are a stack, and a keyed hash table
// maps each prefix to its innermost declaration, which in turn remembers the one it hides:
// declaring, resolving and leaving scope cost the same with three prefixes in scope or with a
// million, and no document can be written to make prefixes pile up in one slot. What expat's
// processing accepted and how it resolved names stays the same, and refusals keep its
// wording; a badly placed colon in a name is reported at the start of its tag rather than at
// the colon, and an entity reference with a colon is refused as undefined.
#include "parse/containers/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "parse/parse_errors.h"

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
// A part of a document (see XmlResumePoint) is held to a far tighter bound: no real sheet
// comes near it, and a part then never passes where its whole document, cut anywhere, fails.
constexpr uint64_t kMaxPendingBytesInPart = 4u << 20;
// A resume point writes every prefix in scope out again; beyond these it is not offered.
constexpr size_t kMaxResumeBindings = 256;
constexpr size_t kMaxResumeBytes = 64u << 10;
// The element budget of an entry. The floor is four times what an entry of 64 MiB (the size
// from which the archive checks the compression ratio) can hold at four bytes an element
// ("<a/>"), and twice the elements of a full sheet of a million rows by sixteen cells written
// without references. Beyond it, four per compressed byte: XLSX writers stay near one, and
// the densest LibreOffice writes (a million alike ODS rows, at the archive's largest ratio of
// about 250) has 4.4, but then some four million elements in all, far below the floor.
constexpr uint64_t kMinElementBudget = uint64_t{64} << 20;
constexpr uint64_t kElementsPerCompressedByte = 4;
// Up to this many prefixed attributes in one tag are checked for duplicates pair by pair.
constexpr size_t kPairwiseAttributeCheck = 8;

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

uint64_t mix(uint64_t x) {
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 32);
}

// A hash keyed once per process: without the key nobody can write a document whose names
// share a slot of the tables below.
uint64_t hash_text(std::string_view text) {
  static const uint64_t key = [] {
    uint64_t seed = 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&seed);
    try {
      std::random_device device;
      seed ^= uint64_t{device()} << 32 | device();
    } catch (...) {
      // No entropy source: the stack address (randomised per process) still keys it.
    }
    return seed;
  }();
  uint64_t h = key ^ (text.size() * 0x9E3779B97F4A7C15ull);
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    h = mix(h ^ word);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, text.data() + at, text.size() - at);
  return mix(h ^ tail);
}

// Text as an attribute value between double quotes, reading back as the same text.
void append_attribute_value(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

ElementBudget ElementBudget::for_entry(uint64_t compressed_size) {
  uint64_t max = compressed_size > UINT64_MAX / kElementsPerCompressedByte
                     ? UINT64_MAX
                     : std::max(kMinElementBudget, compressed_size * kElementsPerCompressedByte);
  return {max, compressed_size};
}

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
  // A CR that ended the input so far, held back until the next byte is known (see deliver()).
  bool held_cr = false;
  uint64_t max_pending = kMaxPendingBytes;
  // Bytes expat holds unconsumed after the last parse, and input kept back meanwhile (see
  // parse_or_defer()).
  uint64_t pending = 0;
  std::string deferred;
  // Reused for every start tag, so that attributes cost no allocation once it has grown.
  // While a start tag is being resolved, name.ns holds the attribute's prefix.
  std::vector<XmlAttribute> attributes;
  // The namespace declarations of the start tag being resolved: prefix (empty for the default
  // namespace) and URI.
  std::vector<std::pair<std::string_view, std::string_view>> declarations;
  // For the duplicate check of a tag with many prefixed attributes: attribute indexes by a
  // hash of namespace and local name.
  std::vector<int32_t> attribute_slots;

  // --- namespaces -------------------------------------------------------------------------------

  // A prefix bound to a URI (the default namespace has the empty prefix; an empty URI takes it
  // away). Prefix and URI are kept back to back in `names`.
  struct Binding {
    size_t prefix_at;
    uint32_t prefix_size;
    uint32_t uri_size;
    uint64_t hash;     // of the prefix
    int32_t shadowed;  // the binding of the same prefix that this one hides, or none
  };
  std::string names;
  // Innermost last. The first binding, xml's, is never removed.
  std::vector<Binding> bindings;
  // The innermost binding of each prefix in scope (not the default namespace), by the
  // prefix's hash: open addressing with linear probing, at most half full.
  struct Slot {
    uint64_t hash;
    int32_t binding;  // none: the slot is free
  };
  std::vector<Slot> slots;
  size_t slots_used = 0;
  // The binding of the default namespace in scope, or none.
  int32_t default_binding = kNoBinding;
  // An element not yet closed: its end event reuses what its start resolved.
  struct Open {
    int32_t ns;         // the binding of its namespace, or none
    uint32_t local_at;  // where the local name starts in the name as written
    uint32_t local_size;
    size_t bindings;  // how many bindings were in scope before its own declarations
    size_t name_at;   // where its name as written starts in open_names (pausable streams)
  };
  std::vector<Open> open;
  // A second parser, made on first need, that answers whether a non-ASCII character may
  // start a name (see may_start_local()).
  XML_Parser name_checker = nullptr;

  // --- pausing and parts --------------------------------------------------------------------------

  ElementBudget budget;
  uint64_t elements = 0;  // reported to the handler

  bool pausable = false;
  std::string open_names;  // the names of the open elements as written, back to back
  bool in_start = false;   // inside the handler's on_start, where it may pause
  bool paused = false;
  XmlResumePoint resume;
  // A part of a document: the start and end tags that reopen and close again the elements
  // open where it begins are not the handler's business (see XmlStream's part constructor).
  bool quiet = false;
  std::string closing;
  // In a part that ends before the document does: the depth it begins at, which it may not
  // leave (what follows it is parsed in the context it began in), except, where allowed, to
  // replace the innermost element open there by another.
  size_t floor_depth = 0;
  bool may_replace_innermost = false;

  Impl() {
    slots.assign(16, Slot{0, kNoBinding});
    bind(kXmlPrefix, kXmlNamespace);
  }

  ~Impl() {
    if (name_checker != nullptr) XML_ParserFree(name_checker);
  }

  std::string_view prefix_of(const Binding& b) const { return {names.data() + b.prefix_at, b.prefix_size}; }
  std::string_view uri_of(const Binding& b) const {
    return {names.data() + b.prefix_at + b.prefix_size, b.uri_size};
  }
  std::string_view uri_of(int32_t binding) const {
    return binding == kNoBinding ? std::string_view() : uri_of(bindings[static_cast<size_t>(binding)]);
  }

  // The slot holding this prefix, or the free slot where it would go.
  size_t slot_of(std::string_view prefix, uint64_t hash) const {
    size_t mask = slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.binding == kNoBinding) return at;
      if (slot.hash == hash && prefix_of(bindings[static_cast<size_t>(slot.binding)]) == prefix) return at;
    }
  }

  void grow_slots() {
    std::vector<Slot> old(slots.size() * 2, Slot{0, kNoBinding});
    old.swap(slots);
    size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.binding == kNoBinding) continue;
      size_t at = slot.hash & mask;
      while (slots[at].binding != kNoBinding) at = (at + 1) & mask;
      slots[at] = slot;
    }
  }

  // Frees a slot, moving later slots of its probe run back so every lookup still finds them.
  void free_slot(size_t at) {
    size_t mask = slots.size() - 1;
    for (size_t next = (at + 1) & mask; slots[next].binding != kNoBinding; next = (next + 1) & mask) {
      size_t home = slots[next].hash & mask;
      bool stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
      if (stays) continue;
      slots[at] = slots[next];
      at = next;
    }
    slots[at].binding = kNoBinding;
    --slots_used;
  }

  void bind(std::string_view prefix, std::string_view uri) {
    auto index = static_cast<int32_t>(bindings.size());
    Binding binding{names.size(), static_cast<uint32_t>(prefix.size()), static_cast<uint32_t>(uri.size()), 0,
                    kNoBinding};
    names.append(prefix).append(uri);
    if (prefix.empty()) {
      binding.shadowed = default_binding;
      default_binding = index;
    } else {
      binding.hash = hash_text(prefix);
      size_t at = slot_of(prefix, binding.hash);
      if (slots[at].binding != kNoBinding) {
        binding.shadowed = slots[at].binding;
        slots[at].binding = index;
      } else {
        slots[at] = Slot{binding.hash, index};
        if (++slots_used * 2 > slots.size()) grow_slots();
      }
    }
    bindings.push_back(binding);
  }

  // Removes the bindings from `keep` on: the declarations of the element being closed.
  void unbind(size_t keep) {
    for (size_t i = bindings.size(); i-- > keep;) {
      const Binding& binding = bindings[i];
      if (binding.prefix_size == 0) {
        default_binding = binding.shadowed;
        continue;
      }
      size_t at = slot_of(prefix_of(binding), binding.hash);
      if (binding.shadowed != kNoBinding)
        slots[at].binding = binding.shadowed;
      else
        free_slot(at);
    }
    names.resize(bindings[keep].prefix_at);
    bindings.resize(keep);
  }

  // The binding of a non-empty prefix, or none when it is not in scope.
  int32_t resolve(std::string_view prefix) const { return slots[slot_of(prefix, hash_text(prefix))].binding; }

  // Whether the character at `at` (a name character, as expat already checked) may begin a
  // local name: a letter or '_' in ASCII; beyond ASCII, expat's own tables decide, asked
  // through a second parser, as this is rare enough not to matter for speed.
  bool may_start_local(const char* at) {
    auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    std::string probe = "<";
    probe.append(at, length);
    probe += "/>";
    if (name_checker == nullptr) {
      name_checker = XML_ParserCreate("UTF-8");
      if (name_checker == nullptr) throw std::bad_alloc();
    } else {
      XML_ParserReset(name_checker, "UTF-8");
    }
    return XML_Parse(name_checker, probe.data(), static_cast<int>(probe.size()), XML_TRUE) == XML_STATUS_OK;
  }

  // Splits a name at its colon. False when a colon is where a prefixed name cannot have one:
  // first, last, twice, or before a character that cannot begin a name.
  bool split(const char* raw, QualifiedName& name) {
    // One pass for the length and the first colon: names are short, and this runs for every
    // element and attribute.
    const char* colon = nullptr;
    const char* end = raw;
    for (; *end != '\0'; ++end) {
      if (*end == ':' && colon == nullptr) colon = end;
    }
    std::string_view whole(raw, static_cast<size_t>(end - raw));
    if (colon == nullptr) {
      name = {{}, whole};
      return true;
    }
    size_t at = static_cast<size_t>(colon - raw);
    std::string_view local = whole.substr(at + 1);
    if (at == 0 || local.empty() || local.find(':') != std::string_view::npos ||
        !may_start_local(local.data()))
      return false;
    name = {whole.substr(0, at), local};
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

  // True when two of the resolved attributes have the same namespace and local name. Only
  // prefixed ones can: an unprefixed attribute has no namespace, a prefix never an empty one,
  // and expat has refused two attributes written alike.
  bool has_duplicate_attribute(size_t prefixed) {
    if (prefixed < 2) return false;
    if (prefixed <= kPairwiseAttributeCheck) {
      for (size_t i = 0; i < attributes.size(); ++i) {
        const XmlName& name = attributes[i].name;
        if (name.ns.empty()) continue;
        for (size_t j = 0; j < i; ++j) {
          const XmlName& earlier = attributes[j].name;
          if (earlier.local == name.local && earlier.ns == name.ns) return true;
        }
      }
      return false;
    }
    size_t capacity = 16;
    while (capacity < prefixed * 2) capacity *= 2;
    attribute_slots.assign(capacity, -1);
    for (size_t i = 0; i < attributes.size(); ++i) {
      const XmlName& name = attributes[i].name;
      if (name.ns.empty()) continue;
      uint64_t hash = mix(hash_text(name.ns) ^ hash_text(name.local));
      for (size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
        int32_t other = attribute_slots[at];
        if (other < 0) {
          attribute_slots[at] = static_cast<int32_t>(i);
          break;
        }
        const XmlName& earlier = attributes[static_cast<size_t>(other)].name;
        if (earlier.local == name.local && earlier.ns == name.ns) return true;
      }
    }
    return false;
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

    for (const auto& [prefix, uri] : declarations) {
      if (const char* refused = refusal(prefix, uri)) return fail_here(refused);
      bind(prefix, uri);
    }

    size_t prefixed = 0;
    for (XmlAttribute& attribute : attributes) {
      XmlName& name = attribute.name;
      if (name.ns.empty()) continue;
      int32_t binding = resolve(name.ns);
      if (binding == kNoBinding) return fail_here(XML_ErrorString(XML_ERROR_UNBOUND_PREFIX));
      name.ns = uri_of(binding);
      ++prefixed;
    }
    if (has_duplicate_attribute(prefixed)) return fail_here(XML_ErrorString(XML_ERROR_DUPLICATE_ATTRIBUTE));

    if (element.prefix.empty()) {
      ns = default_binding;
    } else {
      ns = resolve(element.prefix);
      if (ns == kNoBinding) return fail_here(XML_ErrorString(XML_ERROR_UNBOUND_PREFIX));
    }
    return true;
  }

  // Records a failure; the first one wins.
  void record(std::string text) {
    if (failed) return;
    failed = true;
    failure = std::move(text);
  }

  // Records a failure and stops expat: from a callback, it returns right after this token.
  void stop(std::string text) {
    if (failed || paused) return;
    record(std::move(text));
    XML_StopParser(parser, XML_FALSE);
  }

  // A failure text at expat's current position, worded like expat's own.
  std::string at_position(std::string_view what) const {
    return errors::xml_error_at(what, XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser));
  }

  bool fail_here(std::string_view what) {
    stop(at_position(what));
    return false;
  }

  bool stopped() const { return failed || paused; }

  // --- pausing ------------------------------------------------------------------------------------

  // Ends the parse after the start tag being reported, when a resume point can be written for
  // it: the tag has content (is not "<x/>") and what is in scope is small.
  bool pause() {
    if (!pausable || !in_start || stopped()) return false;
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    int count = XML_GetCurrentByteCount(parser);
    if (context == nullptr || count < 2 || offset < 0 || offset + count > size) return false;
    if (context[offset + count - 2] == '/') return false;
    if (bindings.size() > kMaxResumeBindings) return false;

    XmlResumePoint at;
    at.depth = open.size();
    for (size_t i = 0; i < open.size(); ++i) {
      size_t name_end = i + 1 < open.size() ? open[i + 1].name_at : open_names.size();
      std::string_view name(open_names.data() + open[i].name_at, name_end - open[i].name_at);
      at.opening += '<';
      at.opening += name;
      if (i == 0) {
        // Every prefix in scope, each with its innermost URI, on the outermost element.
        for (const Slot& slot : slots) {
          if (slot.binding == kNoBinding) continue;
          const Binding& binding = bindings[static_cast<size_t>(slot.binding)];
          if (prefix_of(binding) == kXmlPrefix) continue;
          at.opening += " xmlns:";
          at.opening += prefix_of(binding);
          at.opening += "=\"";
          append_attribute_value(uri_of(binding), at.opening);
          at.opening += '"';
        }
        if (!uri_of(default_binding).empty()) {
          at.opening += " xmlns=\"";
          append_attribute_value(uri_of(default_binding), at.opening);
          at.opening += '"';
        }
      }
      at.opening += '>';
      at.closing.insert(0, "</" + std::string(name) + ">");
    }
    if (at.opening.size() > kMaxResumeBytes) return false;
    at.innermost_declares = bindings.size() > open.back().bindings;
    at.offset = static_cast<uint64_t>(XML_GetCurrentByteIndex(parser)) + static_cast<uint64_t>(count);
    resume = std::move(at);
    paused = true;
    XML_StopParser(parser, XML_FALSE);
    return true;
  }

  // --- expat callbacks --------------------------------------------------------------------------
  // Expat may still deliver an event or two of the current token after a stop; they are
  // dropped so that a handler never hears of anything past its own abort.

  static void start(void* data, const XML_Char* raw, const XML_Char** pairs) {
    auto* self = static_cast<Impl*>(data);
    if (self->stopped()) return;
    QualifiedName element;
    int32_t ns = kNoBinding;
    size_t bindings_before = self->bindings.size();
    if (!self->resolve_start(raw, pairs, element, ns)) return;
    if (self->open.size() >= kMaxDepth) {
      self->fail_here(errors::elements_nested_too_deeply());
      return;
    }
    self->open.push_back({ns, static_cast<uint32_t>(element.local.data() - raw),
                          static_cast<uint32_t>(element.local.size()), bindings_before,
                          self->open_names.size()});
    if (self->pausable) self->open_names.append(raw);
    if (self->quiet) return;
    if (++self->elements > self->budget.max_elements) {
      self->stop(errors::too_many_elements(self->budget.max_elements, self->budget.compressed_size));
      return;
    }
    self->in_start = true;
    self->handler->on_start({self->uri_of(ns), element.local},
                            XmlAttributes(self->attributes.data(), self->attributes.size()));
    self->in_start = false;
  }

  static void end(void* data, const XML_Char* raw) {
    auto* self = static_cast<Impl*>(data);
    if (self->stopped()) return;
    bool replaces_innermost = self->may_replace_innermost && self->open.size() == self->floor_depth;
    if (!self->quiet && self->open.size() <= self->floor_depth && !replaces_innermost) {
      self->fail_here(errors::element_closed_before_its_part());
      return;
    }
    // Expat has checked that the end tag repeats the start tag's name exactly.
    Open element = self->open.back();
    if (!self->quiet) {
      self->handler->on_end(
          {self->uri_of(element.ns), std::string_view(raw + element.local_at, element.local_size)});
    }
    self->open.pop_back();
    if (self->pausable) self->open_names.resize(element.name_at);
    if (self->bindings.size() > element.bindings) self->unbind(element.bindings);
  }

  static void text(void* data, const XML_Char* chars, int length) {
    auto* self = static_cast<Impl*>(data);
    if (self->stopped()) return;
    self->handler->on_text(std::string_view(chars, static_cast<size_t>(length)));
  }

  // A target with a prefix is refused, as expat refused it while it resolved prefixes.
  static void instruction(void* data, const XML_Char* target, const XML_Char*) {
    auto* self = static_cast<Impl*>(data);
    if (self->stopped() || std::strchr(target, ':') == nullptr) return;
    self->fail_here(XML_ErrorString(XML_ERROR_INVALID_TOKEN));
  }

  // Workbook parts never need a DTD; refusing it rules out entity expansion altogether.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Impl*>(data)->stop(errors::xml_error(errors::doctype_not_allowed()));
  }

  // Unreachable while document types are refused; kept so that no declaration slips through.
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                     const XML_Char*, const XML_Char*) {
    static_cast<Impl*>(data)->stop(errors::xml_error(errors::entity_declarations_not_allowed()));
  }

  // The parser is told the input is UTF-8 whatever the declaration says; a part that declares
  // anything else would be misread, so it is refused instead.
  static void declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto* self = static_cast<Impl*>(data);
    if (encoding == nullptr || equals_ignoring_case(encoding, "utf-8") ||
        equals_ignoring_case(encoding, "us-ascii"))
      return;
    self->stop(self->at_position(errors::unsupported_encoding(encoding)));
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
        record(errors::xml_error_at(errors::unsupported_encoding("UTF-16"), 1, 0));
        return;
      }
      bool final_piece = last && chunk.empty();
      if (!deliver(std::string_view(reinterpret_cast<const char*>(head), head_size), final_piece) ||
          chunk.empty())
        return;
    }
    do {
      size_t length = std::min(chunk.size(), kSliceBytes);
      if (!deliver(chunk.substr(0, length), last && length == chunk.size())) return;
      chunk.remove_prefix(length);
    } while (!chunk.empty());
  }

  // Hands the next bytes of the document to expat. Expat counts a CR that ends its input as a
  // line end, and then the LF that starts the next input as another: a CR at the end is held
  // back until the next byte is known, so that a fault is placed on the same line wherever
  // the input was cut.
  bool deliver(std::string_view piece, bool final_piece) {
    if (held_cr) {
      if (piece.empty() && !final_piece) return true;
      held_cr = false;
      bool pair = !piece.empty() && piece.front() == '\n';
      if (pair) piece.remove_prefix(1);
      if (!parse_or_defer(pair ? std::string_view("\r\n") : std::string_view("\r"),
                          final_piece && piece.empty()) ||
          piece.empty())
        return !stopped();
    }
    if (!final_piece && !piece.empty() && piece.back() == '\r') {
      held_cr = true;
      piece.remove_suffix(1);
      if (piece.empty()) return true;
    }
    return parse_or_defer(piece, final_piece);
  }

  // Expat starts an unfinished token over from its beginning each time it is given more input,
  // so a long token fed in small pieces would cost time quadratic in its length. While one is
  // open, input is kept back until it at least matches what expat holds, or until the two
  // together reach the bound on a single piece of markup: each byte is then parsed a bounded
  // number of times.
  bool parse_or_defer(std::string_view piece, bool final_piece) {
    if (pending == 0 && deferred.empty()) return hand_over(piece, final_piece);
    deferred.append(piece);
    if (!final_piece && deferred.size() < pending && pending + deferred.size() <= max_pending) return true;
    std::string held;
    held.swap(deferred);
    return hand_over(held, final_piece);
  }

  // Parses what was kept back; false once the parse has failed or paused.
  bool flush() {
    if (deferred.empty()) return !stopped();
    std::string held;
    held.swap(deferred);
    return hand_over(held, false);
  }

  // Parses one piece; false once the parse has failed or paused.
  bool hand_over(std::string_view piece, bool final_piece) {
    XML_Status status = XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), final_piece);
    if (stopped()) return false;  // a handler or a callback above stopped the parse
    if (status != XML_STATUS_OK) {
      record(at_position(XML_ErrorString(XML_GetErrorCode(parser))));
      return false;
    }
    fed += piece.size();
    // What expat has not consumed yet is one unfinished token (or input it defers until more
    // arrives): bound it.
    XML_Index index = XML_GetCurrentByteIndex(parser);
    uint64_t consumed = index < 0 ? 0 : static_cast<uint64_t>(index);
    pending = fed - consumed;
    if (pending > max_pending) {
      record(at_position(errors::markup_too_long()));
      return false;
    }
    return true;
  }
};

bool XmlHandler::pause() { return stream_ != nullptr && stream_->impl_->pause(); }

XmlStream::XmlStream(XmlHandler& handler, Options options) : impl_(std::make_unique<Impl>()) {
  // Told UTF-8 up front, expat never takes another encoding from the declaration. It resolves
  // no prefixes: Impl does (see the top of this file).
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) throw std::bad_alloc();
  impl_->parser = parser;
  impl_->handler = &handler;
  impl_->pausable = options.pausable;
  impl_->budget = options.budget;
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

XmlStream::XmlStream(XmlHandler& handler, const XmlResumePoint& at, bool runs_to_end,
                     bool may_replace_innermost, ElementBudget budget)
    : XmlStream(handler, Options{.budget = budget}) {
  impl_->max_pending = kMaxPendingBytesInPart;
  if (!runs_to_end) {
    impl_->closing = at.closing;
    impl_->floor_depth = at.depth;
    impl_->may_replace_innermost = may_replace_innermost && !at.innermost_declares;
  }
  // Complete start tags: expat reports each of them before this returns.
  impl_->quiet = true;
  impl_->parse(at.opening, false);
  impl_->quiet = false;
}

XmlStream::~XmlStream() {
  impl_->handler->stream_ = nullptr;
  XML_ParserFree(impl_->parser);
}

void XmlStream::abort(std::string text) { impl_->stop(std::move(text)); }

const XmlResumePoint* XmlStream::paused_at() const { return impl_->paused ? &impl_->resume : nullptr; }

uint64_t XmlStream::elements() const { return impl_->elements; }

Status XmlStream::feed(std::string_view chunk) {
  if (!impl_->stopped() && !chunk.empty()) impl_->parse(chunk, false);
  if (impl_->failed) return fail(impl_->failure);
  return ok_status();
}

Status XmlStream::finish() {
  if (!impl_->stopped() && !impl_->closing.empty() && impl_->flush()) {
    // The part's own input is all parsed: what comes now is only the closing end tags.
    impl_->quiet = true;
    impl_->parse(impl_->closing, false);
    impl_->quiet = false;
  }
  if (!impl_->stopped()) impl_->parse({}, true);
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
