// An output file written beside its final path and moved into place only when complete, so
// a failed export never destroys or half-writes the file the user already has there.
#pragma once

#include <string>

#include "base/result.h"

namespace vexmar::merge {

class PendingOutput {
 public:
  // Creates a new temporary file in the folder of `final_path`; fails with the system's
  // text ("{message} (os error N)").
  static Result<PendingOutput> create(const std::string& final_path);

  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  ~PendingOutput();  // removes the temporary file unless committed

  const std::string& temp_path() const { return temp_path_; }

  // Writes all bytes; fails with the system's text.
  Status write_all(const char* data, size_t size);
  // Closes the descriptor (for writers that reopen the path themselves).
  Status close_fd();
  // Closes and renames over the final path; fails with the system's text.
  Status commit();

 private:
  PendingOutput(std::string final_path, std::string temp_path, int fd)
      : final_path_(std::move(final_path)), temp_path_(std::move(temp_path)), fd_(fd) {}

  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
};

// The folder part of a path ("." when it has none).
std::string folder_of(const std::string& path);

}  // namespace vexmar::merge
