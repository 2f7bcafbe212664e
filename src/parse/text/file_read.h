// Whole-file reads: the one place the engine touches the file system for input bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmar::parse {

// A block of bytes that is never zero-filled before it is overwritten, so a large file
// costs one pass of the kernel's copy and nothing more. Large blocks are mapped directly,
// on huge-page boundaries.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { release(); }
  ByteBuffer(ByteBuffer&& other) noexcept { take(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Uninitialised room for `size` bytes; an empty buffer when the allocation fails.
  static ByteBuffer allocate(size_t size);

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  bool allocated() const { return data_ != nullptr; }

  // Keeps the first `size` bytes (size <= the current size).
  void shrink(size_t size) { size_ = size; }
  // Grows to `size` bytes, keeping the contents; false when memory runs out.
  bool grow(size_t size);

 private:
  void release();
  void take(ByteBuffer& other);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // length of the mapping for a mapped block, 0 for a malloc block
};

// The outcome of reading one file whole: the bytes, or the errno of the failure.
struct FileRead {
  ByteBuffer bytes;
  int error = 0;
};

// Reads the whole file at `path` (open, size, read until the end); a path holding a NUL
// character fails with EINVAL. A large regular file is read as a few ranges at once on
// short-lived threads, all joined before this returns.
FileRead read_whole_file(const std::string& path);

}  // namespace vexmar::parse
