/*
 * Tests SVEREINDEKSIRAJ against a fake job window. The checks cover the exact sequence of window
 * calls, the output and error log lines, the CKODSTRANA and current code page the job leaves, and
 * the key order of rebuilt index files against golden walks. The cases cover tables with and
 * without index files, a row that is no table, hidden runs, a table held by another holder, and an
 * empty grid.
 */
#include "engine/reindex_job.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/indexes.h"
#include "engine/keyfuncs.h"
#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"

namespace kv {
namespace {

using kv::testing::JobTest;
using kv::testing::LockHolder;
using kv::testing::ReadFile;
using kv::testing::W;
using kv::testing::WriteFile;

using ReindexJobTest = JobTest;

// Each row writes a "Baza  :" log line, but only B's index files set labels, progress and
// ProcessMessages. B is row 2 of 3, so both its files show 66.
TEST_F(ReindexJobTest, OnlyTablesWithIndexFilesTouchTheLabelsAndProgress) {
  const std::string a = KupciTable("A", {});
  const std::string b = KupciTable("B", {{"B_1.NTX", "KUPCI_NA.NTX"}, {"B_2.NTX", "KUPCI_YU.NTX"}});
  const std::string c = data_ / "C.TXT";
  WriteFile(c, "");
  w_.SetPaths({a, b, c});
  w_.label1 = "prije";
  // Set to 437 beforehand, so the 852 checked after the run comes from the job.
  cp::SetCurrent(cp::CodePage::k437);

  SVEREINDEKSIRAJ(w_, cp::CodePage::k852);

  const IndexFiles found = FINDINDEXES(b);
  ASSERT_EQ(found.names.size(), 2u);
  std::vector<std::string> expected{"SetJobControlsEnabled(false|false)", "ShowProgressView",
                                    "SetTitle(Reindeksiranje (852))"};
  std::vector<std::string> log{W("Baza  :") + LogPath(a) + "\t", W("Baza  :") + LogPath(b) + "\t"};
  for (const auto& n : found.names) {
    const std::string index = data_ / n;
    expected.insert(expected.end(), {"SetLabel1(" + b + ")", "SetLabel2(Indeks:" + index + ")",
                                     "SetProgress(66)", "ProcessMessages"});
    log.push_back(W("Indeks:") + LogPath(index) + "\t");
  }
  log.push_back(W("Baza  :") + LogPath(c) + "\t");
  expected.insert(expected.end(),
                  {"SetJobControlsEnabled(true|false)",
                   "Msgt(10|Gotovo\r\n\r\nPoruka će se zatvoriti za 10 sekundi.||MSGBOX)", "ShowGridView",
                   "SetTitle(Tresk: 16bit -> 32bit )"});
  EXPECT_EQ(w_.calls, expected);
  EXPECT_EQ(OutLog(), log);
  EXPECT_EQ(CKODSTRANA, "852");
  EXPECT_EQ(cp::Current(), cp::CodePage::k852);
  EXPECT_EQ(kv::testing::WalkIndex(data_ / "B_1.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  EXPECT_EQ(kv::testing::WalkIndex(data_ / "B_2.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_YU.walk"));
  // The reindex job leaves each row's status as it found it.
  for (const auto& row : w_.rows) EXPECT_EQ(row.status, "");
  EXPECT_TRUE(ErrLog().empty());
}

// A hidden run skips only the notice; the frame still restores the grid title. CKODSTRANA is set
// from page even when it held another name.
TEST_F(ReindexJobTest, In437TheCodePageStaysAndHiddenRunsShowNoNotice) {
  const std::string x = KupciTable("x", {{"x_1.ntx", "KUPCI_YU.NTX"}});
  w_.SetPaths({x});
  w_.hidden = true;
  CKODSTRANA = "852";
  SVEREINDEKSIRAJ(w_, cp::CodePage::k437);
  EXPECT_EQ(CKODSTRANA, "437");
  EXPECT_EQ(cp::Current(), cp::CodePage::k437);
  EXPECT_TRUE(w_.CallsStartingWith("Msgt").empty());
  EXPECT_EQ(w_.title, "Tresk: 16bit -> 32bit ");
  EXPECT_EQ(kv::testing::WalkIndex(data_ / "x_1.ntx"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp437") + "/KUPCI_YU.walk"));
}

// Each of X's two index files gives its own error entry starting with the table's path (rfind at 0
// tests for that prefix). X's files stay byte for byte, Y is still rebuilt, and the one end notice
// still comes.
TEST_F(ReindexJobTest, ATableHeldElsewhereGivesAnEntryPerIndexFileAndTheUsualEnd) {
  const std::string x = KupciTable("X", {{"X_1.NTX", "KUPCI_NA.NTX"}, {"X_2.NTX", "KUPCI_UP.NTX"}});
  const std::string y = KupciTable("Y", {{"Y.NTX", "KUPCI_NA.NTX"}});
  const std::string x1 = ReadFile(data_ / "X_1.NTX");
  const std::string x2 = ReadFile(data_ / "X_2.NTX");
  w_.SetPaths({x, y});
  {
    LockHolder lock(x);
    ASSERT_TRUE(lock.held());
    SVEREINDEKSIRAJ(w_, cp::CodePage::k852);
  }
  const auto err = ErrLog();
  ASSERT_EQ(err.size(), 2u);
  for (const auto& e : err) EXPECT_EQ(e.rfind(W("Greška na bazi:") + LogPath(x) + "\t", 0), 0u);
  EXPECT_EQ(ReadFile(data_ / "X_1.NTX"), x1);
  EXPECT_EQ(ReadFile(data_ / "X_2.NTX"), x2);
  EXPECT_EQ(kv::testing::WalkIndex(data_ / "Y.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  EXPECT_EQ(w_.CallsStartingWith("Msgt").size(), 1u);
}

// With no rows the loop never runs, but the view, title, notice and grid restore happen in the
// same order as in a full run.
TEST_F(ReindexJobTest, AnEmptyGridStillRunsTheFrame) {
  SVEREINDEKSIRAJ(w_, cp::CodePage::k437);
  EXPECT_EQ(w_.calls, (std::vector<std::string>{
                          "SetJobControlsEnabled(false|false)", "ShowProgressView",
                          "SetTitle(Reindeksiranje (437))", "SetJobControlsEnabled(true|false)",
                          "Msgt(10|Gotovo\r\n\r\nPoruka će se zatvoriti za 10 sekundi.||MSGBOX)", "ShowGridView",
                          "SetTitle(Tresk: 16bit -> 32bit )"}));
  EXPECT_TRUE(OutLog().empty());
  EXPECT_EQ(cp::Current(), cp::CodePage::k852);  // no rebuild, no change
}

}  // namespace
}  // namespace kv
