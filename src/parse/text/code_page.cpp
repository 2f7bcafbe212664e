#include "parse/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "base/unicode.h"
#include "parse/workbooks/biff_records.h"

namespace vexmar::parse {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes keep their
// Latin-1 control code points, as Windows itself decodes them.
constexpr uint16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t windows_1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
}

// The converter's name for a Windows code page number; empty where Windows-1252 serves.
// US-ASCII (367) is read as Windows-1252, which agrees on every ASCII byte and still shows
// the stray high bytes such files hold; 32769 is Excel 2's own number for Windows-1252.
std::string converter_name(uint16_t number) {
  switch (number) {
    case 367:
    case 32769:
      return "";
    case 1361:
      return "JOHAB";
    case 10000:
    case 32768:
      return "MACINTOSH";
    case 10007:
      return "MAC-CYRILLIC";
    case 10017:
      return "MAC-UK";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 10079:
      return "MAC-IS";
    default:
      // The DOS and Windows code pages (437-1258, 932-950) carry their numbers in the name.
      return number < 10000 ? "CP" + std::to_string(number) : "";
  }
}

uint32_t valid_code_point(uint32_t code_point) {
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  return surrogate || code_point > 0x10FFFF ? kReplacement : code_point;
}

}  // namespace

struct CodePage::Converter {
  explicit Converter(iconv_t handle) : handle(handle) {}
  ~Converter() { iconv_close(handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  void reset() { iconv(handle, nullptr, nullptr, nullptr, nullptr); }

  // Converts `bytes` to code points, each handed to `emit`. An undefined sequence gives U+FFFD
  // and the conversion goes on after its first byte; a character cut off at the end gives
  // U+FFFD. Answers false when the bytes ended inside a character, so that a byte which only
  // starts a character is told apart from one that is a character.
  template <typename Emit>
  bool convert(std::string_view bytes, Emit emit) {
    reset();
    char* in = const_cast<char*>(bytes.data());  // iconv's interface; it never writes there
    size_t in_left = bytes.size();
    bool complete = true;
    char units[1024];
    while (in_left > 0) {
      char* out = units;
      size_t out_left = sizeof units;
      size_t converted = iconv(handle, &in, &in_left, &out, &out_left);
      int error = converted == static_cast<size_t>(-1) ? errno : 0;
      for (const char* unit = units; unit < out; unit += 4) emit(valid_code_point(read_le32(unit)));
      if (error == 0 || error == E2BIG) continue;
      emit(kReplacement);
      if (error != EILSEQ) {
        complete = false;
        break;
      }
      ++in;
      --in_left;
      reset();
    }
    return complete;
  }

  iconv_t handle;
};

CodePage::CodePage() = default;
CodePage::CodePage(CodePage&&) noexcept = default;
CodePage& CodePage::operator=(CodePage&&) noexcept = default;
CodePage::~CodePage() = default;

CodePage::CodePage(uint16_t number) {
  std::string name = converter_name(number);
  if (number == kWindows1252 || name.empty()) return;
  iconv_t handle = iconv_open("UTF-32LE", name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return;
  auto converter = std::make_unique<Converter>(handle);
  number_ = number;

  // A code page in which every byte is a character of its own decodes through a table; one
  // where some byte only starts a character (Shift-JIS, GBK, Big5, the Korean ones) needs the
  // converter for every string.
  auto table = std::make_unique<uint32_t[]>(256);
  bool single_byte = true;
  ascii_as_is_ = true;
  for (unsigned byte = 0; byte < 256; ++byte) {
    char raw = static_cast<char>(byte);
    uint32_t decoded = kReplacement;
    int count = 0;
    bool complete = converter->convert(std::string_view(&raw, 1), [&](uint32_t code_point) {
      decoded = code_point;
      ++count;
    });
    if (!complete || count != 1) single_byte = false;
    if (byte < 0x80 && (count != 1 || decoded != byte)) ascii_as_is_ = false;
    table[byte] = decoded;
  }
  if (single_byte) {
    table_ = std::move(table);
  } else {
    converter_ = std::move(converter);
  }
}

void CodePage::append_text(std::string_view bytes, std::string& out) const {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (table_) {
    for (size_t idx = 0; idx < bytes.size(); ++idx) append_utf8(table_[data[idx]], out);
    return;
  }
  if (!converter_) {
    for (size_t idx = 0; idx < bytes.size(); ++idx) append_utf8(windows_1252(data[idx]), out);
    return;
  }
  bool ascii = ascii_as_is_;
  for (size_t idx = 0; ascii && idx < bytes.size(); ++idx) ascii = data[idx] < 0x80;
  if (ascii) {
    out.append(bytes);
    return;
  }
  converter_->convert(bytes, [&out](uint32_t code_point) { append_utf8(code_point, out); });
}

}  // namespace vexmar::parse
