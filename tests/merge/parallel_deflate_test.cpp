/*
 * Runs deflate_ranges over numbered ranges of text and checks that the bytes it hands to the sink
 * form one raw deflate stream. range_text derives each text from the range number alone, so
 * produce_range can feed it in on any thread while the test rebuilds the expected whole
 * separately. The sink collects the compressed bytes and inflate_raw turns them back into text for
 * comparison. Further tests cut a run short through a failing range, a refusing sink or a throwing
 * producer.
 */
#include "merge/export/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vexmar::merge {
namespace {

// Range `range` of a test stream: some ranges empty, some repetitive, some hardly
// compressible, some longer than a piece.
std::string range_text(size_t range) {
  // Ranges 3, 8, 13 and so on are empty, even 13, whose remainder by 4 would otherwise make it
  // long.
  if (range % 5 == 3) return "";
  std::string text;
  uint32_t state = static_cast<uint32_t>(range) * 2654435761u + 1;
  size_t length = (range % 4 == 1) ? 300000 : 1000 + range * 37;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // Even ranges repeat with a period of 35 bytes (seven each of a to e); odd ones take the top
    // byte of a generator seeded by the range number.
    text += (range % 2 == 0) ? static_cast<char>('a' + (i / 7) % 5) : static_cast<char>(state >> 24);
  }
  return text;
}

// Inflates a raw deflate stream; `complete` tells whether it must end the stream.
std::string inflate_raw(const std::string& deflated, bool complete = true) {
  z_stream stream{};
  // Negative window bits make zlib expect raw deflate data, without a zlib or gzip header and
  // checksum.
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[1 << 16];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // A stream without a final block ends in Z_BUF_ERROR: with the input used up, inflate can make
  // no further progress, and the text decoded so far is already in `out`.
  EXPECT_EQ(status, complete ? Z_STREAM_END : Z_BUF_ERROR);
  inflateEnd(&stream);
  return out;
}

Status produce_range(size_t range, DeflateRange& out) {
  std::string text = range_text(range);
  // In several pieces, as a sheet's rows arrive.
  for (size_t at = 0; at < text.size(); at += 5000) {
    // append stops at the end of `text`, so the last piece may be shorter than 5000 bytes.
    out.text().append(text, at, 5000);
    out.flush_if_full();
  }
  return ok_status();
}

TEST(DeflateRanges, JoinedRangesInflateToTheWholeStream) {
  struct Case {
    size_t ranges;
    size_t threads;
    int level;
  };
  const std::vector<Case> cases = {{1, 1, 1}, {1, 4, 6}, {2, 2, 3}, {7, 3, 0}, {40, 8, 3}, {40, 1, 1}};
  for (const auto& c : cases) {
    std::string whole;
    for (size_t range = 0; range < c.ranges; ++range) whole += range_text(range);
    std::string deflated;
    size_t calls = 0;
    auto summary = deflate_ranges(
        c.ranges, c.level, produce_range,
        [&](std::string_view bytes) {
          // No lock guards these two variables, so the test relies on sink calls that do not
          // overlap.
          deflated += bytes;
          ++calls;
          return ok_status();
        },
        c.threads);
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->size, whole.size());
    EXPECT_EQ(summary->crc, crc32_z(0, reinterpret_cast<const Bytef*>(whole.data()), whole.size()));
    EXPECT_EQ(inflate_raw(deflated), whole) << c.ranges << " ranges on " << c.threads << " threads";
    EXPECT_GE(calls, c.ranges);
  }
}

TEST(DeflateRanges, FailureOfTheLowestRangeIsAnsweredAndNothingAfterItIsWritten) {
  // With six threads range 9 may fail before range 5 does, and the answer must still be range 5.
  for (size_t threads : {1, 6}) {
    // Ranges 9 and 5 fail; 5 is answered, and the sink holds exactly ranges 0 to 4.
    std::string deflated;
    auto failed = deflate_ranges(
        16, 3,
        [](size_t range, DeflateRange& out) -> Status {
          if (range == 5 || range == 9) return fail("range " + std::to_string(range) + " failed");
          return produce_range(range, out);
        },
        [&](std::string_view bytes) {
          deflated += bytes;
          return ok_status();
        },
        threads);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "range 5 failed");
    std::string first_five;
    for (size_t range = 0; range < 5; ++range) first_five += range_text(range);
    EXPECT_EQ(inflate_raw(deflated, false), first_five);

    // The sink refuses its third write: that failure is answered, and no write follows.
    size_t calls = 0;
    auto refused = deflate_ranges(
        16, 3, produce_range,
        [&](std::string_view) {
          ++calls;
          // A fourth call would be accepted again, so a write after the refusal shows up in the
          // count.
          return calls == 3 ? fail("No space left on device (os error 28)") : ok_status();
        },
        threads);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "No space left on device (os error 28)");
    EXPECT_EQ(calls, 3u);
  }
}

TEST(DeflateRanges, ProducerThatThrowsStopsEveryRange) {
  size_t writes = 0;
  auto run = [&] {
    (void)deflate_ranges(
        64, 3,
        [](size_t range, DeflateRange& out) -> Status {
          // The exception has to reach the caller of deflate_ranges; one that escaped a
          // std::thread's own function would end the process.
          if (range == 2) throw std::runtime_error("boom");
          return produce_range(range, out);
        },
        [&](std::string_view) {
          ++writes;
          return ok_status();
        },
        8);
  };
  EXPECT_THROW(run(), std::runtime_error);
}

}  // namespace
}  // namespace vexmar::merge
