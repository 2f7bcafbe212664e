#include "parse/text/delimited_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::parse {
namespace {

// What a sink is handed: the field's text, and whether it lives in the scanner's scratch.
struct SeenField {
  std::string text;
  bool rebuilt;
  bool in_text;  // the view points into the scanned text
  bool operator==(const SeenField&) const = default;
};

struct RecordingSink {
  std::string_view text;
  std::vector<SeenField> fields;
  void on_field(std::string_view field, bool rebuilt) {
    bool in_text = field.data() >= text.data() && field.data() + field.size() <= text.data() + text.size();
    fields.push_back({std::string(field), rebuilt, in_text});
  }
};

std::vector<SeenField> first_record(std::string_view text, char delimiter) {
  DelimitedScanner scanner(text, delimiter);
  RecordingSink sink{text, {}};
  EXPECT_TRUE(scanner.next_record(sink)) << text;
  return sink.fields;
}

// Readers keep plain fields as views into the text and copy only rebuilt ones, so the
// scanner must say which is which, and plain fields must really lie in the text.
TEST(DelimitedScanner, HandsPlainFieldsAsViewsAndRebuiltOnesFromScratch) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<SeenField> expected;
  };
  const Case cases[] = {
      {"unquoted", "a,b\n", {{"a", false, true}, {"b", false, true}}},
      {"quoted plain", "\"a,b\",c", {{"a,b", false, true}, {"c", false, true}}},
      {"doubled quote", "\"a\"\"b\",c", {{"a\"b", true, false}, {"c", false, true}}},
      {"text after closing quote", "\"a\"b,c", {{"ab", true, false}, {"c", false, true}}},
      {"never closed", "\"a,b\nc", {{"a,b\nc", false, true}}},
      {"never closed after doubled quote", "\"a\"\"b", {{"a\"b", true, false}}},
      {"delimiter at the end", "a,", {{"a", false, true}, {"", false, true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_record(c.text, ','), c.expected) << c.name;
}

// Parallel loading scans ranges of one text: a range stops at its end, says when it ended
// inside quotes, and a record's CR LF is consumed whole.
TEST(DelimitedScanner, ScansARangeAndReportsEndingInsideQuotes) {
  std::string text = "a,\"x\r\ny\"\r\nb,c\r\n\"open";
  DelimitedScanner head(text, 0, 10, ',');
  RecordingSink sink{text, {}};
  ASSERT_TRUE(head.next_record(sink));
  EXPECT_EQ(head.position(), 10u);
  EXPECT_FALSE(head.next_record(sink));
  EXPECT_FALSE(head.ended_in_quotes());

  DelimitedScanner tail(text, 10, text.size(), ',');
  size_t records = 0;
  while (tail.next_record(sink)) ++records;
  EXPECT_EQ(records, 2u);
  EXPECT_TRUE(tail.ended_in_quotes());
  EXPECT_EQ(sink.fields.back().text, "open");
}

TEST(DelimitedScanner, GuessesRecordStartsByQuoteParity) {
  std::string text = "a,\"b\nc\"\nd\n\"e\nf";
  EXPECT_EQ(count_quotes(text, 0, text.size()), 3u);
  EXPECT_EQ(count_quotes(text, 3, 7), 1u);
  EXPECT_EQ(line_start_outside_quotes(text, 0, false), 8u);
  EXPECT_EQ(line_start_outside_quotes(text, 5, true), 8u);
  EXPECT_EQ(line_start_outside_quotes(text, 5, false), 13u);
  EXPECT_EQ(line_start_outside_quotes(text, 10, false), std::string_view::npos);
  std::string long_text(100, '"');
  EXPECT_EQ(count_quotes(long_text, 1, 98), 97u);
}

}  // namespace
}  // namespace vexmar::parse
