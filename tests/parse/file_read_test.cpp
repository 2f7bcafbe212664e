#include "parse/text/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/fake_os.h"
#include "support/temp_dir.h"

namespace vexmar::parse {
namespace {

class FileReadTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
};

std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t idx = 0; idx < size; ++idx) bytes[idx] = static_cast<char>('a' + (idx * 7 + idx / 4096) % 26);
  return bytes;
}

// The largest file is read as several ranges at once.
TEST_F(FileReadTest, ReadsSmallAndLargeFilesWhole) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{17} << 20, (size_t{70} << 20) + 5}) {
    std::string expected = patterned(size);
    std::string path = dir_.write("file_" + std::to_string(size), expected);
    FileRead read = read_whole_file(path);
    ASSERT_EQ(read.error, 0) << size;
    ASSERT_EQ(read.bytes.size(), size);
    EXPECT_TRUE(read.bytes.view() == expected) << size;
  }
}

// A pipe reports no size: the buffer grows as it is read, from a heap block into a mapping.
TEST_F(FileReadTest, ReadsAStreamOfUnknownSize) {
  std::string path = dir_.path("stream");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string expected = patterned((size_t{20} << 20) + 123);
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << expected; });
  FileRead read = read_whole_file(path);
  writer.join();
  ASSERT_EQ(read.error, 0);
  EXPECT_EQ(read.bytes.size(), expected.size());
  EXPECT_TRUE(read.bytes.view() == expected);
}

TEST_F(FileReadTest, FailuresGiveTheErrorNumber) {
  EXPECT_EQ(read_whole_file(dir_.path("missing")).error, ENOENT);
  EXPECT_EQ(read_whole_file(dir_.path().string()).error, EISDIR);
}

// Reads go through the OS seam, both the plain reads of a small file and the ranges of a large
// one read at once (a sparse file here), so a disk failing partway can be shown.
TEST_F(FileReadTest, AReadFailingPartwayGivesItsErrorNumber) {
  struct Case {
    size_t size;
    off_t bad_byte;
  };
  const Case cases[] = {{4096, 1000}, {size_t{70} << 20, off_t{40} << 20}, {size_t{70} << 20, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, bad at " + std::to_string(c.bad_byte));
    std::string path = dir_.write("file", "");
    std::filesystem::resize_file(path, c.size);
    test_support::FakeOs fake;
    fake.bad_byte = c.bad_byte;
    ScopedOs seam(fake);
    FileRead read = read_whole_file(path);
    EXPECT_EQ(read.error, EIO);
    EXPECT_FALSE(read.bytes.allocated());
  }
}

TEST(ByteBuffer, MovesAndGrowsKeepingItsBytes) {
  ByteBuffer buffer = ByteBuffer::allocate(3);
  std::memcpy(buffer.data(), "abc", 3);
  ASSERT_TRUE(buffer.grow(size_t{17} << 20));
  ByteBuffer moved = std::move(buffer);
  EXPECT_FALSE(buffer.allocated());
  EXPECT_EQ(moved.view().substr(0, 3), "abc");
  moved.shrink(2);
  EXPECT_EQ(moved.view(), "ab");
}

}  // namespace
}  // namespace vexmar::parse
