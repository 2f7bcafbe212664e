/*
 * Checks parse_json on both sides of its depth limit and on malformed text. The helpers build
 * texts whose depth is set exactly, so the cases sit at the limit or one level past it. An
 * accepted text must give the same value as nlohmann's own parser; a refused one must give its
 * fault, its message and a null value.
 */
#include "base/json_read.h"

#include <gtest/gtest.h>

#include "support/deep_json.h"

namespace vexmar {
namespace {

using test_support::nested_arrays;

// Two levels give {"a":{"a":1}}; the scalar inside adds no level.
std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t level = 0; level < levels; ++level) text += "{\"a\":";
  text += "1";
  text += std::string(levels, '}');
  return text;
}

// [[[1]],[[1]],…]: depth is what is open at once, not how many brackets there are.
std::string shallow_siblings(std::size_t count) {
  // For 10,000 siblings this writes 20,001 opening brackets, yet at most three are open at once.
  std::string text = "[";
  for (std::size_t idx = 0; idx < count; ++idx) text += idx ? ",[[1]]" : "[[1]]";
  return text + "]";
}

TEST(ParseJson, ReadsDocumentsUpToTheDepthLimit) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The string cases would fail if brackets inside strings counted, or if a backslash were
  // misread: in "\\" the second backslash is itself escaped, so the next quote closes the string.
  // The arrays after it, one short of the limit, reach it exactly with the outer bracket.
  const Case cases[] = {
      {"arrays at the limit", nested_arrays(json_depth_limit)},
      {"objects at the limit", nested_objects(json_depth_limit)},
      {"many shallow siblings", shallow_siblings(10000)},
      {"brackets inside a string", "[\"" + std::string(1000, '[') + "\"]"},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]"},
      {"an escaped backslash ends before the quote",
       "[\"\\\\\"," + nested_arrays(json_depth_limit - 1) + "]"},
      {"a scalar", "\"text\""},
  };
  for (const Case& c : cases) {
    ParsedJson parsed = parse_json(c.text);
    EXPECT_TRUE(parsed.ok()) << c.name << ": " << parsed.message;
    EXPECT_EQ(parsed.value, nlohmann::json::parse(c.text)) << c.name;
  }
}

TEST(ParseJson, RefusesDocumentsBeyondTheDepthLimit) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The brackets in "]]]" must not lower the depth, or the arrays after them would pass. The
  // unterminated text is also a syntax error, but the depth fault wins.
  const Case cases[] = {
      {"arrays one level too deep", nested_arrays(json_depth_limit + 1)},
      {"objects one level too deep", nested_objects(json_depth_limit + 1)},
      {"60,000 levels (120 KB)", nested_arrays(60000)},
      {"deep after a string with brackets", "[\"]]]\"," + nested_arrays(json_depth_limit) + "]"},
      {"deep and unterminated", std::string(100000, '[')},
  };
  for (const Case& c : cases) {
    ParsedJson parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_EQ(parsed.fault, JsonFault::too_deep) << c.name;
    // The 128 is spelled out here, so changing json_depth_limit means changing this text too.
    EXPECT_EQ(parsed.message, "nested deeper than 128 levels") << c.name;
    EXPECT_TRUE(parsed.value.is_null()) << c.name;
  }
}

TEST(ParseJson, SyntaxErrorsCarryTheParsersMessage) {
  for (const char* text : {"", "not json", "{\"a\": tru", "[1,]", "{\"a\":1} x", "// comment\n{}"}) {
    ParsedJson parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.fault, JsonFault::syntax) << text;
    EXPECT_TRUE(parsed.message.starts_with("[json.exception.parse_error.101] parse error at line "))
        << parsed.message;
    EXPECT_TRUE(parsed.value.is_null()) << text;
  }
}

}  // namespace
}  // namespace vexmar
