#include "parse/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace vexmar::parse {
namespace {

// Expat joins namespace URI and local name with this byte; it cannot occur in either.
constexpr char kSeparator = '\x01';

XmlName split_name(const char* raw) {
  std::string_view full(raw);
  size_t cut = full.find(kSeparator);
  if (cut == std::string_view::npos) return {{}, full};
  return {full.substr(0, cut), full.substr(cut + 1)};
}

}  // namespace

void XmlHandler::abort(std::string text) {
  if (stream_ != nullptr) stream_->abort(std::move(text));
}

const char* XmlAttributes::find(std::string_view local) const {
  for (const char** pair = pairs_; *pair != nullptr; pair += 2) {
    if (split_name(pair[0]).local == local) return pair[1];
  }
  return nullptr;
}

const char* XmlAttributes::find(std::string_view ns, std::string_view local) const {
  for (const char** pair = pairs_; *pair != nullptr; pair += 2) {
    XmlName name = split_name(pair[0]);
    if (name.local == local && name.ns == ns) return pair[1];
  }
  return nullptr;
}

struct XmlStream::Impl {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  XmlStream* owner = nullptr;
  bool aborted = false;
  std::string abort_text;

  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<Impl*>(data);
    self->handler->on_start(split_name(name), XmlAttributes(attributes));
  }
  static void end(void* data, const XML_Char* name) {
    static_cast<Impl*>(data)->handler->on_end(split_name(name));
  }
  static void text(void* data, const XML_Char* chars, int length) {
    static_cast<Impl*>(data)->handler->on_text(std::string_view(chars, static_cast<size_t>(length)));
  }
  // Workbook parts never need a DTD; refusing it rules out entity expansion altogether.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Impl*>(data)->owner->abort("Xml error: document type declarations are not allowed");
  }
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                     const XML_Char*, const XML_Char*) {
    static_cast<Impl*>(data)->owner->abort("Xml error: entity declarations are not allowed");
  }
};

XmlStream::XmlStream(XmlHandler& handler) : impl_(std::make_unique<Impl>()) {
  impl_->parser = XML_ParserCreateNS(nullptr, kSeparator);
  impl_->handler = &handler;
  handler.stream_ = this;
  impl_->owner = this;
  XML_SetUserData(impl_->parser, impl_.get());
  XML_SetElementHandler(impl_->parser, &Impl::start, &Impl::end);
  XML_SetCharacterDataHandler(impl_->parser, &Impl::text);
  XML_SetStartDoctypeDeclHandler(impl_->parser, &Impl::doctype);
  XML_SetEntityDeclHandler(impl_->parser, &Impl::entity);
  XML_SetParamEntityParsing(impl_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  impl_->handler->stream_ = nullptr;
  if (impl_->parser != nullptr) XML_ParserFree(impl_->parser);
}

void XmlStream::abort(std::string text) {
  if (impl_->aborted) return;
  impl_->aborted = true;
  impl_->abort_text = std::move(text);
  XML_StopParser(impl_->parser, XML_FALSE);
}

Status XmlStream::feed(std::string_view chunk) { return parse(chunk, false); }

Status XmlStream::finish() { return parse({}, true); }

Status XmlStream::parse(std::string_view chunk, bool last) {
  if (impl_->aborted) return fail(impl_->abort_text);
  // XML_Parse takes an int length: hand over big inputs in slices.
  constexpr size_t kSlice = 1u << 30;
  do {
    size_t length = std::min(chunk.size(), kSlice);
    bool final_slice = last && length == chunk.size();
    XML_Status status = XML_Parse(impl_->parser, chunk.data(), static_cast<int>(length), final_slice);
    if (impl_->aborted) return fail(impl_->abort_text);
    if (status != XML_STATUS_OK) {
      XML_Error code = XML_GetErrorCode(impl_->parser);
      return fail(std::string("Xml error: ") + XML_ErrorString(code) + " at line " +
                  std::to_string(XML_GetCurrentLineNumber(impl_->parser)) + ", column " +
                  std::to_string(XML_GetCurrentColumnNumber(impl_->parser)));
    }
    chunk.remove_prefix(length);
  } while (!chunk.empty());
  return ok_status();
}

Status parse_xml(std::string_view document, XmlHandler& handler) {
  XmlStream stream(handler);
  Status fed = stream.feed(document);
  if (!fed) return fed;
  return stream.finish();
}

}  // namespace vexmar::parse
