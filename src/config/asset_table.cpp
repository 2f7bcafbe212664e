/*
 * Turns a request path into a packed page file, names its MIME type and unpacks its bytes.
 * Resolving strips and decodes the path, then probes the table by binary search under several
 * candidate keys; the entry found supplies the key for the type and the stream for decompression.
 * Nothing is cached here, so each decompression does the whole work again.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace vexmar::config {

const AssetEntry* AssetTable::find(std::string_view key) const {
  // The search relies on the entries being sorted by key in byte order. The result points into the
  // table's own entries, and an unmatched key gives null.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at `pos`, or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t len = 0;
  // Bounds for the second byte only, which some leads narrow: E0 and F0 raise the floor to reject
  // overlong forms, ED lowers the ceiling to keep out surrogates, and F4 lowers it to stay within
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  if (byte(pos + 1) < lo || byte(pos + 1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return len;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t len = utf8_sequence_length(bytes, pos);
    if (len == 0) {
      out += replacement;
      // Advancing by one byte gives each bad byte its own U+FFFD: E2 82 41 becomes two
      // replacements and "A".
      ++pos;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end or
    // "%zz" is copied through as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return replace_invalid_utf8(bytes);
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path) {
  // Only the part before a query or fragment names the file.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  // Cut before decoding, so an escaped "%2F" at the end is not taken for the trailing slash.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode_lossy(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // For "/docs/" the path is now "docs", and the keys tried are "/docs", "/docs.html" and
  // "/docs/index.html", an exact file winning.
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html"}) {
    if (const AssetEntry* entry = table.find(key)) return entry;
  }
  return table.find("/index.html");
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> types{{
      {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"}, {".txt", "text/plain"},        {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},     {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},         {".wasm", "application/wasm"},
  }};
  std::size_t slash = key.rfind('/');
  // Only the last path component counts, so a dot in a folder name, as in "/v1.2/readme", gives no
  // extension.
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : types) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

Result<std::string> decompress_asset(const AssetEntry& entry) {
  std::string bytes(entry.file_size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written. A longer stream fails for
  // lack of room, a shorter one by the size comparison.
  std::size_t decoded_size = bytes.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(entry.stream_size, entry.stream, &decoded_size,
                                                       reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.file_size) {
    return fail("Damaged page file " + std::string(entry.key));
  }
  return bytes;
}

}  // namespace vexmar::config
