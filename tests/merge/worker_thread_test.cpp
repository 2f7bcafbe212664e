// The merge and the preview run on a worker thread of their own, which answers for every way
// its body can end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/os.h"
#include "export_fixtures.h"
#include "merge/combine/preview.h"

namespace vexmar::merge {
namespace {

// A system whose every open throws, as a fault in code the worker calls would.
class ThrowingOs : public Os {
 public:
  int open(const std::string&, int, mode_t) override { throw std::runtime_error("fault below the worker"); }
};

TEST(SpawnMergeThread, AnswersPathErrorsAndPanics) {
  TempDir dir;
  auto input = config_for(dir.write("in.csv", "a\n1\n"));
  auto to_csv = [&](const std::string& name) { return settings_for(dir.path(name), "csv"); };
  EXPECT_EQ(*spawn_merge_thread({input}, to_csv("o.csv").merge, to_csv("o.csv").output), dir.path("o.csv"));
  MergeSettings join{.direction = MergeDirection::SideBySide, .join_columns = {"id"}};
  EXPECT_EQ(spawn_merge_thread({input}, join, to_csv("j.csv").output).error(),
            "Join column 'id' not found in file 1.");
  ThrowingOs throwing;
  ScopedOs faulty(throwing);
  EXPECT_EQ(spawn_merge_thread({input}, {}, to_csv("p.csv").output).error(), "Merge thread panicked");
  EXPECT_EQ(run_preview({input}, {}).error(), "Preview thread panicked");
}

TEST(Preview, FirstHundredRowsInColumnOrder) {
  TempDir dir;
  std::string input = "b,a\n";
  for (int i = 0; i < 250; ++i) input += std::to_string(i) + ",\n";
  auto rows = run_preview({config_for(dir.write("in.csv", input))}, {});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 100u);
  EXPECT_EQ((*rows)[99], (PreviewRow{{"b", "99"}, {"a", ""}}));
  EXPECT_TRUE(run_preview({}, {.keep_unmatched = true})->empty());
  EXPECT_EQ(run_preview({config_for(dir.path("gone.csv"))}, {}).error(),
            "Could not read file: No such file or directory (os error 2)");
  // Rows without columns give empty rows.
  auto empty_maps = run_preview({config_for(dir.write("x.csv", "A,B\n1,2\n"), 0, false, {"A"}),
                                 config_for(dir.write("y.csv", "A,B\n3,4\n"), 0, false, {"B"})},
                                {.keep_unmatched = true});
  EXPECT_EQ(*empty_maps, (std::vector<PreviewRow>{{}, {}}));
}

}  // namespace
}  // namespace vexmar::merge
