// A hand-written XML tokenizer rather than a general-purpose parser: sheet parts run to
// hundreds of megabytes of tiny elements, and a general parser spent most of a workbook read
// on them. This one scans with memchr, hands out views into its buffer, and copies only text
// that holds entity references or carriage returns.
#include "parse/xml_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexmar::parse {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// A start tag (with all its attributes) may not exceed this; real ones are tiny.
constexpr size_t kMaxTagBytes = 16u << 20;
// Text without markup is handed on in pieces of about this size instead of being held whole.
constexpr size_t kTextPieceBytes = 64u << 10;
// Nesting deeper than any workbook part: refused rather than followed.
constexpr size_t kMaxDepth = 4096;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ends_name(char c) {
  return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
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

void append_utf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the valid UTF-8 prefix of `bytes` that XML allows (no control characters but
// tab, line feed and carriage return). `complete` is set false when the rest is only an
// unfinished sequence, which more input may complete.
size_t valid_xml_utf8_prefix(std::string_view bytes, bool& complete) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  size_t i = 0;
  complete = true;
  while (i < size) {
    // Eight plain printable ASCII bytes at a time.
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      constexpr uint64_t kHigh = 0x8080808080808080ull;
      bool has_high = word & kHigh;
      bool has_control = (word - 0x2020202020202020ull) & ~word & kHigh;
      if (!has_high && !has_control) {
        i += 8;
        continue;
      }
    }
    unsigned char c = data[i];
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
      ++i;
      continue;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4) return i;
    if (i + length > size) {
      // Check what there is of the unfinished sequence before waiting for the rest.
      for (size_t k = i + 1; k < size; ++k) {
        if ((data[k] & 0xC0) != 0x80) return i;
      }
      complete = false;
      return i;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return i;
    }
    uint32_t code = length == 2   ? ((c & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu)
                    : length == 3 ? ((c & 0x0Fu) << 12) | ((data[i + 1] & 0x3Fu) << 6) | (data[i + 2] & 0x3Fu)
                                  : ((c & 0x07u) << 18) | ((data[i + 1] & 0x3Fu) << 12) |
                                        ((data[i + 2] & 0x3Fu) << 6) | (data[i + 3] & 0x3Fu);
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return i;
    i += length;
  }
  return i;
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
  XmlHandler* handler = nullptr;

  std::string buffer;         // input not yet consumed
  uint64_t buffer_start = 0;  // stream offset of buffer[0]
  size_t valid = 0;           // bytes of buffer checked as UTF-8
  bool at_start = true;

  // Position for messages: line of buffer[0] and stream offset where that line starts.
  uint64_t line = 1;
  uint64_t line_start = 0;

  struct Binding {
    std::string prefix;
    std::string uri;
  };
  std::vector<Binding> bindings;
  // The few prefixes a document keeps using, resolved once: workbook parts declare dozens of
  // namespaces on their root and use three or four of them on every element.
  struct Resolved {
    std::string_view prefix;
    std::string_view uri;
  };
  static constexpr size_t kResolvedSlots = 8;
  Resolved resolved[kResolvedSlots];
  size_t resolved_count = 0;
  struct Open {
    size_t name_end;         // end of this element's qualified name in open_names
    size_t bindings_before;  // bindings to keep when it closes
  };
  std::string open_names;  // qualified names of the open elements, back to back
  std::vector<Open> open;
  bool seen_root = false;

  struct RawAttribute {
    std::string_view qname;
    std::string_view raw_value;
  };
  std::vector<RawAttribute> raw_attributes;
  std::vector<XmlAttribute> attributes;
  std::vector<size_t> decoded_offsets;
  std::string decoded_values;
  std::string text_scratch;

  bool failed = false;
  std::string failure;

  // --- failures -------------------------------------------------------------------------------

  // Records a parse error at buffer offset `at` (the first failure wins).
  void error(std::string_view what, size_t at) {
    if (failed) return;
    uint64_t error_line = line;
    uint64_t error_line_start = line_start;
    for (size_t i = 0; i < at && i < buffer.size(); ++i) {
      if (buffer[i] == '\n') {
        ++error_line;
        error_line_start = buffer_start + i + 1;
      }
    }
    failed = true;
    failure = "Xml error: " + std::string(what) + " at line " + std::to_string(error_line) + ", column " +
              std::to_string(buffer_start + at - error_line_start);
  }

  void stop(std::string text) {
    if (failed) return;
    failed = true;
    failure = std::move(text);
  }

  // --- names and namespaces -------------------------------------------------------------------

  void bindings_changed() { resolved_count = 0; }

  std::optional<std::string_view> namespace_of(std::string_view prefix) {
    for (size_t i = 0; i < resolved_count; ++i) {
      if (resolved[i].prefix == prefix) return resolved[i].uri;
    }
    auto found = search_bindings(prefix);
    if (found && resolved_count < kResolvedSlots)
      resolved[resolved_count++] = {prefix_storage(prefix), *found};
    return found;
  }

  // A view of the prefix that lives as long as its binding (the name in the buffer does not).
  std::string_view prefix_storage(std::string_view prefix) const {
    for (size_t i = bindings.size(); i-- > 0;) {
      if (bindings[i].prefix == prefix) return bindings[i].prefix;
    }
    return prefix == "xml" ? std::string_view("xml") : std::string_view();
  }

  std::optional<std::string_view> search_bindings(std::string_view prefix) const {
    if (prefix == "xml") return kXmlNamespace;
    for (size_t i = bindings.size(); i-- > 0;) {
      if (bindings[i].prefix == prefix) return std::string_view(bindings[i].uri);
    }
    if (prefix.empty()) return std::string_view();
    return std::nullopt;
  }

  // Splits a qualified name; an element without prefix takes the default namespace, an
  // attribute without prefix has none.
  bool resolve(std::string_view qname, bool is_element, XmlName& name, size_t at) {
    size_t colon = qname.find(':');
    if (colon == std::string_view::npos) {
      name.local = qname;
      name.ns = is_element ? *namespace_of("") : std::string_view();
      return true;
    }
    auto ns = namespace_of(qname.substr(0, colon));
    if (!ns) {
      error("unbound prefix", at);
      return false;
    }
    name.ns = *ns;
    name.local = qname.substr(colon + 1);
    return true;
  }

  // --- entity references ----------------------------------------------------------------------

  // Appends `raw` with its references decoded and line ends normalised (attribute values also
  // turn tab, line feed and carriage return into spaces, as XML prescribes).
  bool decode(std::string_view raw, bool attribute, std::string& out, size_t at) {
    size_t i = 0;
    while (i < raw.size()) {
      char c = raw[i];
      if (c == '&') {
        size_t semicolon = raw.find(';', i + 1);
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
          error("not well-formed (invalid token)", at + i);
          return false;
        }
        std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
        if (entity == "lt")
          out += '<';
        else if (entity == "gt")
          out += '>';
        else if (entity == "amp")
          out += '&';
        else if (entity == "quot")
          out += '"';
        else if (entity == "apos")
          out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
          bool hex = entity.size() > 1 && entity[1] == 'x';
          std::string_view digits = entity.substr(hex ? 2 : 1);
          uint32_t code = 0;
          bool ok = !digits.empty();
          for (char d : digits) {
            int value = d >= '0' && d <= '9'          ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
            if (value < 0 || code > 0x10FFFF) {
              ok = false;
              break;
            }
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
          }
          bool allowed = ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE &&
                         code != 0xFFFF && (code >= 0x20 || code == '\t' || code == '\n' || code == '\r');
          if (!allowed) {
            error("reference to invalid character number", at + i);
            return false;
          }
          append_utf8(code, out);
        } else {
          error("undefined entity", at + i);
          return false;
        }
        i = semicolon + 1;
      } else if (c == '\r') {
        out += attribute ? ' ' : '\n';
        i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
      } else if (attribute && (c == '\t' || c == '\n')) {
        out += ' ';
        ++i;
      } else {
        out += c;
        ++i;
      }
    }
    return true;
  }

  // --- events ---------------------------------------------------------------------------------

  bool text(size_t from, size_t to) {
    std::string_view raw(buffer.data() + from, to - from);
    if (open.empty()) {
      for (size_t i = 0; i < raw.size(); ++i) {
        if (!is_space(raw[i])) {
          error(seen_root ? "junk after document element" : "not well-formed (invalid token)", from + i);
          return false;
        }
      }
      return true;
    }
    if (raw.find_first_of("&\r") == std::string_view::npos) {
      handler->on_text(raw);
      return !failed;
    }
    text_scratch.clear();
    if (!decode(raw, false, text_scratch, from)) return false;
    handler->on_text(text_scratch);
    return !failed;
  }

  bool cdata(size_t from, size_t to) {
    if (open.empty()) {
      error("not well-formed (invalid token)", from);
      return false;
    }
    std::string_view raw(buffer.data() + from, to - from);
    if (raw.find('\r') == std::string_view::npos) {
      handler->on_text(raw);
      return !failed;
    }
    text_scratch.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r')
        text_scratch += raw[i];
      else if (i + 1 >= raw.size() || raw[i + 1] != '\n')
        text_scratch += '\n';
    }
    handler->on_text(text_scratch);
    return !failed;
  }

  // Parses the start tag at `at` (buffer[at] == '<'). Answers the offset after it, 0 when
  // the tag is not complete in the buffer yet, or npos after an error.
  size_t start_tag(size_t at, size_t end) {
    const char* data = buffer.data();
    size_t i = at + 1;
    while (i < end && !ends_name(data[i])) ++i;
    if (i == end) return 0;
    std::string_view qname(data + at + 1, i - at - 1);
    if (qname.empty()) {
      error("not well-formed (invalid token)", at + 1);
      return std::string::npos;
    }
    raw_attributes.clear();
    bool empty_element = false;
    for (;;) {
      size_t before_space = i;
      while (i < end && is_space(data[i])) ++i;
      if (i == end) return 0;
      char c = data[i];
      if (c == '>') {
        ++i;
        break;
      }
      if (c == '/') {
        if (i + 1 == end) return 0;
        if (data[i + 1] != '>') {
          error("not well-formed (invalid token)", i);
          return std::string::npos;
        }
        empty_element = true;
        i += 2;
        break;
      }
      size_t name_from = i;
      while (i < end && !ends_name(data[i])) ++i;
      if (i == end) return 0;
      if (i == name_from || before_space == name_from) {
        error("not well-formed (invalid token)", name_from);
        return std::string::npos;
      }
      std::string_view name(data + name_from, i - name_from);
      while (i < end && is_space(data[i])) ++i;
      if (i == end) return 0;
      if (data[i] != '=') {
        error("not well-formed (invalid token)", i);
        return std::string::npos;
      }
      ++i;
      while (i < end && is_space(data[i])) ++i;
      if (i == end) return 0;
      char quote = data[i];
      if (quote != '"' && quote != '\'') {
        error("not well-formed (invalid token)", i);
        return std::string::npos;
      }
      const void* close = std::memchr(data + i + 1, quote, end - i - 1);
      if (close == nullptr) return 0;
      size_t value_end = static_cast<size_t>(static_cast<const char*>(close) - data);
      std::string_view value(data + i + 1, value_end - i - 1);
      if (value.find('<') != std::string_view::npos) {
        error("not well-formed (invalid token)", i + 1 + value.find('<'));
        return std::string::npos;
      }
      raw_attributes.push_back({name, value});
      i = value_end + 1;
    }
    return open_element(at, qname, empty_element) ? i : std::string::npos;
  }

  bool open_element(size_t at, std::string_view qname, bool empty_element) {
    if (seen_root && open.empty()) {
      error("junk after document element", at);
      return false;
    }
    if (open.size() >= kMaxDepth) {
      error("elements nested too deeply", at);
      return false;
    }
    seen_root = true;
    size_t bindings_before = bindings.size();
    for (const RawAttribute& raw : raw_attributes) {
      bool is_default = raw.qname == "xmlns";
      if (!is_default && raw.qname.substr(0, 6) != "xmlns:") continue;
      std::string uri;
      if (!decode(raw.raw_value, true, uri, at)) return false;
      bindings.push_back(
          {std::string(is_default ? std::string_view() : raw.qname.substr(6)), std::move(uri)});
    }
    if (bindings.size() != bindings_before) bindings_changed();
    decoded_values.clear();
    decoded_offsets.clear();
    attributes.clear();
    for (const RawAttribute& raw : raw_attributes) {
      if (raw.qname == "xmlns" || raw.qname.substr(0, 6) == "xmlns:") continue;
      XmlAttribute attribute;
      if (!resolve(raw.qname, false, attribute.name, at)) return false;
      if (raw.raw_value.find_first_of("&\t\n\r") == std::string_view::npos) {
        attribute.value = raw.raw_value;
        decoded_offsets.push_back(std::string::npos);
      } else {
        decoded_offsets.push_back(decoded_values.size());
        if (!decode(raw.raw_value, true, decoded_values, at)) return false;
        decoded_offsets.push_back(decoded_values.size());
      }
      attributes.push_back(attribute);
    }
    // Decoded values were appended to one growing string: point at them only now.
    for (size_t attr_idx = 0, offset_idx = 0; attr_idx < attributes.size(); ++attr_idx, ++offset_idx) {
      if (decoded_offsets[offset_idx] == std::string::npos) continue;
      size_t from = decoded_offsets[offset_idx];
      size_t to = decoded_offsets[++offset_idx];
      attributes[attr_idx].value = std::string_view(decoded_values).substr(from, to - from);
    }
    XmlName name;
    if (!resolve(qname, true, name, at)) return false;
    handler->on_start(name, XmlAttributes(attributes.data(), attributes.size()));
    if (failed) return false;
    if (empty_element) {
      handler->on_end(name);
      pop_bindings(bindings_before);
      return !failed;
    }
    open_names.append(qname);
    open.push_back({open_names.size(), bindings_before});
    return true;
  }

  void pop_bindings(size_t keep) {
    if (bindings.size() == keep) return;
    bindings.resize(keep);
    bindings_changed();
  }

  bool end_tag(size_t at, size_t close) {
    std::string_view qname(buffer.data() + at + 2, close - at - 2);
    while (!qname.empty() && is_space(qname.back())) qname.remove_suffix(1);
    if (open.empty()) {
      error(seen_root ? "junk after document element" : "not well-formed (invalid token)", at);
      return false;
    }
    size_t name_from = open.size() > 1 ? open[open.size() - 2].name_end : 0;
    if (std::string_view(open_names).substr(name_from) != qname) {
      error("mismatched tag", at + 2);
      return false;
    }
    XmlName name;
    if (!resolve(qname, true, name, at)) return false;
    handler->on_end(name);
    pop_bindings(open.back().bindings_before);
    open.pop_back();
    open_names.resize(name_from);
    return !failed;
  }

  bool declaration(size_t at, size_t close) {
    std::string_view body(buffer.data() + at + 2, close - at - 2);
    if (body.substr(0, 4) != "xml " && body.substr(0, 4) != "xml\t" && body.substr(0, 4) != "xml\r" &&
        body.substr(0, 4) != "xml\n") {
      return true;
    }
    size_t key = body.find("encoding");
    if (key == std::string_view::npos) return true;
    size_t quote = body.find_first_of("\"'", key);
    if (quote == std::string_view::npos) return true;
    size_t end = body.find(body[quote], quote + 1);
    if (end == std::string_view::npos) return true;
    std::string_view encoding = body.substr(quote + 1, end - quote - 1);
    if (equals_ignoring_case(encoding, "utf-8") || equals_ignoring_case(encoding, "us-ascii")) return true;
    error("unsupported encoding '" + std::string(encoding) + "'", at);
    return false;
  }

  // --- the scanning loop ----------------------------------------------------------------------

  // Consumes every complete token of the checked bytes; with `last`, all of them must be.
  void run(bool last) {
    size_t end = valid;
    const char* data = buffer.data();
    size_t pos = 0;
    while (pos < end && !failed) {
      if (data[pos] != '<') {
        const void* lt = std::memchr(data + pos, '<', end - pos);
        size_t stop = lt ? static_cast<size_t>(static_cast<const char*>(lt) - data) : end;
        if (lt == nullptr && !last) {
          if (end - pos < kTextPieceBytes) break;
          // A long run of text: hand on what cannot hold a reference or line end cut in two.
          size_t amp = std::string_view(data + pos, end - pos).rfind('&');
          if (amp != std::string_view::npos && end - (pos + amp) <= 12) stop = pos + amp;
          if (stop > pos && data[stop - 1] == '\r') --stop;
        }
        if (!text(pos, stop)) return;
        pos = stop;
        continue;
      }
      size_t next = markup(pos, end, last);
      if (next == 0) break;  // incomplete: wait for more input
      if (next == std::string::npos) return;
      pos = next;
    }
    if (failed) return;
    if (last && pos < end) error("unclosed token", pos);
    consume(pos);
  }

  // The markup at `pos`: the offset after it, 0 when incomplete, npos after an error.
  size_t markup(size_t pos, size_t end, bool last) {
    const char* data = buffer.data();
    auto incomplete = [&]() -> size_t {
      if (end - pos > kMaxTagBytes) {
        error("markup too long", pos);
        return std::string::npos;
      }
      return 0;
    };
    auto find = [&](std::string_view what, size_t from) {
      return std::string_view(data, end).find(what, from);
    };
    if (pos + 1 >= end) return incomplete();
    char kind = data[pos + 1];
    if (kind == '/') {
      const void* gt = std::memchr(data + pos + 2, '>', end - pos - 2);
      if (gt == nullptr) return incomplete();
      size_t close = static_cast<size_t>(static_cast<const char*>(gt) - data);
      return end_tag(pos, close) ? close + 1 : std::string::npos;
    }
    if (kind == '?') {
      size_t close = find("?>", pos + 2);
      if (close == std::string_view::npos) return incomplete();
      return declaration(pos, close) ? close + 2 : std::string::npos;
    }
    if (kind == '!') {
      if (end - pos < 9 && !last) {
        std::string_view have(data + pos, end - pos);
        auto could_become = [&have](std::string_view token) {
          size_t n = std::min(have.size(), token.size());
          return have.substr(0, n) == token.substr(0, n);
        };
        if (could_become("<!--") || could_become("<![CDATA[") || could_become("<!DOCTYPE"))
          return incomplete();
      }
      std::string_view head(data + pos, std::min<size_t>(9, end - pos));
      if (head.substr(0, 4) == "<!--") {
        size_t close = find("-->", pos + 4);
        if (close == std::string_view::npos) return incomplete();
        return close + 3;
      }
      if (head == "<![CDATA[") {
        size_t close = find("]]>", pos + 9);
        if (close == std::string_view::npos) return incomplete();
        return cdata(pos + 9, close) ? close + 3 : std::string::npos;
      }
      if (head == "<!DOCTYPE") {
        stop("Xml error: document type declarations are not allowed");
        return std::string::npos;
      }
      error("not well-formed (invalid token)", pos);
      return std::string::npos;
    }
    size_t next = start_tag(pos, end);
    if (next == 0) return incomplete();
    return next;
  }

  void consume(size_t count) {
    for (const char *p = buffer.data(), *stop = p + count;;) {
      const void* nl = std::memchr(p, '\n', static_cast<size_t>(stop - p));
      if (nl == nullptr) break;
      p = static_cast<const char*>(nl) + 1;
      ++line;
      line_start = buffer_start + static_cast<uint64_t>(p - buffer.data());
    }
    buffer.erase(0, count);
    buffer_start += count;
    valid -= count;
  }

  void feed(std::string_view chunk, bool last) {
    buffer.append(chunk);
    if (at_start && (buffer.size() >= 3 || last)) {
      at_start = false;
      if (buffer.size() >= 2 &&
          ((buffer[0] == '\xFF' && buffer[1] == '\xFE') || (buffer[0] == '\xFE' && buffer[1] == '\xFF'))) {
        error("unsupported encoding 'UTF-16'", 0);
        return;
      }
      if (buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        buffer.erase(0, 3);
        buffer_start = 3;
        line_start = 3;
      }
    }
    if (at_start) return;
    bool complete = true;
    valid += valid_xml_utf8_prefix(std::string_view(buffer).substr(valid), complete);
    if (valid < buffer.size() && (complete || last)) {
      // Report the bad byte only once everything before it has been parsed.
      run(false);
      if (!failed) error("not well-formed (invalid token)", valid);
      return;
    }
    run(last);
    if (last && !failed) {
      if (!seen_root)
        error("no element found", buffer.size());
      else if (!open.empty())
        error("no element found", buffer.size());
    }
  }
};

XmlStream::XmlStream(XmlHandler& handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = &handler;
  handler.stream_ = this;
}

XmlStream::~XmlStream() { impl_->handler->stream_ = nullptr; }

void XmlStream::abort(std::string text) { impl_->stop(std::move(text)); }

Status XmlStream::feed(std::string_view chunk) {
  if (!impl_->failed) impl_->feed(chunk, false);
  if (impl_->failed) return fail(impl_->failure);
  return ok_status();
}

Status XmlStream::finish() {
  if (!impl_->failed) impl_->feed({}, true);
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
