/*
 * Checks ZipArchive from open through find to read and stream, along with the exact error texts it
 * answers. The archives are checked-in fixtures, small ones built by add_stored_entries in a
 * temporary directory, and one huge sparse file that write_zero_entry_zip lays out byte by byte.
 * Entries are addressed by an index, which comes from find or is given as 0 for the first entry.
 * An archive must have opened before it is used, so the tests assert that first and print the
 * error when it fails.
 */
#include "parse/containers/zip_archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_os.h"
#include "support/temp_dir.h"
#include "workbook_fixtures.h"
#include "xlsx_package.h"

namespace vexmar::parse {
namespace {

using testing::add_stored_entries;
using testing::workbook_fixture;

// Appends the low `bytes` bytes of value, least significant first: 0x04034b50 in 4 bytes becomes
// 50 4b 03 04. Higher bytes are dropped silently, and `bytes` must not exceed 8, since a shift by
// 64 is undefined.
void put_le(std::string& out, uint64_t value, int bytes) {
  for (int byte_idx = 0; byte_idx < bytes; ++byte_idx)
    out += static_cast<char>((value >> (8 * byte_idx)) & 0xFF);
}

// A ZIP64 archive of one stored entry of `size` zero bytes, written as a hole: a file of any
// size that takes no room on disk.
bool write_zero_entry_zip(const std::string& path, const std::string& name, uint64_t size) {
  // The checksum of one full piece is computed once and then combined, so no gigabytes of zeros
  // are hashed. A size of 4 GiB + 1 takes 4096 full pieces and a last piece of one byte, which is
  // hashed separately.
  constexpr uint64_t kPiece = uint64_t{1} << 20;
  std::string zeros(kPiece, '\0');
  uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kPiece);
  uLong crc = crc32(0, nullptr, 0);
  for (uint64_t done = 0; done < size; done += kPiece) {
    uint64_t piece = std::min(kPiece, size - done);
    crc = crc32_combine(
        crc, piece == kPiece ? piece_crc : crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), piece),
        static_cast<z_off_t>(piece));
  }
  // The ZIP64 extra field: id 1, 16 bytes of data, then the uncompressed and compressed sizes,
  // which are equal because the entry is stored. It takes 2 + 2 + 8 + 8 = 20 bytes, the extra
  // length that both headers declare.
  auto sizes_extra = [size](std::string& out) {
    put_le(out, 0x0001, 2);
    put_le(out, 16, 2);
    put_le(out, size, 8);
    put_le(out, size, 8);
  };
  std::string local;
  put_le(local, 0x04034b50, 4);
  put_le(local, 45, 2);  // version needed: ZIP64
  put_le(local, 0, 2);
  put_le(local, 0, 2);  // stored
  put_le(local, 0, 2);
  put_le(local, 0x21, 2);  // 1980-01-01
  put_le(local, crc, 4);
  // All ones in a 32-bit size field sends the reader to the ZIP64 extra field for the real size.
  put_le(local, 0xFFFFFFFF, 4);
  put_le(local, 0xFFFFFFFF, 4);
  put_le(local, name.size(), 2);
  put_le(local, 20, 2);
  local += name;
  sizes_extra(local);

  // The local header sits at offset 0 and the data follows it, so the directory begins after both.
  uint64_t directory_at = local.size() + size;
  std::string tail;
  put_le(tail, 0x02014b50, 4);
  put_le(tail, 45, 2);
  put_le(tail, 45, 2);
  put_le(tail, 0, 2);
  put_le(tail, 0, 2);
  put_le(tail, 0, 2);
  put_le(tail, 0x21, 2);
  put_le(tail, crc, 4);
  put_le(tail, 0xFFFFFFFF, 4);
  put_le(tail, 0xFFFFFFFF, 4);
  put_le(tail, name.size(), 2);
  put_le(tail, 20, 2);
  put_le(tail, 0, 2);  // comment
  put_le(tail, 0, 2);  // disk
  put_le(tail, 0, 2);
  put_le(tail, 0, 4);
  put_le(tail, 0, 4);  // local header at 0
  tail += name;
  sizes_extra(tail);
  // Must be taken before the end records are appended to the same string, or it would count them
  // as directory bytes.
  uint64_t directory_size = tail.size();
  uint64_t end64_at = directory_at + directory_size;
  put_le(tail, 0x06064b50, 4);
  // Length of the rest of this record, without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8
  // = 44.
  put_le(tail, 44, 8);
  put_le(tail, 45, 2);
  put_le(tail, 45, 2);
  put_le(tail, 0, 4);
  put_le(tail, 0, 4);
  put_le(tail, 1, 8);
  put_le(tail, 1, 8);
  put_le(tail, directory_size, 8);
  put_le(tail, directory_at, 8);
  // The locator, which tells the reader where the ZIP64 end record begins.
  put_le(tail, 0x07064b50, 4);
  put_le(tail, 0, 4);
  put_le(tail, end64_at, 8);
  put_le(tail, 1, 4);
  // The classic end record comes last. Its counts, size and offset are all ones, so the reader
  // takes them from the ZIP64 record.
  put_le(tail, 0x06054b50, 4);
  put_le(tail, 0, 2);
  put_le(tail, 0, 2);
  put_le(tail, 0xFFFF, 2);
  put_le(tail, 0xFFFF, 2);
  put_le(tail, 0xFFFFFFFF, 4);
  put_le(tail, 0xFFFFFFFF, 4);
  put_le(tail, 0, 2);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Only the two ends are written; the gap between them reads back as zeros, which is the entry's
  // data. A short write counts as a failure.
  bool written = ::pwrite(fd, local.data(), local.size(), 0) == static_cast<ssize_t>(local.size()) &&
                 ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(directory_at)) ==
                     static_cast<ssize_t>(tail.size());
  // close comes first in the condition so that the descriptor is released even when a write
  // failed.
  return ::close(fd) == 0 && written;
}

TEST(ZipArchive, ListsFindsAndReadsEntriesWholeOrInChunks) {
  auto archive = ZipArchive::open(workbook_fixture("handmade_cells.xlsx"));
  ASSERT_TRUE(archive) << archive.error();
  auto exact = archive->find("xl/workbook.xml");
  auto other_case = archive->find("XL/Workbook.XML");
  ASSERT_TRUE(exact);
  EXPECT_EQ(other_case, exact) << "package part names ignore letter case";
  EXPECT_FALSE(archive->find("xl/missing.xml"));

  auto whole = archive->read(*exact);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->substr(0, 5), "<?xml");
  std::string streamed;
  ASSERT_TRUE(archive->stream(*exact, [&streamed](std::string_view chunk) {
    streamed.append(chunk);
    return ok_status();
  }));
  EXPECT_EQ(streamed, *whole);
}

// The second argument of read caps the inflated size. The entry really inflates to 5007 bytes, so
// a cap of 1000 fails with the entry's name, while a read without the argument returns it all.
TEST(ZipArchive, BoundsWhatAnEntryInflatesToWhateverItsHeadersClaim) {
  auto archive = ZipArchive::open(workbook_fixture("size_liar.zip"));
  ASSERT_TRUE(archive) << archive.error();
  auto bounded = archive->read(0, 1000);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "Zip error: entry 'part.xml' inflates to more than 1000 bytes");
  auto unbounded = archive->read(0);
  ASSERT_TRUE(unbounded) << unbounded.error();
  EXPECT_EQ(unbounded->size(), 5007u);
}

// A streamed entry is bounded by its ratio alone: a sheet of a million rows inflates to
// gigabytes, and one whose headers claimed more than 4 GiB was once refused before a byte was
// read. The entry is a hole in a sparse file; its first chunk shows that it streams.
TEST(ZipArchive, StreamsAnEntryOfMoreThanFourGibibytes) {
  test_support::TempDir dir;
  std::string path = dir.path("big.zip");
  // 4294967297 bytes: the size no longer fits in 32 bits, and cut to 32 bits it would be 1.
  ASSERT_TRUE(write_zero_entry_zip(path, "xl/worksheets/sheet1.xml", (uint64_t{4} << 30) + 1));
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  std::string first;
  // Failing on the first chunk ends the stream there, so the test does not read 4 GiB.
  Status streamed = archive->stream(0, [&first](std::string_view chunk) {
    first = chunk;
    return Status(fail("enough"));
  });
  EXPECT_EQ(streamed.error(), "enough");
  // The comparison uses the chunk's own length and would hold for an empty chunk too, hence the
  // check after it.
  EXPECT_EQ(first, std::string(first.size(), '\0'));
  EXPECT_FALSE(first.empty());
}

// The same file shows different data in programs that take the first or the last entry of a
// name, so such an archive is refused at open, naming the entry.
TEST(ZipArchive, RefusesTwoEntriesOfOneName) {
  test_support::TempDir dir;
  std::string path = dir.path("twice.zip");
  ASSERT_TRUE(add_stored_entries(path, {{"a.xml", "<a/>"}, {"sheet1.xml", "first"}, {"sheet#.xml", "last"}}));
  auto archive = ZipArchive::open(path);
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error(), "Zip error: duplicate entry 'sheet1.xml'");

  // The duplicate check compares names exactly, although find ignores letter case.
  std::string distinct = dir.path("distinct.zip");
  ASSERT_TRUE(add_stored_entries(distinct, {{"sheet1.xml", "first"}, {"Sheet1.xml", "other"}}));
  EXPECT_TRUE(ZipArchive::open(distinct)) << "names that differ in letter case are two entries";
}

// Reads go through the OS seam, so a read that fails partway answers the system's text, as a
// failed open does.
TEST(ZipArchive, AReadFailingPartwayAnswersTheSystemText) {
  test_support::TempDir dir;
  std::string path = dir.path("book.zip");
  std::string sheet;
  // Each row takes at least 12 bytes, so the sheet exceeds 240000 bytes and an offset 1000 bytes
  // into it is still sheet data.
  for (int row = 1; row <= 20000; ++row) sheet += "<row r=\"" + std::to_string(row * 7919 % 100003) + "\"/>";
  ASSERT_TRUE(add_stored_entries(path, {{"a.xml", "<a/>"}, {"sheet.xml", sheet}}));
  std::string bytes = test_support::read_file(path);
  // Stored entries keep their text as is, so it can be searched for in the file. The directory
  // follows the data, so the last occurrence of the name lies in the directory.
  const off_t in_sheet = static_cast<off_t>(bytes.find("<row r="));
  const off_t in_directory = static_cast<off_t>(bytes.rfind("sheet.xml"));

  test_support::FakeOs fake;
  ScopedOs seam(fake);
  // A bad byte in the entry's data leaves open unharmed, and the error appears only when that
  // entry is read. Moved into the directory below, it makes open itself fail.
  fake.bad_byte = in_sheet + 1000;
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error();
  auto read = archive->read(*archive->find("sheet.xml"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "I/O error: Input/output error (os error 5)");

  fake.bad_byte = in_directory;
  auto unopened = ZipArchive::open(path);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error(), "I/O error: Input/output error (os error 5)");
}

// The sink's own error comes back from stream unchanged, with no prefix added.
TEST(ZipArchive, ASinkFailureStopsTheStream) {
  auto archive = ZipArchive::open(workbook_fixture("handmade_cells.xlsx"));
  ASSERT_TRUE(archive);
  Status streamed = archive->stream(0, [](std::string_view) { return Status(fail("enough")); });
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error(), "enough");
}

TEST(ZipArchive, OpenFailures) {
  struct Case {
    std::string path;
    std::string error;
  };
  // The first two errors carry the system's text and number, ENOENT and EISDIR on Linux; the
  // others come from the archive's format.
  const Case cases[] = {
      {workbook_fixture("missing.zip"), "I/O error: No such file or directory (os error 2)"},
      {workbook_fixture(""), "I/O error: Is a directory (os error 21)"},
      {workbook_fixture("tiny.xlsx"), "Zip error: invalid Zip archive: Invalid zip header"},
      {workbook_fixture("text_as.xlsx"),
       "Zip error: invalid Zip archive: Could not find central directory end"},
      {workbook_fixture("encrypted.xlsx"),
       "Zip error: invalid Zip archive: Could not find central directory end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto archive = ZipArchive::open(c.path);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), c.error);
  }
}

}  // namespace
}  // namespace vexmar::parse
