#include "engine/check_job.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/indexes.h"
#include "engine/keyfuncs.h"
#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/workarea.h"

namespace kv {
namespace {

using kv::testing::JobTest;
using kv::testing::LockHolder;
using kv::testing::ReadFile;
using kv::testing::W;
using kv::testing::WriteFile;

const std::string kClean = "ShowInfo(Provjera baza je završila bez grešaka.)";
const std::string kStop =
    "ShowStop(Postoje greške u bazama.\nGreške su zapisane u kvterr.log.\n"
    "Prilikom idućeg starta provjere datoteka kvterr.log će biti obrisana.)";

class CheckJobTest : public JobTest {
 protected:
  std::string Notepad() const { return "StartProgram(Notepad|" + ErrLogPath() + ")"; }
};

TEST_F(CheckJobTest, AnEmptyGridDeletesTheOldErrorLogAndEndsClean) {
  WriteFile(ErrLogPath(), "stari zapis\r\n");
  PROVJERI(w_, cp::CodePage::k852);
  EXPECT_EQ(w_.calls, (std::vector<std::string>{"SetJobControlsEnabled(false|false)", "ShowProgressView",
                                                "SetTitle(Provjera ispravnosti baza)",
                                                "SetJobControlsEnabled(true|false)", kClean, "ShowGridView",
                                                "SetTitle(Tresk: 16bit -> 32bit )"}));
  EXPECT_EQ(OutLog(), std::vector<std::string>{"Provjera podataka\t"});
  EXPECT_FALSE(std::filesystem::exists(ErrLogPath()));
  EXPECT_EQ(CKODSTRANA, "852");
}

TEST_F(CheckJobTest, EveryRowIsLoggedAndEachIndexFileTriedInTurn) {
  const std::string a = KupciTable("A", {{"A_1.NTX", "KUPCI_NA.NTX"}, {"A_2.NTX", "KUPCI_YU.NTX"}});
  const std::string b = KupciTable("B", {});
  const std::string c = data_ / "C.DBX";
  WriteFile(c, "");
  const std::string a1 = ReadFile(data_ / "A_1.NTX");
  const std::string table_before = ReadFile(a);
  w_.SetPaths({a, b, c});
  w_.label2 = "prije";
  PROVJERI(w_, cp::CodePage::k852);

  const IndexFiles found = FINDINDEXES(a);
  std::vector<std::string> expected{"SetJobControlsEnabled(false|false)", "ShowProgressView",
                                    "SetTitle(Provjera ispravnosti baza)"};
  std::vector<std::string> log{"Provjera podataka\t", W("Baza  :") + LogPath(a) + "\t"};
  for (const auto& n : found.names) {
    expected.insert(expected.end(), {"SetLabel1(" + a + ")", "SetLabel2(Indeks:" + data_ / n + ")",
                                     "SetProgress(33)", "ProcessMessages"});
    log.push_back(W("Indeks:") + LogPath(data_ / n) + "\t");
  }
  log.push_back(W("Baza  :") + LogPath(b) + "\t");
  log.push_back(W("Baza  :") + LogPath(c) + "\t");
  // B has no index file: it is opened alone, with no label, progress or dispatch.
  expected.insert(expected.end(), {"SetJobControlsEnabled(true|false)", kClean, "ShowGridView",
                                   "SetTitle(Tresk: 16bit -> 32bit )"});
  EXPECT_EQ(w_.calls, expected);
  EXPECT_EQ(OutLog(), log);
  EXPECT_FALSE(std::filesystem::exists(ErrLogPath())) << ::testing::PrintToString(ErrLog());
  // The check writes nothing to the tables or the index files.
  EXPECT_EQ(ReadFile(data_ / "A_1.NTX"), a1);
  EXPECT_EQ(ReadFile(a).substr(4), table_before.substr(4));
  xb::Select(1);
  EXPECT_FALSE(xb::Used());
}

struct CheckFailureCase {
  const char* label;
  std::function<void(const std::string& dir)> arrange;
  size_t entries;
  bool table_held = false;  // a child process holds the table's lock: the engine's own open failure
};

class CheckFailureTest : public CheckJobTest, public ::testing::WithParamInterface<CheckFailureCase> {};

TEST_P(CheckFailureTest, EachFailureIsOneEntryAndTheStopBoxFollows) {
  const auto& c = GetParam();
  const std::string x = KupciTable("X", {{"X_1.NTX", "KUPCI_NA.NTX"}, {"X_2.NTX", "KUPCI_YU.NTX"}, {"X_3.NTX", "KUPCI_UP.NTX"}});
  const std::string y = KupciTable("Y", {});
  c.arrange(data_.path());
  std::unique_ptr<LockHolder> lock;
  if (c.table_held) lock = std::make_unique<LockHolder>(x);
  w_.SetPaths({x, y});
  PROVJERI(w_, cp::CodePage::k852);
  const auto err = ErrLog();
  ASSERT_EQ(err.size(), c.entries);
  for (const auto& e : err) EXPECT_EQ(e.rfind(W("Greška na bazi:") + LogPath(x) + "\t", 0), 0u) << e;
  if (c.table_held) {
    for (const auto& e : err) {
      EXPECT_NE(e.find("\t" + W("Operacija: -") + "\t" + W("Opis: ")), std::string::npos) << e;
      EXPECT_EQ(e.substr(e.size() - 2), "\t\t");
    }
  }
  const auto boxes = w_.CallsStartingWith("Show");
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kStop), 1);
  EXPECT_EQ(w_.calls.back(), Notepad());
  EXPECT_EQ(w_.calls[w_.calls.size() - 2], "SetTitle(Tresk: 16bit -> 32bit )");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckFailureTest,
    ::testing::Values(
        CheckFailureCase{"TableHeldElsewhere", [](const std::string&) {}, 3, true},
        CheckFailureCase{"KeyCallsAnUnknownFunction",
                         [](const std::string& d) { kv::testing::PatchIndexKey(d + "/X_2.NTX", "NEPOZNATA(NAZIV)"); },
                         1},
        CheckFailureCase{"ReadOnlyIndexFile", [](const std::string& d) { kv::testing::SetMode(d + "/X_3.NTX", 0444); }, 1},
        CheckFailureCase{"ReadOnlyTable", [](const std::string& d) { kv::testing::SetMode(d + "/X.DBF", 0444); }, 3},
        CheckFailureCase{"DamagedIndexFile",
                         [](const std::string& d) { WriteFile(d + "/X_1.NTX", std::string(1500, '\x55')); }, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CheckJobTest, ATableWithoutIndexFilesThatFailsCountsOnce) {
  const std::string y = KupciTable("Y", {});
  std::remove((data_ / "Y.DBT").c_str());
  w_.SetPaths({y});
  PROVJERI(w_, cp::CodePage::k852);
  EXPECT_EQ(ErrLog().size(), 1u);
  EXPECT_EQ(w_.CallsStartingWith("ShowStop").size(), 1u);
}

TEST_F(CheckJobTest, AReadOnlyErrorLogIsKeptAndOpenedWhateverTheResult) {
  WriteFile(ErrLogPath(), "stari zapis\r\n");
  kv::testing::SetMode(ErrLogPath(), 0444);
  const std::string y = KupciTable("Y", {});
  std::remove((data_ / "Y.DBT").c_str());
  for (bool failing : {false, true}) {
    w_.rows.clear();
    w_.calls.clear();
    if (failing) w_.SetPaths({y});
    PROVJERI(w_, cp::CodePage::k852);
    EXPECT_EQ(ReadFile(ErrLogPath()), "stari zapis\r\n");
    EXPECT_EQ(w_.CallsStartingWith("Show" + std::string(failing ? "Stop" : "Info")).size(), 1u);
    EXPECT_EQ(w_.calls.back(), Notepad());
  }
}

TEST_F(CheckJobTest, ProgressFollowsTheRowCountAtStartAndTablesOpenInTheCurrentCodePage) {
  std::vector<std::string> paths;
  for (const char* n : {"P", "Q", "R"}) paths.push_back(KupciTable(n, {{std::string(n) + ".NTX", "KUPCI_YU.NTX"}}));
  w_.SetPaths(paths);
  cp::SetCurrent(cp::CodePage::k437);
  PROVJERI(w_, cp::CodePage::k852);
  EXPECT_EQ(w_.CallsStartingWith("SetProgress"),
            (std::vector<std::string>{"SetProgress(33)", "SetProgress(66)", "SetProgress(100)"}));
  EXPECT_EQ(cp::Current(), cp::CodePage::k437);
  EXPECT_EQ(CKODSTRANA, "852");
}

}  // namespace
}  // namespace kv
