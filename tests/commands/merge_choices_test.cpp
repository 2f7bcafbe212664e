/*
 * Covers the step that turns the words and flags of a request into the enums and settings used for
 * merging. Small conversion functions are tested first, then the functions that build whole
 * settings for an export and for a preview. The two kinds of text are treated differently: an
 * unknown direction quietly falls back to vertical, while an unknown output format becomes an
 * error.
 */
#include "commands/merge_choices.h"

#include <gtest/gtest.h>

namespace vexmar::commands {
namespace {

using merge::DuplicateColumns;
using merge::MergeDirection;
using merge::MergeSettings;
using merge::OutputFormat;
using Names = std::vector<std::string>;

TEST(MergeSettings, DirectionAndDuplicateHandlingFromTheRequestsWords) {
  // Only the exact word "horizontal" selects side by side. A capital letter, a trailing space or
  // an empty text gives vertical without an error.
  const std::vector<std::pair<std::string, MergeDirection>> directions = {
      {"horizontal", MergeDirection::SideBySide},
      {"vertical", MergeDirection::Vertical},
      {"Horizontal", MergeDirection::Vertical},
      {"horizontal ", MergeDirection::Vertical},
      {"", MergeDirection::Vertical},
  };
  for (const auto& [text, direction] : directions) EXPECT_EQ(merge_direction_of(text), direction) << text;
  // Renaming wins when both flags are set; skipping applies only without it, and with neither flag
  // duplicate columns are kept.
  EXPECT_EQ(duplicate_columns_of(true, true), DuplicateColumns::Rename);
  EXPECT_EQ(duplicate_columns_of(true, false), DuplicateColumns::Rename);
  EXPECT_EQ(duplicate_columns_of(false, true), DuplicateColumns::Skip);
  EXPECT_EQ(duplicate_columns_of(false, false), DuplicateColumns::Keep);
}

TEST(MergeSettings, TheRequestsSettingsGiveEveryChoice) {
  ExportSettingsRecord exported;
  exported.output_path = "out.csv";
  exported.format = "csv";
  exported.deduplicate = true;
  exported.merge_direction = "horizontal";
  exported.keep_unmatched = true;
  exported.selected_unmatched_columns = {"u"};
  exported.skip_duplicate_columns = true;
  // The empty name in the middle must survive, since the conversion passes the join columns on
  // unfiltered and in order.
  exported.join_columns = {"id", "", "code"};
  exported.column_order = {"b", "a"};
  exported.strict_column_order = true;
  MergeSettings settings = merge_settings_of(exported);
  EXPECT_EQ(settings.direction, MergeDirection::SideBySide);
  EXPECT_TRUE(settings.keep_unmatched);
  EXPECT_EQ(settings.selected_unmatched_columns, Names{"u"});
  EXPECT_EQ(settings.duplicate_columns, DuplicateColumns::Skip);
  EXPECT_EQ(settings.join_columns, (Names{"id", "", "code"}));
  EXPECT_TRUE(settings.deduplicate);
  EXPECT_EQ(settings.column_order, (Names{"b", "a"}));
  EXPECT_TRUE(settings.strict_column_order);
}

TEST(MergeSettings, ThePreviewsReducedSet) {
  // A preview has no input for column order, selected unmatched columns or row deduplication, so
  // these must come out empty or false and not carry over export choices.
  MergeSettings settings = preview_settings("horizontal", true, true, {"id"});
  EXPECT_EQ(settings.direction, MergeDirection::SideBySide);
  EXPECT_TRUE(settings.keep_unmatched);
  EXPECT_TRUE(settings.selected_unmatched_columns.empty());
  EXPECT_EQ(settings.duplicate_columns, DuplicateColumns::Rename);
  EXPECT_EQ(settings.join_columns, Names{"id"});
  EXPECT_FALSE(settings.deduplicate);
  EXPECT_TRUE(settings.column_order.empty());
  EXPECT_FALSE(settings.strict_column_order);
  // Duplicates are never skipped in a preview.
  EXPECT_EQ(preview_settings("horizontal", false, false, {}).duplicate_columns, DuplicateColumns::Keep);
  // The direction follows the same exact-word rule as an export, so the capital H gives vertical
  // here too.
  EXPECT_EQ(preview_settings("Horizontal", false, false, {}).direction, MergeDirection::Vertical);
}

TEST(OutputFormat, TheFourWordsExactlyAndTheRefusalOfAnyOther) {
  const std::vector<std::pair<std::string, OutputFormat>> known = {{"xlsx", OutputFormat::Xlsx},
                                                                   {"csv", OutputFormat::Csv},
                                                                   {"tsv", OutputFormat::Tsv},
                                                                   {"txt", OutputFormat::Txt}};
  for (const auto& [text, format] : known) EXPECT_EQ(*output_format_of(text), format) << text;
  // The refused text is repeated as given: " csv" keeps its leading space, and an empty text
  // leaves the message ending after the colon and space.
  for (std::string text : {"CSV", "xls", " csv", ""})
    EXPECT_EQ(output_format_of(text).error(), "Unknown output format: " + text);
}

TEST(OutputFormat, TheOutputOfTheRequest) {
  // A bad format does not stop the conversion. The path and header flag are still filled in, and
  // the error travels inside the format field, which has to be checked before its value is used.
  ExportSettingsRecord requested{.output_path = "out.x", .format = "Csv", .include_header = true};
  merge::ExportSettings output = export_settings_of(requested);
  EXPECT_EQ(output.output_path, "out.x");
  EXPECT_TRUE(output.include_header);
  EXPECT_EQ(output.format.error(), "Unknown output format: Csv");
}

}  // namespace
}  // namespace vexmar::commands
