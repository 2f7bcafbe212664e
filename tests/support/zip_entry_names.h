// The entry names of a ZIP file in central-directory order, read with libzip directly, for
// tests that check what a writer put into a package.
#pragma once

#include <zip.h>

#include <string>
#include <vector>

namespace vexmar::test_support {

inline std::vector<std::string> zip_entry_names(const std::string& path) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return names;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
    if (name != nullptr) names.emplace_back(name);
  }
  zip_discard(archive);
  return names;
}

}  // namespace vexmar::test_support
