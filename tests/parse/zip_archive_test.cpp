#include "parse/containers/zip_archive.h"

#include <gtest/gtest.h>

#include "workbook_fixtures.h"

namespace vexmar::parse {
namespace {

using testing::workbook_fixture;

TEST(ZipArchive, ListsFindsAndReadsEntriesWholeOrInChunks) {
  auto archive = ZipArchive::open(workbook_fixture("handmade_cells.xlsx"));
  ASSERT_TRUE(archive) << archive.error();
  auto exact = archive->find("xl/workbook.xml");
  auto other_case = archive->find("XL/Workbook.XML");
  ASSERT_TRUE(exact);
  EXPECT_EQ(other_case, exact) << "package part names ignore letter case";
  EXPECT_FALSE(archive->find("xl/missing.xml"));

  auto whole = archive->read(*exact);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->substr(0, 5), "<?xml");
  std::string streamed;
  ASSERT_TRUE(archive->stream(*exact, [&streamed](std::string_view chunk) {
    streamed.append(chunk);
    return ok_status();
  }));
  EXPECT_EQ(streamed, *whole);
}

TEST(ZipArchive, BoundsWhatAnEntryInflatesToWhateverItsHeadersClaim) {
  auto archive = ZipArchive::open(workbook_fixture("size_liar.zip"));
  ASSERT_TRUE(archive) << archive.error();
  auto bounded = archive->read(0, 1000);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "Zip error: entry 'part.xml' inflates to more than 1000 bytes");
  auto unbounded = archive->read(0);
  ASSERT_TRUE(unbounded) << unbounded.error();
  EXPECT_EQ(unbounded->size(), 5007u);
}

TEST(ZipArchive, ASinkFailureStopsTheStream) {
  auto archive = ZipArchive::open(workbook_fixture("handmade_cells.xlsx"));
  ASSERT_TRUE(archive);
  Status streamed = archive->stream(0, [](std::string_view) { return Status(fail("enough")); });
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error(), "enough");
}

TEST(ZipArchive, OpenFailures) {
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {workbook_fixture("missing.zip"), "I/O error: No such file or directory (os error 2)"},
      {workbook_fixture(""), "I/O error: Is a directory (os error 21)"},
      {workbook_fixture("tiny.xlsx"), "Zip error: invalid Zip archive: Invalid zip header"},
      {workbook_fixture("text_as.xlsx"),
       "Zip error: invalid Zip archive: Could not find central directory end"},
      {workbook_fixture("encrypted.xlsx"),
       "Zip error: invalid Zip archive: Could not find central directory end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto archive = ZipArchive::open(c.path);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), c.error);
  }
}

}  // namespace
}  // namespace vexmar::parse
