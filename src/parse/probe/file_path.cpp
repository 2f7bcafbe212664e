#include "parse/probe/file_path.h"

#include <glib.h>

#include <string_view>

#include "parse/text/utf8_validate.h"

namespace vexmar::parse {

namespace {

// The final component by this platform's rules: trailing separators and "." components are
// not components; ".." and a bare root have no file name.
std::string_view final_component(std::string_view path) {
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == "." && slash != std::string_view::npos) {
      path = path.substr(0, slash);
      continue;
    }
    if (last == "." || last == "..") return {};
    return last;
  }
}

// A name part holding U+0000 is refused too: no file name can hold one.
bool is_utf8(std::string_view text) {
  return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
}

}  // namespace

std::string file_name(const std::string& path) {
  std::string_view name = final_component(path);
  if (!is_utf8(name)) return {};
  return std::string(name);
}

std::string extension_as_written(const std::string& path) {
  std::string_view name = final_component(path);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view extension = name.substr(dot + 1);
  if (!is_utf8(extension)) return {};
  return std::string(extension);
}

std::string lowercase_extension(const std::string& path) {
  std::string extension = extension_as_written(path);
  if (extension.empty()) return extension;
  gchar* lowered = g_utf8_strdown(extension.data(), static_cast<gssize>(extension.size()));
  std::string result(lowered);
  g_free(lowered);
  return result;
}

}  // namespace vexmar::parse
