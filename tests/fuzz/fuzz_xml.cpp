// Any bytes as an XML workbook part, parsed twice: whole, and in pieces whose size the first
// byte picks. Both must give the same events or the same failure; the pieces exercise every
// place a token can be cut by the inflating ZIP stream.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parse/containers/xml_stream.h"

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

// Expat words one refusal by where the input was cut: after the root element, a piece that
// ends inside a name is "junk after document element" right away, while the whole input
// fails on what follows the name ("not well-formed (invalid token)", "partial character").
// Both refuse the document; any other difference is a failure of the harness.
bool same_outcome(const std::string& whole, const std::string& pieces) {
  if (whole == pieces) return true;
  auto failed = [](const std::string& outcome) { return outcome.rfind("error:", 0) == 0; };
  auto junk = [](const std::string& outcome) {
    return outcome.rfind("error:Xml error: junk after document element at ", 0) == 0;
  };
  return failed(whole) && failed(pieces) && (junk(whole) || junk(pieces));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t piece = 1 + data[0] % 64;
  std::string whole = run(input, input.size() + 1);
  std::string pieces = run(input, piece);
  if (!same_outcome(whole, pieces)) std::abort();
  return 0;
}
