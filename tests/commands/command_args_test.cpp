/*
 * Checks how command arguments are decoded and the exact wording of each refusal. The wording is
 * built in layers, tested from the inside out: describe_unexpected names the JSON value found, the
 * decoders for text, booleans and lists add what they expected, and take_argument looks up the key
 * and puts the key and command name in front. Messages are compared whole, so a change of wording
 * in an inner layer also breaks the cases of the outer ones.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>

namespace vexmar::commands {
namespace {

using nlohmann::json;

TEST(DescribeUnexpected, NamesEachKindOfValue) {
  struct Case {
    const char* json_text;
    const char* expected;
  };
  // The largest unsigned 64-bit number is still an integer; one more is parsed as a double and
  // printed with its shortest digits, filled up with zeros. Floating point values keep a decimal
  // part and never use an exponent, so 1e2 reads 100.0 and 1e-7 is written out.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"0", "integer `0`"},
      {"-1", "integer `-1`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"1.5", "floating point `1.5`"},
      {"0.0", "floating point `0.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"1e2", "floating point `100.0`"},
      {"1e-7", "floating point `0.0000001`"},
      {"\"x\"", "string \"x\""},
      {R"("a\"b\\c\td\n")", R"(string "a\"b\\c\td\n")"},
      {R"("\u0001\u007f")", R"(string "\u{1}\u{7f}")"},
      {"\"caf\xC3\xA9\"", "string \"caf\xC3\xA9\""},
      {"[]", "sequence"},
      {"[1,2]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe_unexpected(json::parse(c.json_text)), c.expected) << c.json_text;
}

TEST(SimpleKinds, DecodeOrGiveTheTypeReason) {
  EXPECT_EQ(*text_argument(json(" x ")), " x ");
  EXPECT_EQ(text_argument(json(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_TRUE(*boolean_argument(json(true)));
  // Nothing is converted: 0 is not taken for false, nor the text "true" for true.
  EXPECT_EQ(boolean_argument(json(0)).error(), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(boolean_argument(json("true")).error(), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(*text_list_argument(json::parse(R"(["a",""])")), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(text_list_argument(json::array())->empty());
  EXPECT_EQ(text_list_argument(json::object()).error(), "invalid type: map, expected a sequence");
  // A bad element gives the reason for the element itself, without its position in the list.
  EXPECT_EQ(text_list_argument(json::parse(R"(["a",null])")).error(),
            "invalid type: null, expected a string");
}

TEST(TakeArgument, WrapsEveryReasonWithKeyAndCommand) {
  auto take = [](const Payload& payload) {
    return take_argument<std::string>(payload, "parse_file", "path", text_argument);
  };
  EXPECT_EQ(*take(json::parse(R"({"path":"/a.csv","format":1})")), "/a.csv");
  struct Case {
    Payload payload;
    const char* expected;
  };
  // JSON that is not an object answers as if the key were missing, even the string "path". A key
  // that is present with null does reach the decoder, so it gets a type reason instead.
  const Case cases[] = {
      {BytesPayload{"abc"},
       "invalid args `path` for command `parse_file`: command parse_file expected a value for key path but "
       "the IPC "
       "call used a bytes payload"},
      {json::parse(R"({"Path":"/a.csv"})"),
       "invalid args `path` for command `parse_file`: command parse_file missing required key path"},
      {json(5), "invalid args `path` for command `parse_file`: command parse_file missing required key path"},
      {json("path"),
       "invalid args `path` for command `parse_file`: command parse_file missing required key path"},
      {json::parse(R"({"path":null})"),
       "invalid args `path` for command `parse_file`: invalid type: null, expected a string"},
      {json::parse(R"({"path":5})"),
       "invalid args `path` for command `parse_file`: invalid type: integer `5`, expected a string"},
      {json::parse(R"({"path":["a"]})"),
       "invalid args `path` for command `parse_file`: invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(take(c.payload).error(), c.expected);
}

}  // namespace
}  // namespace vexmar::commands
