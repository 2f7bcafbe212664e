// The page files compiled into the program: every file of the built page as one Brotli stream,
// looked up by its key ("/" + path relative to the page folder, exact and case-sensitive).
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vexmar::config {

struct AssetEntry {
  std::string_view key;
  const unsigned char* stream;  // Brotli stream of the whole file; entries of equal files share it
  std::size_t stream_size;
  std::size_t file_size;  // bytes after decompression
};

// Entries sorted by key in ascending byte order; never changes once built.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetEntry> sorted_entries) : entries_(sorted_entries) {}

  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// What the build produces beside the table: the CSP source expressions of the ".js" files
// ('sha256-<base64>') in key order, and the inline-script hashes per page, which stay empty.
struct PageFiles {
  AssetTable assets;
  std::span<const std::string_view> script_hashes;
  std::map<std::string, std::vector<std::string>> page_script_hashes;
};

// The page files packed from the page folder when the program was built.
PageFiles embedded_page_files();

// The entry that answers a request path (anything from a "?" or "#" on is ignored): drops one
// trailing "/", decodes percent escapes, drops a leading "/", an empty path means
// "index.html"; then tries "/" + path, path + ".html", path + "/index.html" and finally
// "/index.html". Null only for a table without "/index.html".
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path);

// Percent-decoding in which bytes that do not form UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The MIME type served for a key, chosen by its extension.
std::string_view content_type_for(std::string_view key);

// The file's bytes. Fails only on a damaged stream.
Result<std::string> decompress_asset(const AssetEntry& entry);

}  // namespace vexmar::config
