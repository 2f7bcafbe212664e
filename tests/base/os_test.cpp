#include "base/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vexmar {
namespace {

// The descriptor handed over is closed, though not by the caller: the reader of a pipe whose
// only writer it was sees the end.
TEST(Os, ClosesInTheBackground) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  os().close_in_background(ends[1]);
  char byte = 0;
  EXPECT_EQ(::read(ends[0], &byte, 1), 0);
  ::close(ends[0]);
}

}  // namespace
}  // namespace vexmar
