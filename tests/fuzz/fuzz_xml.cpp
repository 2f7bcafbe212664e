// Any bytes as an XML workbook part, parsed twice: whole, and in pieces whose size the first
// byte picks. Both must give the same events or the same failure; the pieces exercise every
// place a token can be cut by the inflating ZIP stream.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parse/xml_stream.h"

namespace {

using namespace vexmar;
using namespace vexmar::parse;

class Recorder : public XmlHandler {
 public:
  std::string log;
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    log += '<';
    log += name.ns;
    log += '|';
    log += name.local;
    for (const char* key : {"r", "t", "s", "value-type", "number-columns-repeated"}) {
      if (auto value = attributes.find(key)) {
        log += ' ';
        log += *value;
      }
    }
    log += '>';
  }
  void on_end(const XmlName& name) override {
    log += "</";
    log += name.local;
    log += '>';
  }
  void on_text(std::string_view text) override { log += text; }
};

std::string run(std::string_view input, size_t piece) {
  Recorder recorder;
  XmlStream stream(recorder);
  Status status = ok_status();
  for (size_t at = 0; status && at < input.size(); at += piece) status = stream.feed(input.substr(at, piece));
  if (status) status = stream.finish();
  return status ? "ok:" + recorder.log : "error:" + status.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t piece = 1 + data[0] % 64;
  std::string whole = run(input, input.size() + 1);
  std::string pieces = run(input, piece);
  if (whole != pieces) std::abort();
  return 0;
}
