/*
 * Checks the reader of OLE compound containers, the wrapping of old XLS workbooks, on good, cut
 * and damaged bytes. Fixtures are read whole into strings, and some tests cut or patch that string
 * in memory before CompoundFile::parse sees it. Other tests go through open_xls, which puts "Xls
 * error: " in front of the container's own message. Error texts are compared in full, so rewording
 * one in the reader means changing it here too.
 */
#include "parse/containers/compound_file.h"

#include <gtest/gtest.h>

#include <string>

#include "parse/text/file_read.h"
#include "parse/workbooks/workbook.h"
#include "support/temp_dir.h"

namespace vexmar::parse {
namespace {

const std::string kFixtures = std::string(VEXMAR_TEST_FIXTURES) + "/workbooks/";
const std::string kNotOle = "Cfb error: Invalid OLE signature (not an office document?)";

// Returns a copy because a view would dangle once the local FileRead is destroyed. ASSERT needs a
// function returning void, so after a failed read the EXPECT only records it and the caller
// carries on.
std::string fixture_bytes(const std::string& name) {
  FileRead file = read_whole_file(kFixtures + name);
  EXPECT_EQ(file.error, 0) << name;
  return std::string(file.bytes.view());
}

TEST(CompoundFile, RefusesFilesWithoutTheSignature) {
  // The explicit length 8 matters: built from the bare literal, the string would end at its first
  // zero byte and hold five bytes instead of eight.
  const std::string cases[] = {
      "",
      "hello, this is plain text saved under the wrong name",
      "<!DOCTYPE html><html><body>report</body></html>",
      std::string("PK\x03\x04\x14\x00\x06\x00", 8) + std::string(100, '\0'),  // an XLSX
      std::string("\xD0\xCF\x11\xE0", 4),                                     // half a signature
  };
  for (const std::string& bytes : cases) {
    Result<CompoundFile> file = CompoundFile::parse(bytes);
    ASSERT_FALSE(file.ok()) << bytes;
    EXPECT_EQ(file.error(), kNotOle) << bytes;
  }
}

TEST(CompoundFile, RefusesAHeaderCutShort) {
  // 300 bytes keep the signature but not the whole 512-byte header, so the reader must get past
  // the signature check and fail on the length.
  std::string bytes = fixture_bytes("cfb_regular_stream.xls").substr(0, 300);
  Result<CompoundFile> file = CompoundFile::parse(bytes);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Cfb error: File too short for its header");
}

TEST(CompoundFile, ReadsStreamsFromRegularSectorsAndTheMiniStream) {
  std::string regular = fixture_bytes("cfb_regular_stream.xls");
  Result<CompoundFile> file = CompoundFile::parse(regular);
  ASSERT_TRUE(file.ok()) << file.error();
  Result<std::string> stream = file->read_stream("workbook");  // names compare without case
  ASSERT_TRUE(stream.ok()) << stream.error();
  // 8487 bytes lie above the usual 4096-byte limit for the mini stream, so this stream sits in
  // regular sectors; the 42 bytes of EncryptionInfo below lie under it.
  EXPECT_EQ(stream->size(), 8487u);
  EXPECT_EQ(stream->substr(0, 2), std::string("\x09\x08", 2));  // a BOF record

  std::string container = fixture_bytes("encrypted_xlsx_container.xls");
  Result<CompoundFile> encrypted = CompoundFile::parse(container);
  ASSERT_TRUE(encrypted.ok()) << encrypted.error();
  EXPECT_TRUE(encrypted->has_stream("EncryptionInfo"));
  EXPECT_TRUE(encrypted->has_stream("EncryptedPackage"));
  Result<std::string> info = encrypted->read_stream("EncryptionInfo");  // small: mini stream
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->size(), 42u);
  EXPECT_NE(info->find("<encryption/>"), std::string::npos);
  Result<std::string> package = encrypted->read_stream("EncryptedPackage");
  ASSERT_TRUE(package.ok()) << package.error();
  EXPECT_EQ(package->size(), 5120u);
  // Without the cast a signed char holding 0xFF would compare as -1, not 255.
  EXPECT_EQ(static_cast<unsigned char>((*package)[255]), 255);

  Result<std::string> missing = encrypted->read_stream("Workbook");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Cfb error: Stream 'Workbook' not found");
}

// Damaged containers must end in a clear error, never in a loop or a read past the file.
TEST(CompoundFile, RefusesDamagedSectorChains) {
  struct Case {
    const char* fixture;
    const char* error;
  };
  const Case cases[] = {
      {"cfb_cyclic_chain.xls", "Xls error: Cfb error: Cyclic sector chain at sector 3"},
      {"cfb_sector_out_of_range.xls", "Xls error: Cfb error: Sector index 16777200 out of range"},
      {"cfb_truncated.xls", "Xls error: Cfb error: Sector 9 lies beyond the end of the file"},
      {"cfb_cyclic_difat.xls", "Xls error: Cfb error: Cyclic DIFAT chain"},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<Workbook>> book = open_xls(kFixtures + c.fixture);
    ASSERT_FALSE(book.ok()) << c.fixture;
    EXPECT_EQ(book.error(), c.error);
  }
}

// With more FAT sectors than the header lists, the rest of the list lives in DIFAT sectors.
TEST(CompoundFile, FatListedInDifatSectors) {
  Result<std::unique_ptr<Workbook>> book = open_xls(kFixtures + "cfb_difat_sectors.xls");
  ASSERT_TRUE(book.ok()) << book.error();
  Result<CellRange> range = (*book)->read_sheet("Big");
  ASSERT_TRUE(range.ok()) << range.error();
  ASSERT_EQ(range->height, 600u);
  // Each row holds its own index, so sectors joined in the wrong order show up as wrong values
  // even when the row count is right.
  for (size_t row = 0; row < range->height; ++row)
    ASSERT_EQ(cell_to_text(range->at(row, 0)), std::to_string(row));
}

TEST(CompoundFile, DamagedHeaderFieldsAreRefused) {
  const std::string good = fixture_bytes("cfb_regular_stream.xls");
  struct Case {
    size_t offset;
    std::string patch;
    const char* error;
  };
  // Patches are little-endian header fields, and the messages show the decoded number: 00 00 01 00
  // at 0x30 reads as 0x00010000, sector 65536, and 00 7F 00 00 at 0x4C as 0x7F00, sector 32512.
  // Lengths are explicit because of the zero bytes.
  const Case cases[] = {
      {0x1C, std::string("\xFF\xFF", 2), "Cfb error: Invalid byte order mark"},
      {0x1E, std::string("\x10\x00", 2), "Cfb error: Unsupported sector size 2^16"},
      {0x2C, std::string("\xFF\xFF\x00\x00", 4), "Cfb error: FAT sector count exceeds the file size"},
      {0x30, std::string("\x00\x00\x01\x00", 4), "Cfb error: Sector index 65536 out of range"},
      {0x4C, std::string("\x00\x7F\x00\x00", 4), "Cfb error: Sector index 32512 out of range"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // Replacing as many bytes as the patch holds keeps the file size and the other fields in
    // place, so only the patched field can cause the error.
    bytes.replace(c.offset, c.patch.size(), c.patch);
    Result<CompoundFile> file = CompoundFile::parse(bytes);
    ASSERT_FALSE(file.ok()) << c.error;
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST(CompoundFile, OpenXlsNamesTheReaderAndTheCause) {
  EXPECT_EQ(open_xls(kFixtures + "no_such_file.xls").error(),
            "Xls error: I/O error: No such file or directory (os error 2)");
  test_support::TempDir dir;
  std::string html = dir.write("page.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>");
  EXPECT_EQ(open_xls(html).error(), "Xls error: " + kNotOle);
  std::string zip = dir.write("book.xls", std::string("PK\x03\x04", 4) + std::string(200, 'x'));
  EXPECT_EQ(open_xls(zip).error(), "Xls error: " + kNotOle);
}

}  // namespace
}  // namespace vexmar::parse
