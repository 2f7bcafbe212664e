/*
 * Checks DelimitedReader, which splits text into records, and count_records, which only counts
 * them and must reach the same number. A table of small texts fixes the quoting and line-end
 * rules. Random texts then use the reader as the reference for both the default counter and the
 * one without AVX2. A change to the rules therefore has to be made in the reader and in both
 * counters.
 */
#include "parse/text/delimited_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "support/read_all_records.h"

namespace vexmar::parse {
namespace {

using Rows = std::vector<TextRow>;
using test_support::read_all_records;

struct ReaderCase {
  const char* name;
  std::string text;
  char delimiter;
  Rows expected;
};

TEST(DelimitedReader, FollowsTheQuoteAndLineRules) {
  // A quote has meaning only as the first character of a field. So "ab"cd reads as abcd, the tail
  // being appended, while a"b keeps its quote, and a space before the quote makes the field
  // unquoted, so its comma splits it.
  const ReaderCase cases[] = {
      // plain records
      {"empty text", "", ',', {}},
      {"one field", "a", ',', {{"a"}}},
      {"fields and lf", "a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}},
      {"crlf and cr endings", "a,b\r\nc\rd\n", ',', {{"a", "b"}, {"c"}, {"d"}}},
      {"no final line end", "a;b\nc;d", ';', {{"a", "b"}, {"c", "d"}}},
      {"tab delimiter keeps commas", "a,b\tc\n", '\t', {{"a,b", "c"}}},
      // empty lines and empty fields
      {"blank lines give no record", "\n\r\n\ra\n\n\nb\r\n\r\n", ',', {{"a"}, {"b"}}},
      {"only line ends", "\r\n\n\r", ',', {}},
      {"line of delimiters", ",,\n", ',', {{"", "", ""}}},
      {"trailing delimiter adds empty field", "a,\nb,", ',', {{"a", ""}, {"b", ""}}},
      {"spaces are a field", "  \n", ',', {{"  "}}},
      {"ragged records",
       "a,b,c\n1,2\n1,2,3,4,5\n",
       ',',
       {{"a", "b", "c"}, {"1", "2"}, {"1", "2", "3", "4", "5"}}},
      // quotes
      {"quoted delimiter and line break", "\"a,b\",\"c\r\nd\"\ne", ',', {{"a,b", "c\r\nd"}, {"e"}}},
      {"doubled quote reads as one", "\"say \"\"hi\"\"\",x", ',', {{"say \"hi\"", "x"}}},
      {"empty quoted field", "\"\",\"\"\n", ',', {{"", ""}}},
      {"text after closing quote appended", "\"ab\"cd,e\n", ',', {{"abcd", "e"}}},
      {"quote after closing quote text", "\"a\"b\"c,d", ',', {{"ab\"c", "d"}}},
      {"quote inside unquoted field", "a\"b,c\"\n", ',', {{"a\"b", "c\""}}},
      {"leading space then quote is unquoted", " \"a,b\"", ',', {{" \"a", "b\""}}},
      {"unclosed quote takes the rest", "a,\"b\nc,d\n", ',', {{"a", "b\nc,d\n"}}},
      {"unclosed after doubled quote", "\"x\"\"y", ',', {{"x\"y"}}},
      {"quoted field at end of text", "a,\"b\"", ',', {{"a", "b"}}},
      {"doubled quote then tail", "\"a\"\"b\"c", ',', {{"a\"bc"}}},
      {"utf8 text unchanged", "caf\xC3\xA9;\"\xE2\x82\xAC;\"\n", ';', {{"caf\xC3\xA9", "\xE2\x82\xAC;"}}},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(read_all_records(c.text, c.delimiter), c.expected) << c.name;
    EXPECT_EQ(count_records(c.text, c.delimiter), c.expected.size()) << c.name;
  }
}

TEST(DelimitedReader, PositionIsAtTheNextRecordAfterEachRecord) {
  std::string text = "a,\"b\r\nc\"\r\n\r\nd\ne";
  DelimitedReader reader(text, ',');
  std::vector<std::string_view> fields;
  ASSERT_TRUE(reader.next_record(fields));
  // The record ends with the CR LF at offsets 8 and 9, so offset 10 is the start of the blank
  // line, not of "d". The rest still counts as two records because blank lines give none.
  EXPECT_EQ(reader.position(), 10u);
  EXPECT_EQ(count_records(std::string_view(text).substr(reader.position()), ','), 2u);
}

TEST(DelimitedReader, ViewsIntoScratchSurviveManyRebuiltFields) {
  std::string text;
  TextRow expected;
  for (int field_idx = 0; field_idx < 200; ++field_idx) {
    std::string value = std::string(static_cast<size_t>(field_idx), 'x') + "\"";
    // Field 2 is written as "xx""" and reads as xx", so every field has to be rebuilt. All 200
    // belong to one record, about 20,000 bytes, and the early ones must stay valid while later
    // ones are added.
    text += '"' + std::string(static_cast<size_t>(field_idx), 'x') + "\"\"\",";
    expected.push_back(value);
  }
  // Drops the last comma, which would otherwise add an empty 201st field.
  text.pop_back();
  Rows rows = read_all_records(text, ',');
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], expected);
}

// The fast counter and the reader must agree on every text, also on texts long enough for
// the vector path and with every special byte at every alignment.
TEST(CountRecords, AgreesWithTheReaderOnRandomTexts) {
  const char alphabet[] = {'a', 'b', ',', ';', '"', '\r', '\n', ' ', '\t'};
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    // The first 2000 rounds give 0 to 23 bytes, the last 1000 up to 399.
    size_t length = rng() % (round < 2000 ? 24 : 400);
    std::string text;
    for (size_t idx = 0; idx < length; ++idx) text += alphabet[rng() % sizeof alphabet];
    for (char delimiter : {',', ';', '\t'}) {
      size_t expected = read_all_records(text, delimiter).size();
      ASSERT_EQ(count_records(text, delimiter), expected)
          << "text: [" << text << "] delimiter " << static_cast<int>(delimiter);
      // Called by name so that this path is also tested on machines that have AVX2.
      ASSERT_EQ(count_records_without_avx2(text, delimiter), expected)
          << "text: [" << text << "] delimiter " << static_cast<int>(delimiter);
    }
  }
}

// Mostly well-formed records (quoted fields holding delimiters, line breaks and doubled
// quotes, blank lines, CR LF) with an occasional quirk, so whole 64-byte blocks take the
// fast path and the blocks around a quirk take the state machine.
std::string random_records(std::mt19937& rng, size_t records, char delimiter) {
  static const char* const kFields[] = {"abc",
                                        "",
                                        "12.5",
                                        "Zo\xC3\xAB",
                                        "some longer text with spaces",
                                        "\"quoted, with delimiter\"",
                                        "\"two\nlines\"",
                                        "\"say \"\"hi\"\"\"",
                                        "\"\"",
                                        "\"crlf\r\ninside\""};
  static const char* const kQuirks[] = {"a\"b", "\"x\"tail", "\"open", " \"spaced\"", "\"a\"\"\"b"};
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
  std::string text;
  // The reader may find a different number of records than asked for: a lone empty field makes a
  // blank line, and the quirk "open takes in the text after it up to the next quote. Callers must
  // count with the reader.
  for (size_t record_idx = 0; record_idx < records; ++record_idx) {
    size_t fields = 1 + rng() % 8;
    for (size_t field_idx = 0; field_idx < fields; ++field_idx) {
      if (field_idx > 0) text += delimiter;
      bool quirk = rng() % 200 == 0;
      text += quirk ? kQuirks[rng() % std::size(kQuirks)] : kFields[rng() % std::size(kFields)];
    }
    text += kEnds[rng() % std::size(kEnds)];
  }
  return text;
}

TEST(CountRecords, AgreesWithTheReaderOnLongRecordTexts) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; ++round) {
    char delimiter = ",;\t"[round % 3];
    std::string text = random_records(rng, 1 + rng() % 60, delimiter);
    for (int cut = 0; cut < 4; ++cut) {
      // Cut 0 is the whole text; the others start at a random byte, possibly inside quotes or
      // between CR and LF. The modulo is never by zero, as each record adds a line end.
      std::string_view part = std::string_view(text).substr(cut == 0 ? 0 : rng() % text.size());
      size_t expected = read_all_records(part, delimiter).size();
      ASSERT_EQ(count_records(part, delimiter), expected) << "round " << round << " cut " << cut;
      ASSERT_EQ(count_records_without_avx2(part, delimiter), expected) << "round " << round << " cut " << cut;
    }
  }
}

}  // namespace
}  // namespace vexmar::parse
