// Small helpers for the merge tests: a scratch folder of tiny files, and tables as plain
// values for exact comparison.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "merge/merge_options.h"
#include "merge/table.h"

namespace vexmar::merge::testing {

// Cells as values: nullopt is null.
using Cells = std::vector<std::vector<std::optional<std::string>>>;

inline Cells rows_of(const Table& table) {
  Cells rows(table.height());
  for (size_t row = 0; row < table.height(); ++row) {
    for (const auto& column : table.columns()) {
      CellRef cell = column.cells[row];
      rows[row].push_back(cell.is_null() ? std::nullopt
                                         : std::optional<std::string>(std::string(cell.text())));
    }
  }
  return rows;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexmar-merge-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name, const std::string& contents) const {
    std::string full = path(name);
    std::ofstream(full, std::ios::binary) << contents;
    return full;
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t entry_count() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  std::string path_;
};

inline FileConfig config_for(const std::string& path, uint64_t header_row = 0, bool skip_empty_rows = false,
                             std::vector<std::string> excluded = {}) {
  FileConfig config;
  config.path = path;
  config.header_row = header_row;
  config.skip_empty_rows = skip_empty_rows;
  config.excluded_columns = std::move(excluded);
  return config;
}

}  // namespace vexmar::merge::testing
