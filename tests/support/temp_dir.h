// A temporary folder for one test, removed with everything in it when the test ends, and the
// small file helpers the tests write their inputs and read their outputs with.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexmar::test_support {

// Writes `contents` to `path` byte for byte, making its folder first.
inline void write_file(const std::filesystem::path& path, std::string_view contents) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// The bytes of `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
 public:
  // A fresh folder of its own, so tests running side by side never share files.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexmar-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;  // a destructor must not throw; a leftover folder is harmless
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, whether or not it exists.
  std::string path(std::string_view name) const { return (path_ / name).string(); }

  // Writes the file `name` and answers its path.
  std::string write(std::string_view name, std::string_view contents) const {
    std::string full = path(name);
    write_file(full, contents);
    return full;
  }
  std::string read(std::string_view name) const { return read_file(path_ / name); }

  size_t entry_count() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vexmar::test_support
