// A cell's text as the character data of a worksheet's text element, written so that every
// reader that decodes the format's "_xHHHH_" escapes reads back exactly the same text.
#pragma once

#include <string>
#include <string_view>

namespace vexmar::merge {

// Appends `text` escaped:
// - "&", "<" and ">" as entity references;
// - carriage return as the character reference "&#13;" (XML reads a literal one as a line feed);
// - the characters XML 1.0 cannot carry (U+0000 to U+001F other than tab, line feed and
//   carriage return; U+FFFE and U+FFFF) as "_xHHHH_";
// - an underscore that would begin an escape in the written text ("_x", one to four hex digits,
//   "_") as "_x005F_".
// Answers false when `text` is not valid UTF-8, which no XML can carry; `out` then holds a part.
bool append_cell_xml_text(std::string& out, std::string_view text);

// How many bytes append_cell_xml_text appends for `text`, which must be valid UTF-8 (for other
// text, which that refuses, the answer means nothing): measured without decoding the text when
// nothing in it can need an escape.
size_t cell_xml_text_size(std::string_view text);

// Whether the text begins or ends with white space, which readers keep only when the element
// says so (xml:space="preserve").
bool has_edge_space(std::string_view text);

}  // namespace vexmar::merge
