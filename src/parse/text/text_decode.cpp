#include "parse/text/text_decode.h"

#include <array>
#include <cerrno>
#include <new>

#include "base/os_error.h"
#include "base/unicode.h"
#include "parse/parse_errors.h"
#include "parse/text/utf8_validate.h"

namespace vexmar::parse {

namespace {

enum class Mark { Utf16Le, Utf16Be, Utf8, None };

Mark find_mark(std::string_view bytes) {
  auto starts_with = [&](std::initializer_list<unsigned char> mark) {
    if (bytes.size() < mark.size()) return false;
    size_t idx = 0;
    for (unsigned char b : mark) {
      if (static_cast<unsigned char>(bytes[idx++]) != b) return false;
    }
    return true;
  };
  if (starts_with({0xFF, 0xFE})) return Mark::Utf16Le;
  if (starts_with({0xFE, 0xFF})) return Mark::Utf16Be;
  if (starts_with({0xEF, 0xBB, 0xBF})) return Mark::Utf8;
  return Mark::None;
}

template <bool BigEndian>
inline uint16_t unit_at(const unsigned char* p) {
  return BigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

inline bool is_high_surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Transcodes strictly in two passes: the first checks every surrogate pair and sizes the
// result exactly, so the text is written once into a buffer of its final size.
template <bool BigEndian>
Result<DecodedText> decode_utf16(std::string_view after_mark) {
  const auto* p = reinterpret_cast<const unsigned char*>(after_mark.data());
  const size_t units = after_mark.size() / 2;

  size_t out_size = 0;
  for (size_t idx = 0; idx < units; ++idx) {
    uint16_t u = unit_at<BigEndian>(p + 2 * idx);
    if (is_high_surrogate(u)) {
      if (idx + 1 >= units || !is_low_surrogate(unit_at<BigEndian>(p + 2 * (idx + 1)))) {
        return fail(errors::utf16_lone_surrogate(BigEndian));
      }
      out_size += 4;
      ++idx;
    } else if (is_low_surrogate(u)) {
      return fail(errors::utf16_lone_surrogate(BigEndian));
    } else {
      out_size += utf8_length(u);
    }
  }

  std::string out(out_size, '\0');
  char* w = out.data();
  for (size_t idx = 0; idx < units; ++idx) {
    uint32_t cp = unit_at<BigEndian>(p + 2 * idx);
    if (is_high_surrogate(static_cast<uint16_t>(cp))) {
      uint32_t low = unit_at<BigEndian>(p + 2 * (idx + 1));
      cp = combine_surrogates(cp, low);
      ++idx;
    }
    w += encode_utf8(cp, w);
  }
  return DecodedText(std::move(out), 0);
}

}  // namespace

// UTF-8 is validated where it lies and the mark skipped by offset, so the file's buffer
// becomes the text without a copy. UTF-16 is transcoded once and the raw bytes are freed
// when `storage` goes out of scope.
Result<DecodedText> decode_bytes(ByteBuffer storage) {
  std::string_view bytes = storage.view();
  switch (find_mark(bytes)) {
    case Mark::Utf16Le:
      return decode_utf16<false>(bytes.substr(2));
    case Mark::Utf16Be:
      return decode_utf16<true>(bytes.substr(2));
    case Mark::Utf8:
    case Mark::None:
      break;
  }
  size_t offset = find_mark(bytes) == Mark::Utf8 ? 3 : 0;
  if (auto fault = find_utf8_fault(bytes.substr(offset))) {
    return fail(errors::utf8_decode_error(utf8_fault_text(*fault)));
  }
  return DecodedText(std::move(storage), offset);
}

Result<DecodedText> read_text_file(const std::string& path) {
  FileRead file = read_whole_file(path);
  // No room for the bytes is running out of memory like any other allocation: it is
  // answered where the file and the step are known ("Not enough memory to load ...").
  if (file.error == ENOMEM) throw std::bad_alloc();
  if (file.error != 0) return fail(errors::could_not_read_file(os_error_text(file.error)));
  return decode_bytes(std::move(file.bytes));
}

Delimiter detect_delimiter_in_text(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() != text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t tabs = 0, commas = 0, semicolons = 0;
  for (char c : line) {
    tabs += c == '\t';
    commas += c == ',';
    semicolons += c == ';';
  }
  bool tab_wins = tabs >= commas && tabs >= semicolons;
  bool semicolon_beats_comma = semicolons > commas;
  if (tab_wins) return Delimiter::Tab;
  return semicolon_beats_comma ? Delimiter::Semicolon : Delimiter::Comma;
}

}  // namespace vexmar::parse
