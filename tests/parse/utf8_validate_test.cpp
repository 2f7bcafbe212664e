/*
 * Holds the UTF-8 fault finder to a slow byte-by-byte decoder on 20000 generated texts, then pins
 * the wording of fault messages. The fixed seed makes each round repeatable, so the round number
 * in a failed assertion leads back to its text. The AVX2 check joins where the processor has it.
 */
#include "parse/text/utf8_validate.h"

#include <gtest/gtest.h>

#include <random>

#include "parse/text/utf8_validate_avx2.h"

namespace vexmar::parse {
namespace {

// A plain decoder written from the definition of UTF-8, as the reference for both checks.
std::optional<Utf8Fault> reference_fault(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char lead = s[pos];
    size_t width = lead < 0x80                    ? 1
                   : lead >= 0xC2 && lead <= 0xDF ? 2
                   : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                  : 0;
    if (width == 0) return Utf8Fault{pos, 1};
    for (size_t k = 1; k < width; ++k) {
      // Length 0 marks a sequence cut off by the end of the text. E2 82 at the very end gives 0,
      // but E2 82 followed by 'x' gives 2, the bytes accepted before the bad one.
      if (pos + k >= text.size()) return Utf8Fault{pos, 0};
      unsigned char b = s[pos + k];
      unsigned lo = 0x80, hi = 0xBF;
      // Only the second byte has narrower bounds: they shut out overlong forms (E0, F0),
      // surrogates (ED) and values above U+10FFFF (F4).
      if (k == 1 && lead == 0xE0) lo = 0xA0;
      if (k == 1 && lead == 0xED) hi = 0x9F;
      if (k == 1 && lead == 0xF0) lo = 0x90;
      if (k == 1 && lead == 0xF4) hi = 0x8F;
      if (b < lo || b > hi) return Utf8Fault{pos, k};
    }
    pos += width;
  }
  return std::nullopt;
}

std::string random_text(std::mt19937& rng, size_t pieces) {
  static const char* const kPieces[] = {
      "a", "plain ascii text, ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
      "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80",
      // faults
      "\x80", "\xC0\xAF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80", "\xFF",
      "\xE0\x9F\x80", "\xF0\x8F\xBF\xBF", "\xF0\x9F\x98"};
  std::string text;
  bool with_faults = rng() % 4 == 0;
  // The first nine pieces are valid, so a new valid piece must go before the faults and raise this
  // 9.
  size_t choices = with_faults ? std::size(kPieces) : 9;
  for (size_t idx = 0; idx < pieces; ++idx) {
    // Runs of up to 69 bytes shift the following pieces to varied offsets, across 32-byte vector
    // boundaries too.
    if (rng() % 3 == 0) text.append(rng() % 70, 'x');
    text += kPieces[rng() % choices];
  }
  return text;
}

TEST(Utf8Validate, AgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 rng(777);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(rng, rng() % 40);
    std::optional<Utf8Fault> expected = reference_fault(text);
    std::optional<Utf8Fault> found = find_utf8_fault(text);
    ASSERT_EQ(found.has_value(), expected.has_value()) << round;
    if (expected) {
      ASSERT_EQ(found->valid_up_to, expected->valid_up_to) << round;
      ASSERT_EQ(found->length, expected->length) << round;
    }
    if (avx2_available()) {
      ASSERT_EQ(utf8_valid_avx2(text), !expected.has_value()) << round;
    }
  }
}

TEST(Utf8Validate, FaultTexts) {
  EXPECT_EQ(utf8_fault_text({3, 1}), "invalid utf-8 sequence of 1 bytes from index 3");
  EXPECT_EQ(utf8_fault_text({0, 3}), "invalid utf-8 sequence of 3 bytes from index 0");
  EXPECT_EQ(utf8_fault_text({7, 0}), "incomplete utf-8 byte sequence from index 7");
}

}  // namespace
}  // namespace vexmar::parse
