// Any bytes as an XML document read in parts (paused at <data>, cut before each <row>), in
// blocks whose size the first byte picks: whenever the parts read, their events must be those
// of the whole document parsed in order, and a document that fails in order never reads in
// parts.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "parse/containers/xml_parts.h"
#include "support/xml_text_in_parts.h"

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
    if (auto value = attributes.find("r")) {
      log += ' ';
      log += *value;
    }
    log += '>';
    if (name.local == "data") pause();
  }
  void on_end(const XmlName& name) override {
    log += "</";
    log += name.local;
    log += '>';
  }
  void on_text(std::string_view text) override { log += text; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t block_bytes = 1 + data[0] % 64;

  Recorder whole;
  bool whole_read = parse_xml(document, whole).ok();

  Recorder head;
  std::string parts_log;
  XmlPartsPlan plan;
  plan.head = &head;
  plan.cut_before = "row";
  plan.make_part = [](size_t) { return std::make_unique<Recorder>(); };
  plan.absorb = [&parts_log](XmlHandler& part) -> Result<bool> {
    parts_log += static_cast<Recorder&>(part).log;
    return true;
  };
  Result<bool> read = test_support::read_xml_text_in_parts(document, plan, 3, block_bytes);
  if (!read) std::abort();  // absorb never fails here
  if (*read && (!whole_read || head.log + parts_log != whole.log)) std::abort();
  return 0;
}
