#include "merge/export/xlsx_cell_text.h"

#include <array>
#include <cstdint>

#include "base/unicode.h"

namespace vexmar::merge {

namespace {

using Bytes = const unsigned char*;

// Bytes that need a closer look: control characters (but tab and line feed), the markup
// characters, the underscore and every byte of a multi-byte character.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int byte = 0; byte < 0x20; ++byte) special[byte] = byte != '\t' && byte != '\n';
  for (int byte = 0x80; byte < 0x100; ++byte) special[byte] = true;
  special['&'] = special['<'] = special['>'] = special['_'] = true;
  return special;
}();

// Bytes that can make the written text longer than the text: those of kSpecial below 0x80, and
// the first byte of U+FFFE and U+FFFF.
constexpr std::array<bool, 256> kGrows = [] {
  std::array<bool, 256> grows = kSpecial;
  for (int byte = 0x80; byte < 0x100; ++byte) grows[byte] = byte == 0xEF;
  return grows;
}();

bool is_hex(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// U+FFFE or U+FFFF (EF BF BE, EF BF BF): characters, but not ones XML may carry.
bool is_noncharacter_at(Bytes at, size_t left) {
  return left >= 3 && at[0] == 0xEF && at[1] == 0xBF && (at[2] == 0xBE || at[2] == 0xBF);
}

// Whether the character at `at` is written as an "_xHHHH_" escape.
bool written_as_escape(Bytes at, size_t left) {
  return (at[0] < 0x20 && at[0] != '\t' && at[0] != '\n' && at[0] != '\r') || is_noncharacter_at(at, left);
}

// Whether the underscore at `at` would begin an escape in the written text: "x", one to four
// hex digits (LibreOffice takes fewer than four for a control character), then an underscore
// or a character whose own escape begins with one.
bool begins_escape(Bytes at, size_t left) {
  if (left < 4 || at[1] != 'x') return false;
  size_t end = 2;
  while (end < left && end < 6 && is_hex(at[end])) ++end;
  if (end == 2 || end == left) return false;
  return at[end] == '_' || written_as_escape(at + end, left - end);
}

// Bytes counted instead of appended, for measuring escaped text.
struct CountedBytes {
  size_t size = 0;
  void append(const char*, size_t count) { size += count; }
};

template <class Out>
void append_literal(Out& out, std::string_view literal) {
  out.append(literal.data(), literal.size());
}

template <class Out>
void append_escape(Out& out, uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char escape[7] = {
      '_', 'x', kHex[(code >> 12) & 0xF], kHex[(code >> 8) & 0xF], kHex[(code >> 4) & 0xF], kHex[code & 0xF],
      '_'};
  out.append(escape, sizeof escape);
}

template <class Out>
bool append_escaped(Out& out, std::string_view text) {
  Bytes bytes = reinterpret_cast<Bytes>(text.data());
  size_t size = text.size();
  size_t plain_from = 0;  // start of the bytes not yet appended, which need no escape
  size_t pos = 0;
  while (pos < size) {
    unsigned char byte = bytes[pos];
    if (!kSpecial[byte]) {
      ++pos;
      continue;
    }
    if (byte >= 0x80) {
      size_t length = decode_utf8(bytes + pos, size - pos).length;
      if (length == 0) return false;
      if (!is_noncharacter_at(bytes + pos, size - pos)) {
        pos += length;
        continue;
      }
      out.append(text.data() + plain_from, pos - plain_from);
      append_escape(out, bytes[pos + 2] == 0xBE ? 0xFFFE : 0xFFFF);
      pos += length;
      plain_from = pos;
      continue;
    }
    out.append(text.data() + plain_from, pos - plain_from);
    switch (byte) {
      case '&':
        append_literal(out, "&amp;");
        break;
      case '<':
        append_literal(out, "&lt;");
        break;
      case '>':
        append_literal(out, "&gt;");
        break;
      case '\r':
        append_literal(out, "&#13;");
        break;
      case '_':
        if (begins_escape(bytes + pos, size - pos)) {
          append_escape(out, '_');
        } else {
          append_literal(out, "_");
        }
        break;
      default:
        append_escape(out, byte);
        break;
    }
    ++pos;
    plain_from = pos;
  }
  out.append(text.data() + plain_from, size - plain_from);
  return true;
}

}  // namespace

bool append_cell_xml_text(std::string& out, std::string_view text) { return append_escaped(out, text); }

size_t cell_xml_text_size(std::string_view text) {
  for (unsigned char byte : text) {
    if (kGrows[byte]) {
      CountedBytes counted;
      append_escaped(counted, text);
      return counted.size;
    }
  }
  return text.size();
}

bool has_edge_space(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !text.empty() && (is_space(text.front()) || is_space(text.back()));
}

}  // namespace vexmar::merge
