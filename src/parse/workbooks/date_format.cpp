#include "parse/workbooks/date_format.h"

namespace vexmar::parse {
namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_date_token(char c) {
  char l = lower_ascii(c);
  return l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's';
}

// [h], [hh], [mm], [ss]...: elapsed time, which is still a time format.
bool is_elapsed_time_bracket(std::string_view inside) {
  if (inside.empty()) return false;
  char first = lower_ascii(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside) {
    if (lower_ascii(c) != first) return false;
  }
  return true;
}

}  // namespace

bool is_date_format_id(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

bool is_date_format_code(std::string_view code) {
  size_t pos = 0;
  while (pos < code.size()) {
    char c = code[pos];
    if (c == '"') {
      size_t close = code.find('"', pos + 1);
      if (close == std::string_view::npos) return false;
      pos = close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      // An escaped literal, a padding width or a fill character: the next character is not a token.
      pos += 2;
    } else if (c == '[') {
      size_t close = code.find(']', pos + 1);
      if (close == std::string_view::npos) return false;
      if (is_elapsed_time_bracket(code.substr(pos + 1, close - pos - 1))) return true;
      pos = close + 1;
    } else if (is_date_token(c)) {
      return true;
    } else {
      ++pos;
    }
  }
  return false;
}

}  // namespace vexmar::parse
