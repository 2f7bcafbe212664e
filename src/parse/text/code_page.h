// 8-bit text in a Windows code page, as old XLS workbooks (Excel 5/95 and earlier) store it,
// decoded to UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexmar::parse {

inline constexpr uint16_t kWindows1252 = 1252;

class CodePage {
 public:
  // Windows-1252, the code page of a workbook that names none.
  CodePage();
  // The code page a workbook's CODEPAGE record names (932 Japanese Shift-JIS, 1251 Cyrillic,
  // 10000 Mac Roman, ...). A number that names no 8-bit code page this system can decode
  // (1200, the UTF-16 of newer files, among them) falls back to Windows-1252.
  explicit CodePage(uint16_t number);
  CodePage(CodePage&&) noexcept;
  CodePage& operator=(CodePage&&) noexcept;
  ~CodePage();

  // The code page actually used: `number`, or 1252 where it fell back.
  uint16_t number() const { return number_; }

  // Appends the text of `bytes` as UTF-8. A byte or byte sequence that the code page does not define, and
  // a multi-byte character cut off at the end, become U+FFFD. Not for concurrent use: a
  // multi-byte code page keeps its converter's state here.
  void append_text(std::string_view bytes, std::string& out) const;

 private:
  struct Converter;

  uint16_t number_ = kWindows1252;
  // Single-byte code pages: the code point of every byte, decoded without a converter.
  std::unique_ptr<uint32_t[]> table_;
  // Multi-byte code pages (932, 936, 949, 950, 1361): the converter, and whether bytes below
  // 0x80 stand for themselves so that ASCII text can skip it.
  std::unique_ptr<Converter> converter_;
  bool ascii_as_is_ = false;
};

}  // namespace vexmar::parse
