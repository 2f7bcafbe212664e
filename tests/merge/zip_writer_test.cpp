#include "merge/export/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "merge/export/parallel_deflate.h"
#include "merge_fixtures.h"
#include "parse/containers/zip_archive.h"
#include "support/zip_entry_names.h"

namespace vexmar::merge {
namespace {

uint64_t read_le(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A command's exit status and what it printed.
std::pair<int, std::string> run_command(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  return {pclose(pipe), output};
}

ByteSink into(std::string& bytes) {
  return [&bytes](std::string_view more) {
    bytes += more;
    return ok_status();
  };
}

// `text` compressed as one range, added as a deflated entry.
void add_deflated_text(ZipWriter& zip, std::string_view name, const std::string& text, uint64_t max_size) {
  DeflateRange range(6);
  range.text() = text;
  range.finish(true);
  ASSERT_TRUE(zip.begin_deflated(name, max_size).ok());
  for (const auto& block : range.take_deflated().blocks) ASSERT_TRUE(zip.add_deflated(block.view()).ok());
  ASSERT_TRUE(zip.end_deflated(range.summary().crc, range.summary().size).ok());
}

TEST(ZipWriter, EntriesReadBackThroughLibzipAndPython) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<row r=\"" + std::to_string(i) + "\"/>";
  std::string bytes;
  ZipWriter zip(into(bytes));
  ASSERT_TRUE(zip.add_stored("[Content_Types].xml", "<Types/>").ok());
  ASSERT_TRUE(zip.add_stored("empty", "").ok());
  add_deflated_text(zip, "small.xml", text, text.size());
  // Announced as possibly larger than 4 GiB: the ZIP64 form, whatever its actual size.
  add_deflated_text(zip, "maybe_huge.xml", text + "tail", uint64_t{5} << 30);
  ASSERT_TRUE(zip.finish().ok());
  EXPECT_EQ(zip.offset(), bytes.size());

  TempDir dir;
  std::string path = dir.write("test.zip", bytes);
  auto archive = parse::ZipArchive::open(path);
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(test_support::zip_entry_names(path),
            (std::vector<std::string>{"[Content_Types].xml", "empty", "small.xml", "maybe_huge.xml"}));
  const std::vector<std::pair<std::string, std::string>> expected = {{"[Content_Types].xml", "<Types/>"},
                                                                     {"empty", ""},
                                                                     {"small.xml", text},
                                                                     {"maybe_huge.xml", text + "tail"}};
  for (const auto& [name, contents] : expected) {
    auto read = archive->read(*archive->find(name));
    ASSERT_TRUE(read.ok()) << name << ": " << read.error();
    EXPECT_EQ(*read, contents) << name;
  }
  // Python's zipfile checks every entry's CRC and size against the central directory.
  std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; print(*[(i.filename, i.file_size) for i in z.infolist()])\" " +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  std::string printed = fgets(line, sizeof line, pipe) ? line : "";
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(printed, "('[Content_Types].xml', 8) ('empty', 0) ('small.xml', " + std::to_string(text.size()) +
                         ") ('maybe_huge.xml', " + std::to_string(text.size() + 4) + ")\n");
}

TEST(ZipWriter, StreamedEntryHeadersAndDescriptors) {
  for (bool zip64 : {false, true}) {
    std::string bytes;
    ZipWriter zip(into(bytes));
    add_deflated_text(zip, "s.xml", "abc", zip64 ? uint64_t{4} << 30 : 3);
    ASSERT_TRUE(zip.finish().ok());
    // Local header: version 2.0 or 4.5, a data descriptor announced, zero CRC; zero sizes, or
    // sizes marked for the ZIP64 extra field, which holds zeros.
    EXPECT_EQ(read_le(bytes, 0, 4), 0x04034b50u);
    EXPECT_EQ(read_le(bytes, 4, 2), zip64 ? 45u : 20u);
    EXPECT_EQ(read_le(bytes, 6, 2), 8u);
    EXPECT_EQ(read_le(bytes, 8, 2), 8u);
    EXPECT_EQ(read_le(bytes, 14, 4), 0u);
    EXPECT_EQ(read_le(bytes, 18, 8), zip64 ? 0xFFFFFFFFFFFFFFFFu : 0u);
    size_t extra_length = read_le(bytes, 28, 2);
    EXPECT_EQ(extra_length, zip64 ? 20u : 0u);
    if (zip64) {
      EXPECT_EQ(read_le(bytes, 30 + 5, 2), 1u);
      EXPECT_EQ(read_le(bytes, 30 + 5 + 2, 2), 16u);
      EXPECT_EQ(read_le(bytes, 30 + 5 + 4, 8), 0u);
      EXPECT_EQ(read_le(bytes, 30 + 5 + 12, 8), 0u);
    }
    // The descriptor after the data: CRC, then the sizes in 32 or 64 bits.
    size_t data_end = bytes.find(std::string("PK\x01\x02", 4));
    size_t width = zip64 ? 8 : 4;
    size_t descriptor = data_end - 8 - 2 * width;
    EXPECT_EQ(read_le(bytes, descriptor, 4), 0x08074b50u);
    EXPECT_EQ(read_le(bytes, descriptor + 4, 4), crc32_z(0, reinterpret_cast<const Bytef*>("abc"), 3));
    EXPECT_EQ(read_le(bytes, descriptor + 8, width), descriptor - 30 - 5 - extra_length);  // compressed size
    EXPECT_EQ(read_le(bytes, descriptor + 8 + width, width), 3u);
  }
}

// Entries of every kind with the ZIP64 bound lowered to 2 MiB, so that sizes, offsets and the
// directory take the ZIP64 form in a small archive: read front to back as streaming readers
// do, by unzip and Python's zipfile through the central directory, and by our own reader.
TEST(ZipWriter, Zip64FormReadFrontToBackAndThroughTheDirectory) {
  // Above the 1 MiB that the writer allows a streamed entry's compressed data beyond its size.
  constexpr uint64_t kBound = uint64_t{2} << 20;
  std::string small_text = "<row/>";
  std::string big_text;
  for (uint64_t i = 0; i < 600000; ++i) big_text += std::to_string(i * 7919 % 10007);
  const std::string big_stored(kBound + 1, 's');
  std::string bytes;
  ZipWriter zip(into(bytes), kBound);
  ASSERT_TRUE(zip.add_stored("small_stored", "<a/>").ok());
  add_deflated_text(zip, "small.xml", small_text, small_text.size());
  ASSERT_TRUE(zip.add_stored("big_stored", big_stored).ok());
  add_deflated_text(zip, "big.xml", big_text, big_text.size());
  add_deflated_text(zip, "late_small.xml", small_text, small_text.size());
  ASSERT_TRUE(zip.finish().ok());
  ASSERT_GE(big_text.size(), kBound);

  TempDir dir;
  std::string path = dir.write("zip64.zip", bytes);
  auto [walk_status, walked] =
      run_command(VEXMAR_TEST_FIXTURES "/../support/walk_zip_stream.py --zip64-from " +
                  std::to_string(kBound) + " " + path);
  EXPECT_EQ(walk_status, 0) << walked;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = walked.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(walked.substr(start, walked.find(" size=", start) - start));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "small_stored zip64-extra=no descriptor=none",
                       "small.xml zip64-extra=no descriptor=32",
                       "big_stored zip64-extra=yes descriptor=none",
                       "big.xml zip64-extra=yes descriptor=64",
                       "late_small.xml zip64-extra=no descriptor=32",
                   }));
  auto [unzip_status, unzipped] = run_command("unzip -t " + path);
  EXPECT_EQ(unzip_status, 0) << unzipped;
  EXPECT_NE(unzipped.find("No errors detected"), std::string::npos) << unzipped;
  auto [python_status, python_read] = run_command(
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; print(*[i.file_size for i in z.infolist()])\" " +
      path);
  EXPECT_EQ(python_status, 0) << python_read;
  EXPECT_EQ(python_read,
            "4 6 " + std::to_string(big_stored.size()) + " " + std::to_string(big_text.size()) + " 6\n");
  auto archive = parse::ZipArchive::open(path);
  ASSERT_TRUE(archive.ok()) << archive.error();
  const std::vector<std::pair<std::string, std::string>> expected = {{"small_stored", "<a/>"},
                                                                     {"small.xml", small_text},
                                                                     {"big_stored", big_stored},
                                                                     {"big.xml", big_text},
                                                                     {"late_small.xml", small_text}};
  for (const auto& [name, contents] : expected) {
    auto read = archive->read(*archive->find(name));
    ASSERT_TRUE(read.ok()) << name << ": " << read.error();
    EXPECT_EQ(*read, contents) << name;
  }
}

// An archive of more than 4 GiB, its data thrown away as it is written: the central
// directory takes the sizes and offsets that do not fit from ZIP64 records.
TEST(ZipWriter, Zip64RecordsPastFourGiB) {
  const std::string chunk(size_t{64} << 20, 'x');
  const uint64_t chunks = 80;  // 5 GiB
  std::string tail;            // what is written after the big entry's data
  bool big_done = false;
  ZipWriter zip([&](std::string_view bytes) {
    if (big_done) tail += bytes;
    return ok_status();
  });
  ASSERT_TRUE(zip.add_stored("first.xml", "<a/>").ok());
  uint64_t big_offset = zip.offset();
  ASSERT_TRUE(zip.begin_deflated("big.xml", uint64_t{6} << 30).ok());
  for (uint64_t i = 0; i < chunks; ++i) ASSERT_TRUE(zip.add_deflated(chunk).ok());
  big_done = true;
  uint64_t tail_offset = zip.offset();
  ASSERT_TRUE(zip.end_deflated(0x12345678, uint64_t{6} << 30).ok());
  uint64_t after_offset = zip.offset();
  ASSERT_TRUE(zip.add_stored("after.xml", "<b/>").ok());
  ASSERT_TRUE(zip.finish().ok());

  auto at = [&](uint64_t offset) { return static_cast<size_t>(offset - tail_offset); };
  uint64_t compressed = chunks * chunk.size();
  // Descriptor with 64-bit sizes.
  EXPECT_EQ(read_le(tail, 0, 4), 0x08074b50u);
  EXPECT_EQ(read_le(tail, 8, 8), compressed);
  EXPECT_EQ(read_le(tail, 16, 8), uint64_t{6} << 30);
  // End of central directory: offset marked, found through the locator and the ZIP64 record.
  size_t end = tail.size() - 22;
  EXPECT_EQ(read_le(tail, end, 4), 0x06054b50u);
  EXPECT_EQ(read_le(tail, end + 10, 2), 3u);
  EXPECT_EQ(read_le(tail, end + 16, 4), 0xFFFFFFFFu);
  size_t locator = end - 20;
  EXPECT_EQ(read_le(tail, locator, 4), 0x07064b50u);
  uint64_t zip64_end = read_le(tail, locator + 8, 8);
  EXPECT_EQ(read_le(tail, at(zip64_end), 4), 0x06064b50u);
  EXPECT_EQ(read_le(tail, at(zip64_end) + 32, 8), 3u);
  uint64_t directory = read_le(tail, at(zip64_end) + 48, 8);
  EXPECT_EQ(read_le(tail, at(zip64_end) + 40, 8), zip64_end - directory);
  // The three central headers: the big entry's sizes and the last entry's offset in ZIP64
  // extra fields.
  struct Header {
    std::string name;
    uint64_t version, size32, compressed32, offset32;
    std::vector<uint64_t> extra;
  };
  std::vector<Header> headers;
  for (size_t pos = at(directory); read_le(tail, pos, 4) == 0x02014b50u;) {
    Header header;
    header.version = read_le(tail, pos + 6, 2);
    header.compressed32 = read_le(tail, pos + 20, 4);
    header.size32 = read_le(tail, pos + 24, 4);
    size_t name_length = read_le(tail, pos + 28, 2), extra_length = read_le(tail, pos + 30, 2);
    header.offset32 = read_le(tail, pos + 42, 4);
    header.name = tail.substr(pos + 46, name_length);
    size_t extra = pos + 46 + name_length;
    if (extra_length > 0) {
      EXPECT_EQ(read_le(tail, extra, 2), 1u);
      for (size_t field = 0; field < read_le(tail, extra + 2, 2); field += 8) {
        header.extra.push_back(read_le(tail, extra + 4 + field, 8));
      }
    }
    headers.push_back(header);
    pos = extra + extra_length;
  }
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].name, "first.xml");
  EXPECT_EQ(headers[0].version, 20u);
  EXPECT_TRUE(headers[0].extra.empty());
  EXPECT_EQ(headers[1].name, "big.xml");
  EXPECT_EQ(headers[1].version, 45u);
  EXPECT_EQ(headers[1].size32, 0xFFFFFFFFu);
  EXPECT_EQ(headers[1].compressed32, 0xFFFFFFFFu);
  EXPECT_EQ(headers[1].offset32, big_offset);
  EXPECT_EQ(headers[1].extra, (std::vector<uint64_t>{uint64_t{6} << 30, compressed}));
  EXPECT_EQ(headers[2].name, "after.xml");
  EXPECT_EQ(headers[2].version, 45u);
  EXPECT_EQ(headers[2].size32, 4u);
  EXPECT_EQ(headers[2].offset32, 0xFFFFFFFFu);
  EXPECT_EQ(headers[2].extra, (std::vector<uint64_t>{after_offset}));
}

TEST(ZipWriter, Failures) {
  // An entry that outgrows what it announced cannot be described in 32 bits.
  const std::string chunk(size_t{64} << 20, 'x');
  ZipWriter zip([](std::string_view) { return ok_status(); });
  ASSERT_TRUE(zip.begin_deflated("small.xml", 1000).ok());
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(zip.add_deflated(chunk).ok());
  EXPECT_EQ(zip.end_deflated(0, 1000).error(), "ZIP entry 'small.xml' outgrew its announced size");

  // The sink's failure is answered unchanged (here at the second entry's header), and what
  // failed does not count as written.
  size_t calls = 0;
  ZipWriter full([&](std::string_view) {
    return ++calls == 3 ? fail("No space left on device (os error 28)") : ok_status();
  });
  ASSERT_TRUE(full.add_stored("a", "1").ok());
  uint64_t written = full.offset();
  EXPECT_EQ(full.add_stored("b", "2").error(), "No space left on device (os error 28)");
  EXPECT_EQ(full.offset(), written);
}

}  // namespace
}  // namespace vexmar::merge
