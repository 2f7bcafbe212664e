/*
 * Compares JSON output as exact text at three levels: one escaped string, a chained writer that
 * places the separators, and a file metadata record with a fixed member order. Because nothing is
 * parsed back, a change in spacing, key order or escape form fails here even if the JSON stays
 * equivalent.
 */
#include "commands/json_writer.h"

#include <gtest/gtest.h>

#include "commands/file_meta_json.h"

namespace vexmar::commands {
namespace {

TEST(JsonString, EscapesOnlyQuotesBackslashesAndControls) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash and /slash", R"("back\\slash and /slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"<script>&'", R"("<script>&'")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.expected) << c.text;
}

TEST(JsonWriter, PlacesCommasAndColonsCompactly) {
  JsonWriter writer;
  // The large number is 2^64 - 1, which must keep all its digits. The empty containers inside "b"
  // check that a closed container counts as a value, so the next one gets a comma.
  writer.begin_object()
      .key("a")
      .uint(0)
      .key("b")
      .begin_array()
      .uint(18446744073709551615ULL)
      .string("")
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .end_array()
      .key("c\"")
      .string_array({"x", ""})
      .key("d")
      .uint(1)
      .end_object();
  EXPECT_EQ(writer.text(), R"({"a":0,"b":[18446744073709551615,"",{},[]],"c\"":["x",""],"d":1})");
}

TEST(SerializeFileMeta, WritesTheMembersInTheirOrder) {
  parse::FileMeta meta;
  meta.path = "/data/q\"uote.csv";
  meta.filename = "q\"uote.csv";
  meta.format = "csv";
  meta.sheets = {"Sheet1"};
  meta.row_count = 7;
  meta.columns = {"a\tb", "\xC3\xA9t\xC3\xA9"};
  // Rows may differ in length, and an empty row stays in place as [].
  meta.preview_rows = {{"1", "2"}, {}, {"\\"}};
  EXPECT_EQ(serialize_file_meta(meta),
            "{\"path\":\"/data/q\\\"uote.csv\",\"filename\":\"q\\\"uote.csv\",\"format\":\"csv\","
            "\"sheets\":[\"Sheet1\"],\"rowCount\":7,\"columns\":[\"a\\tb\",\"\xC3\xA9t\xC3\xA9\"],"
            "\"previewRows\":[[\"1\",\"2\"],[],[\"\\\\\"]]}");

  EXPECT_EQ(
      serialize_file_meta(parse::FileMeta{}),
      R"({"path":"","filename":"","format":"","sheets":[],"rowCount":0,"columns":[],"previewRows":[]})");
}

}  // namespace
}  // namespace vexmar::commands
