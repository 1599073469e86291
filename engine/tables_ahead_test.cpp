#include "engine/tables_ahead.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/job_files.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/byte_map.h"

namespace kv {
namespace {

using testing::FieldShape;
using testing::RecordShape;

// The job hands each table's work over as soon as it is shown, whatever the
// disk's pace; with room for a single work in flight, every handover waits
// for the one before it to be committed and closed, and the tables all end
// packed with their memos.
TEST(TablesAheadTest, WorksInFlightWaitForRoomAndAllCommit) {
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
  {
    TablesAhead ahead(plan, cp::CodePage::k852, map, 3, /*in_flight=*/1);
    for (int row = 1; row <= kTables; ++row) ahead.Offer(row, paths[size_t(row - 1)], false);
    for (int row = 1; row <= kTables; ++row) {
      TablesAhead::Taken taken = ahead.Take(row, paths[size_t(row - 1)]);
      ASSERT_FALSE(taken.mismatch) << row;
      ASSERT_TRUE(taken.work.has_value()) << row;
      ASSERT_FALSE(taken.work->failure) << row;
      ahead.Commit(row, std::move(*taken.work), true);
    }
    ahead.Drain();
  }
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
