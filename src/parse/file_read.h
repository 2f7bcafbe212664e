// Whole-file reads: the one place the engine touches the file system for input bytes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace vexmar::parse {

// A heap block of bytes that is never zero-filled before it is overwritten, so a large file
// costs one pass of the kernel's copy and nothing more.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Uninitialised room for `size` bytes; an empty buffer when the allocation fails.
  static ByteBuffer allocate(size_t size);

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  bool allocated() const { return data_ != nullptr; }

  // Keeps the first `size` bytes (size <= the current size).
  void shrink(size_t size) { size_ = size; }
  // Grows to `size` bytes, keeping the contents; false when memory runs out.
  bool grow(size_t size);

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  size_t size_ = 0;
};

// The outcome of reading one file whole: the bytes, or the errno of the failure.
struct FileRead {
  ByteBuffer bytes;
  int error = 0;
};

// Reads the whole file at `path` in one go (open, size, read until the end).
FileRead read_whole_file(const std::string& path);

}  // namespace vexmar::parse
