/*
 * Checks how JSON arguments are decoded into records, how each refusal is worded, and how preview
 * rows are written back as JSON. Two constant documents serve as valid starting points, and the
 * cases change copies of them one key at a time. The last tests run the preview and export
 * commands on a small CSV file in a temporary directory, so decoding, merging and the answer text
 * are exercised together.
 */
#include "commands/records.h"

#include <gtest/gtest.h>

#include "commands/merge_commands.h"
#include "support/temp_dir.h"

namespace vexmar::commands {
namespace {

using nlohmann::json;

const json kFileConfig = json::parse(
    R"({"path":"a.csv","sheetIndex":0,"headerRow":2,"columnMap":{"x":"y"},"skipEmptyRows":true,"excludedColumns":["c"]})");

// Takes the document by value, so the shared constants stay unchanged and calls can be nested to
// alter several keys. An existing key is replaced and a new one is added.
json with(json base, const std::string& key, json value) {
  base[key] = std::move(value);
  return base;
}
// Erasing a key that is absent does nothing, so a misspelled key here would leave a valid
// document.
json without(json base, const std::string& key) {
  base.erase(key);
  return base;
}

TEST(FileConfigJson, DecodesBothForms) {
  // A record may come as an object or as an array with the values in field order. The third form
  // shows that an unknown key is ignored.
  for (const json& form : {kFileConfig, json::parse(R"(["a.csv",0,2,{"x":"y"},true,["c"]])"),
                           with(kFileConfig, "sheet", "ignored")}) {
    auto config = file_config_from_value(form);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->path, "a.csv");
    EXPECT_EQ(config->header_row, 2u);
    EXPECT_TRUE(config->skip_empty_rows);
    EXPECT_EQ(config->excluded_columns, std::vector<std::string>{"c"});
  }
}

// These cases also fix which problem is reported when there are two. With path missing and
// sheetIndex set to "x", the wrong type is reported before the missing field. With headerRow and
// skipEmptyRows both wrong, headerRow is named.
TEST(FileConfigJson, Reasons) {
  // Indexes must be non-negative integers, so even 0.0 is refused. The number 18446744073709551616
  // is 2^64, one more than 64 bits can hold; it is parsed as a floating point value and reported
  // as such, with rounded digits. "SheetIndex" counts as an unknown key because of its capital,
  // which leaves sheetIndex missing. Arrays that are too short and too long get different
  // messages.
  const std::vector<std::pair<json, std::string>> cases = {
      {with(kFileConfig, "sheetIndex", 0.0), "invalid type: floating point `0.0`, expected usize"},
      {with(kFileConfig, "headerRow", -1), "invalid value: integer `-1`, expected usize"},
      {with(kFileConfig, "headerRow", "0"), "invalid type: string \"0\", expected usize"},
      {with(kFileConfig, "headerRow", json::parse("18446744073709551616")),
       "invalid type: floating point `18446744073709552000.0`, expected usize"},
      {with(without(kFileConfig, "sheetIndex"), "SheetIndex", 0), "missing field `sheetIndex`"},
      {with(with(kFileConfig, "skipEmptyRows", 1), "headerRow", true),
       "invalid type: boolean `true`, expected usize"},
      {with(without(kFileConfig, "path"), "sheetIndex", "x"), "invalid type: string \"x\", expected usize"},
      {with(kFileConfig, "columnMap", json::parse(R"({"a":1})")),
       "invalid type: integer `1`, expected a string"},
      {with(kFileConfig, "columnMap", json::array()), "invalid type: sequence, expected a map"},
      {json::parse(R"(["a.csv",0,2,{},true])"),
       "invalid length 5, expected struct FileConfig with 6 elements"},
      {json::parse(R"(["a.csv",0,2,{},true,[],1])"), "invalid length 7, expected fewer elements in array"},
      {json("a.csv"), "invalid type: string \"a.csv\", expected struct FileConfig"},
  };
  for (const auto& [value, reason] : cases) {
    auto config = file_config_from_value(value);
    ASSERT_FALSE(config.ok()) << value.dump();
    EXPECT_EQ(config.error(), reason) << value.dump();
  }
  EXPECT_EQ(file_configs_from_array(json::object()).error(), "invalid type: map, expected a sequence");
  // An empty list is valid and decodes to no files.
  EXPECT_TRUE(file_configs_from_array(json::array())->empty());
}

// Leaves out strictColumnOrder, the one field the tests below treat as optional.
const json kSettings =
    json::parse(R"({"outputPath":"o.csv","format":"csv","includeHeader":true,"deduplicate":false,
  "mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,
  "skipDuplicateColumns":false,"joinColumns":[],"columnOrder":["a"]})");

TEST(ExportSettingsJson, FormsAndReasons) {
  auto object = export_settings_from_value(kSettings);
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_FALSE(object->strict_column_order);
  EXPECT_TRUE(export_settings_from_value(with(kSettings, "strictColumnOrder", true))->strict_column_order);
  json array = json::parse(R"(["o.csv","csv",true,false,"vertical",true,[],false,false,[],["a"]])");
  // Eleven elements are accepted and strict order defaults to false; the twelfth element sets it.
  EXPECT_FALSE(export_settings_from_value(array)->strict_column_order);
  array.push_back(true);
  EXPECT_TRUE(export_settings_from_value(array)->strict_column_order);
  // An explicit null is not the same as leaving the key out and is refused. When both outputPath
  // and format are missing, outputPath is the one named. A short array is told that 12 elements
  // are expected, although 11 are enough.
  const std::vector<std::pair<json, std::string>> cases = {
      {with(kSettings, "strictColumnOrder", nullptr), "invalid type: null, expected a boolean"},
      {without(without(kSettings, "format"), "outputPath"), "missing field `outputPath`"},
      {json::parse(R"(["o","csv",true,false,"v",true,[],false,false,[]])"),
       "invalid length 10, expected struct ExportSettings with 12 elements"},
      {json::parse(R"(["o","csv",true,false,"v",true,[],false,false,[],[],true,1])"),
       "invalid length 13, expected fewer elements in array"},
      {json(5), "invalid type: integer `5`, expected struct ExportSettings"},
  };
  for (const auto& [value, reason] : cases) EXPECT_EQ(export_settings_from_value(value).error(), reason);
}

TEST(PreviewJson, KeysInColumnOrderEscaped) {
  // "b" comes before "a" on purpose: the default nlohmann object sorts its keys, so building the
  // rows through it would lose the column order.
  std::vector<merge::PreviewRow> rows = {{{"b", "1"}, {"a\"q", "x\ty"}}, {}};
  EXPECT_EQ(preview_rows_json(rows), R"([{"b":"1","a\"q":"x\ty"},{}])");
}

class MergeCommands : public ::testing::Test {
 protected:
  // The first data row ends in an empty cell, which must appear as "" in the preview and not be
  // dropped.
  void SetUp() override { dir_.write("in.csv", "b,a\n1,\n2,y\n"); }
  // Keeps the other settings of the base config. Its mapped column "x" and excluded column "c" do
  // not occur in this file, so they leave the result alone.
  json file() const { return with(kFileConfig, "path", dir_.path("in.csv")); }
  test_support::TempDir dir_;
};

TEST_F(MergeCommands, GetPreviewTakesArgumentsInOrder) {
  // Header row 0 makes the line "b,a" supply the column names, replacing the 2 of the base config.
  json args = {{"files", json::array({with(file(), "headerRow", 0)})},
               {"mergeDirection", "vertical"},
               {"keepUnmatched", false},
               {"renameDuplicates", false},
               {"joinColumns", json::array()}};
  auto preview = run_get_preview(args);
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ(*preview, R"([{"b":"1","a":""},{"b":"2","a":"y"}])");
  // Both files and keepUnmatched are wrong here, and only files is reported, because it is read
  // first.
  EXPECT_EQ(run_get_preview(with(with(args, "files", json::object()), "keepUnmatched", "true")).error(),
            "invalid args `files` for command `get_preview`: invalid type: map, expected a sequence");
  EXPECT_EQ(
      run_get_preview(without(args, "mergeDirection")).error(),
      "invalid args `mergeDirection` for command `get_preview`: command get_preview missing required key "
      "mergeDirection");
  EXPECT_EQ(
      run_get_preview(with(args, "keepUnmatched", "true")).error(),
      "invalid args `keepUnmatched` for command `get_preview`: invalid type: string \"true\", expected a "
      "boolean");
}

TEST_F(MergeCommands, MergeAndExportAnswersThePath) {
  std::string output = dir_.path("out.csv");
  // The output path is replaced so that the export lands in the test directory and not at the
  // relative path o.csv.
  json args = {{"files", json::array({with(file(), "headerRow", 0)})},
               {"settings", with(kSettings, "outputPath", output)}};
  auto written = run_merge_and_export(args);
  ASSERT_TRUE(written.ok()) << written.error();
  // The answer is the path as a quoted and escaped JSON string, not the bare text.
  EXPECT_EQ(*written, json(output).dump());
  EXPECT_EQ(
      run_merge_and_export(without(args, "settings")).error(),
      "invalid args `settings` for command `merge_and_export`: command merge_and_export missing required key "
      "settings");
}

}  // namespace
}  // namespace vexmar::commands
