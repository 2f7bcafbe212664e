#include "parse/text/delimited_reader.h"

namespace vexmar::parse {

DelimitedReader::DelimitedReader(std::string_view text, char delimiter) : scanner_(text, delimiter) {}

bool DelimitedReader::next_record(std::vector<std::string_view>& fields) {
  fields.clear();
  scratch_.clear();
  scratch_fields_.clear();
  // Plain fields stay views into the text; rebuilt ones are copied into the scratch and
  // made views once the record is complete.
  struct Sink {
    DelimitedReader& reader;
    std::vector<std::string_view>& fields;
    void on_field(std::string_view field, bool rebuilt) {
      if (!rebuilt) {
        fields.push_back(field);
        return;
      }
      reader.scratch_fields_.push_back({fields.size(), reader.scratch_.size(), field.size()});
      reader.scratch_.append(field);
      fields.emplace_back();
    }
  } sink{*this, fields};
  if (!scanner_.next_record(sink)) return false;
  for (const ScratchField& field : scratch_fields_) {
    fields[field.field_idx] = std::string_view(scratch_).substr(field.begin, field.length);
  }
  return true;
}

}  // namespace vexmar::parse
