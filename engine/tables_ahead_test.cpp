#include "engine/tables_ahead.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/committer.h"
#include "engine/testing/job_files.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/byte_map.h"

namespace kv {
namespace {

using testing::FieldShape;
using testing::RecordShape;

// With room for a single work's descriptors, every work waits for the one
// before it to be committed and closed (or, its turn come first, is done in
// hand); the rows are shown in row order,
// and the tables all end packed with their memos.
TEST(TablesAheadTest, WorksWaitForTheirDescriptorsAndAllCommitInRowOrder) {
  kv::testing::TempDir dir;
  constexpr int kTables = 8;
  std::vector<std::string> paths;
  for (int t = 0; t < kTables; ++t) {
    paths.push_back(dir / ("T" + std::to_string(t) + ".DBF"));
    testing::MakeTable(paths.back(), {{"NAZIV", 'C', 10}, {"OPIS", 'M', 10}},
                       {RecordShape{{"prvi", "memo prvog"}},
                        RecordShape{{"drugi", "memo drugog"}, true},
                        RecordShape{{"treci", "memo treceg"}}});
  }
  const xb::dbf::ByteMap map;  // every byte stays itself
  TablePlan plan;
  plan.pack = true;
  std::vector<int> shown;
  int in_hand = 0;
  {
    base::DescriptorBudget budget(DescriptorsFor(FilesOf(paths[0], std::nullopt)));
    TablesAhead ahead(plan, cp::CodePage::k852, map, 3, budget);
    Committer committer(PipelineStages{}, budget, [&](int row) { ahead.Release(row); });
    for (int row = 1; row <= kTables; ++row) ahead.Offer(row, paths[size_t(row - 1)], false);
    for (int row = 1; row <= kTables; ++row) {
      const std::string& path = paths[size_t(row - 1)];
      TablesAhead::Taken taken;
      if (!ahead.stopped()) taken = ahead.Take(row, path);
      ASSERT_FALSE(taken.mismatch) << row;
      if (!taken.work) {
        // No room for it ahead: done here, as the job does it, once the rows
        // before it are closed, and before the works ahead.
        ++in_hand;
        committer.Drain();
        taken.descriptors = DescriptorsFor(FilesOf(path, std::nullopt));
        if (!budget.TryTake(taken.descriptors)) {
          ahead.Stop();
          ASSERT_TRUE(budget.Take(taken.descriptors));
        }
        taken.work = DoTableWork(path, plan, cp::CodePage::k852, map);
      }
      ASSERT_FALSE(taken.work->failure) << row;
      committer.Hand(row, path, std::move(taken.work), true, taken.descriptors,
                     [&shown, row] { shown.push_back(row); });
      committer.Publish();
    }
    committer.Drain();
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_LT(in_hand, kTables);  // the first one at least was worked on ahead
  for (const std::string& path : paths) {
    const std::vector<testing::RecordBytes> records = testing::ReadRecords(path);
    ASSERT_EQ(records.size(), 2u) << path;
    EXPECT_EQ(records[0].fields[1], "memo prvog") << path;
    EXPECT_EQ(records[1].fields[1], "memo treceg") << path;
  }
  EXPECT_EQ(kv::testing::OurFiles(dir.path()), std::vector<std::string>());
}

}  // namespace
}  // namespace kv
