/*
 * Checks how a path yields its file name, its extension as written and its extension in lower
 * case, all taken from the final component.
 */
#include "parse/probe/file_path.h"

#include <gtest/gtest.h>

namespace vexmar::parse {
namespace {

struct PathCase {
  const char* path;
  const char* name;
  const char* extension;
  const char* lowered;
};

TEST(FilePath, NameAndExtensionOfTheFinalComponent) {
  // Bytes that are not valid UTF-8 blank only the part they are in: bad\xFF.csv has no name but
  // still the extension csv. A leading dot alone starts no extension, and lowering goes beyond
  // ASCII, as \xC3\x89 becomes \xC3\xA9.
  const PathCase cases[] = {
      {"/data/Report.CSV", "Report.CSV", "CSV", "csv"},
      {"/data/archive.tar.csv", "archive.tar.csv", "csv", "csv"},
      {"Book.XLSX", "Book.XLSX", "XLSX", "xlsx"},
      {"/data/README", "README", "", ""},
      {"/data/.csv", ".csv", "", ""},
      {"/data/file.", "file.", "", ""},
      {"/data/dir.d/plain", "plain", "", ""},
      {"/data/out.csv/", "out.csv", "csv", "csv"},
      {"/data/out.csv/.", "out.csv", "csv", "csv"},
      {"/data/..", "", "", ""},
      {"/", "", "", ""},
      {"", "", "", ""},
      {"/data/r\xC3\xA9sum\xC3\xA9.\xC3\x89TAT", "r\xC3\xA9sum\xC3\xA9.\xC3\x89TAT", "\xC3\x89TAT",
       "\xC3\xA9tat"},
      {"/data/bad\xFF.csv", "", "csv", "csv"},
      {"/data/name.\xFF", "", "", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(extension_as_written(c.path), c.extension) << c.path;
    EXPECT_EQ(lowercase_extension(c.path), c.lowered) << c.path;
  }
}

}  // namespace
}  // namespace vexmar::parse
