#include "engine/indexes.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "engine/keyfuncs.h"
#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/ntx/ntx_builder.h"
#include "platform/xbase/workarea.h"

namespace kv {
namespace {

using kv::testing::JobTest;
using kv::testing::LockHolder;
using kv::testing::MakeDirs;
using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::W;
using kv::testing::WriteFile;

std::vector<std::string> Split(const std::string& line, char sep = '\t') {
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t at; (at = line.find(sep, pos)) != std::string::npos; pos = at + 1) out.push_back(line.substr(pos, at - pos));
  out.push_back(line.substr(pos));
  return out;
}

// ---------------------------------------------------------------- FINDINDEXES

struct FindCase {
  const char* label;
  const char* table;                // relative to the test folder
  std::vector<std::string> files;   // files to make; a trailing '/' makes a folder
  std::set<std::string> expected;
};

class FindIndexesTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindIndexesTest, FindsByTheFirstPatternThatFindsAny) {
  const auto& c = GetParam();
  TempDir t;
  for (const auto& f : c.files) {
    if (f.back() == '/') {
      MakeDirs(t / f);
    } else {
      MakeDirs(kv::fs::DirName(t / f));
      WriteFile(t / f, "");
    }
  }
  const std::string table = t / c.table;
  const IndexFiles got = FINDINDEXES(table);
  EXPECT_EQ(got.cpath, table.substr(0, table.size() - kv::fs::BaseName(table).size()));
  EXPECT_EQ(std::set<std::string>(got.names.begin(), got.names.end()), c.expected);
  EXPECT_EQ(got.names.size(), c.expected.size());
}

const FindCase kFindCases[] = {
        FindCase{"ExactNameWins", "X.DBF", {"X.DBF", "X.NTX", "X_1.NTX", "XY.NTX"}, {"X.NTX"}},
        FindCase{"ExactNameInAnyCase", "X.DBF", {"X.DBF", "x.ntx", "X_1.NTX"}, {"x.ntx"}},
        FindCase{"UnderscoreNames",
                 "X.DBF",
                 {"X.DBF", "X_.NTX", "X_1.NTX", "X_ABC.NTX", "X_A.B.NTX", "XY.NTX", "X_1.IDX"},
                 {"X_.NTX", "X_1.NTX", "X_ABC.NTX", "X_A.B.NTX"}},
        FindCase{"AnyContinuation", "X.DBF", {"X.DBF", "XY.NTX", "X1.NTX", "Y.NTX"}, {"XY.NTX", "X1.NTX"}},
        FindCase{"LowerCaseTablePath", "x.dbf", {"x.dbf", "X_1.NTX"}, {"X_1.NTX"}},
        FindCase{"TableWithUnderscore", "X_1.DBF", {"X_1.DBF", "X_12.NTX", "X_1A.NTX", "X_2.NTX"},
                 {"X_12.NTX", "X_1A.NTX"}},
        FindCase{"TableWithUnderscoreSecondPattern", "X_1.DBF", {"X_1.DBF", "X_1_A.NTX", "X_12.NTX"}, {"X_1_A.NTX"}},
        FindCase{"ThreeUnderscoresBecomeTwoWildcards",
                 "A___B.DBF",
                 {"A___B.DBF", "A01_B.NTX", "AXY_BZ.NTX", "A___B2.NTX", "AB.NTX", "A0_B.NTX"},
                 {"A01_B.NTX", "AXY_BZ.NTX", "A___B2.NTX"}},
        FindCase{"FourUnderscores", "A____B.DBF", {"A____B.DBF", "A01__B.NTX", "A01_B.NTX"}, {"A01__B.NTX"}},
        FindCase{"UnderscoresInTheFolderFirstTwoPatterns", "X___Y/T.DBF", {"X___Y/T.DBF", "X___Y/T_1.NTX"},
                 {"T_1.NTX"}},
        FindCase{"UnderscoresInTheFolderThirdPatternNamesNoFolder", "X___Y/T.DBF",
                 {"X___Y/T.DBF", "X___Y/TZ.NTX"}, {}},
        FindCase{"HiddenIndexFound", ".H.DBF", {".H.DBF", ".H.NTX"}, {".H.NTX"}},
        FindCase{"FolderNotFound", "X.DBF", {"X.DBF", "X.NTX/", "X_1.NTX"}, {"X_1.NTX"}},
        FindCase{"NothingFound", "X.DBF", {"X.DBF", "Y.NTX"}, {}},
        // Index files of another, longer-named table of the same folder are not this table's.
        FindCase{"OtherTableExactName", "X.DBF", {"X.DBF", "X_1.DBF", "X_1.NTX", "X_A.NTX"}, {"X_A.NTX"}},
        FindCase{"OtherTableUnderscoreName", "X.DBF", {"X.DBF", "X_1.DBF", "X_1_K.NTX", "X_1.NTX"}, {}},
        FindCase{"OtherTableThirdPattern", "X.DBF", {"X.DBF", "XY.DBF", "XY.NTX", "XY_2.NTX", "XZ.NTX"}, {"XZ.NTX"}},
        FindCase{"OtherTableAnyCase", "X.DBF", {"X.DBF", "xy.dbf", "Xy.ntx", "XZ.NTX"}, {"XZ.NTX"}},
        FindCase{"OtherTableFilteredThenNextPattern", "X.DBF", {"X.DBF", "X_1.DBF", "X_1.NTX", "XA.NTX"}, {"XA.NTX"}},
        FindCase{"NotAnotherTablesJustAPrefix", "X.DBF", {"X.DBF", "XY.DBF", "XYZ.NTX"}, {"XYZ.NTX"}},
        FindCase{"ExactNameNeverFiltered", "X.DBF", {"X.DBF", "X.NTX", "X_1.DBF"}, {"X.NTX"}},
        // Whatever the other table's length: a same-length name the third pattern meets...
        FindCase{"OtherTableOfTheSameLength", "A___B.DBF",
                 {"A___B.DBF", "A01_B.DBF", "A01_B.NTX", "A01_B_2.NTX", "AXY_BZ.NTX"}, {"AXY_BZ.NTX"}},
        // ... and a shorter table's underscore name.
        FindCase{"ShorterTableUnderscoreName", "X_1.DBF", {"X_1.DBF", "X.DBF", "X_12.NTX"}, {}},
        // A name two tables take as their own belongs to the longer-named one.
        FindCase{"OwnNameOfTheLongerTableKept", "X_1.DBF", {"X_1.DBF", "X.DBF", "X_1_A.NTX"}, {"X_1_A.NTX"}},
        FindCase{"SameTableInOtherCase", "X.DBF", {"X.DBF", "x.dbf", "X_1.NTX"}, {"X_1.NTX"}},
        // A table's own name is taken literally: its '*', '?' and '[' are no wildcards.
#ifndef _WIN32
        // (Windows names hold no '*' or '?'.)
        FindCase{"StarInTheName", "B*.DBF", {"B*.DBF", "BB.NTX", "B1_2.NTX"}, {}},
        FindCase{"StarInTheNameFindsItsOwn", "B*.DBF", {"B*.DBF", "B*.NTX", "BB.NTX"}, {"B*.NTX"}},
        FindCase{"QuestionMarkInTheName", "B?.DBF", {"B?.DBF", "BB.NTX", "B?_1.NTX", "BB_1.NTX"}, {"B?_1.NTX"}},
        FindCase{"StarBesideThreeUnderscores", "A___*.DBF", {"A___*.DBF", "A01_Z.NTX", "A01_*9.NTX"},
                 {"A01_*9.NTX"}},
        FindCase{"QuestionMarkInTheFolder", "Q?/T.DBF", {"Q?/T.DBF", "Q?/T.NTX"}, {"T.NTX"}},
#endif
        FindCase{"BracketInTheName", "B[1].DBF", {"B[1].DBF", "B1.NTX", "B[1]X.NTX"}, {"B[1]X.NTX"}},
};

INSTANTIATE_TEST_SUITE_P(
    Patterns, FindIndexesTest, ::testing::ValuesIn(kFindCases),
    [](const auto& info) { return std::string(info.param.label); });

// --------------------------------------------------------------- REBUILDINDEX

struct RebuildCase {
  const char* from_set;  // the index files start as this set built them
  cp::CodePage mode;     // rebuilt in this mode
  const char* to_set;    // ... and must then walk as this set's
  const char* name;
};

class RebuildIndexTest : public JobTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildIndexTest, RebuiltIndexWalksAsTheOtherModeBuiltIt) {
  const auto& c = GetParam();
  const std::string dir = Golden(c.from_set);
  CKODSTRANA = cp::Name(c.mode);
  cp::SetCurrent(c.mode == cp::CodePage::k437 ? cp::CodePage::k852 : cp::CodePage::k437);
  REBUILDINDEX(dir + "/KUPCI.DBF", dir + "/" + c.name, c.mode);
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/" + c.name),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir(c.to_set) + "/" + std::string(c.name, 8) + ".walk"));
  // The rebuild's code page stays current; the work area is left empty.
  EXPECT_EQ(cp::Current(), c.mode);
  xb::Select(1);
  EXPECT_FALSE(xb::Used());
  EXPECT_TRUE(ErrLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Golden, RebuildIndexTest,
                         ::testing::Values(RebuildCase{"cp437", cp::CodePage::k852, "cp852", "KUPCI_NA.NTX"},
                                           RebuildCase{"cp437", cp::CodePage::k852, "cp852", "KUPCI_YU.NTX"},
                                           RebuildCase{"cp437", cp::CodePage::k852, "cp852", "KUPCI_AL.NTX"},
                                           RebuildCase{"cp437", cp::CodePage::k852, "cp852", "KUPCI_UN.NTX"},
                                           RebuildCase{"cp852", cp::CodePage::k437, "cp437", "KUPCI_UP.NTX"},
                                           RebuildCase{"cp852", cp::CodePage::k437, "cp437", "KUPCI_YU.NTX"},
                                           RebuildCase{"cp852", cp::CodePage::k437, "cp437", "KUPCI_CC.NTX"},
                                           RebuildCase{"cp852", cp::CodePage::k437, "cp437", "KUPCI_NA.NTX"}));

TEST_F(RebuildIndexTest, The852RebuildMakes852CurrentWhateverWasBefore) {
  const std::string dir = Golden("cp437");
  CKODSTRANA = "852";
  for (const cp::CodePage before : {cp::CodePage::k437, cp::CodePage::k852}) {
    cp::SetCurrent(before);
    REBUILDINDEX(dir + "/KUPCI.DBF", dir + "/KUPCI_NA.NTX", cp::CodePage::k852);
    EXPECT_EQ(cp::Current(), cp::CodePage::k852);
    EXPECT_EQ(kv::testing::WalkIndex(dir + "/KUPCI_NA.NTX"),
              kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  }
}

// Failures leave the index file as it was and write one four-item entry.
struct FailureCase {
  const char* label;
  std::function<void(const std::string& dir)> arrange;
  bool engine_own_failure;  // empty operation and no arguments
  const char* operation = nullptr;  // the operation the entry names, when it is known
  uint32_t last_page = xb::ntx::kLastPage;  // the last page an index file may use
  bool table_held = false;  // a child process holds the table's lock during the rebuild
};

class RebuildFailureTest : public JobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RebuildFailureTest, LogsOneEntryAndLeavesTheIndexAsItWas) {
  const auto& c = GetParam();
  const std::string dir = Golden("cp437");
  const std::string table = dir + "/KUPCI.DBF";
  const std::string index = dir + "/KUPCI_NA.NTX";
  c.arrange(dir);
  const std::string before = ReadFile(index);
  std::unique_ptr<LockHolder> lock;
  if (c.table_held) {
    lock = std::make_unique<LockHolder>(table);
    ASSERT_TRUE(lock->held());
  }
  CKODSTRANA = "852";
  {
    xb::ntx::ScopedLastPage limit(c.last_page);
    REBUILDINDEX(table, index, cp::CodePage::k852);
  }
  EXPECT_EQ(ReadFile(index), before);
  xb::Select(1);
  EXPECT_FALSE(xb::Used());
  const auto log = ErrLog();
  ASSERT_EQ(log.size(), 1u);
  const auto items = Split(log[0]);
  ASSERT_EQ(items.size(), 5u) << log[0];  // four items, each followed by a tab
  EXPECT_EQ(items[0], W("Greška na bazi:") + LogPath(table));
  EXPECT_EQ(items[2].rfind(W("Opis: "), 0), 0u);
  if (c.engine_own_failure) {
    EXPECT_EQ(items[1], W("Operacija: -"));
    EXPECT_EQ(items[3], "");
  } else {
    EXPECT_EQ(items[1].rfind(W("Operacija: "), 0), 0u);
    EXPECT_EQ(items[1].back(), '-');
  }
  if (c.operation) {
    EXPECT_EQ(items[1], W("Operacija: ") + c.operation + "-");
  }
  EXPECT_EQ(items[4], "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildFailureTest,
    ::testing::Values(
        FailureCase{"TableHeldByAnotherProgram", [](const std::string&) {}, true, nullptr, xb::ntx::kLastPage, true},
        FailureCase{"ReadOnlyIndex", [](const std::string& d) { kv::testing::SetMode(d + "/KUPCI_NA.NTX", 0444); }, true},
        FailureCase{"ReadOnlyTable", [](const std::string& d) { kv::testing::SetMode(d + "/KUPCI.DBF", 0444); }, true},
        FailureCase{"MissingMemoFile", [](const std::string& d) { std::remove((d + "/KUPCI.DBT").c_str()); }, true},
        FailureCase{"KeyCallsAnUnknownFunction",
                    [](const std::string& d) { kv::testing::PatchIndexKey(d + "/KUPCI_NA.NTX", "nepoznata(NAZIV)"); },
                    false, "NEPOZNATA"},
        FailureCase{"KeyNamesAFieldTheTableLacks",
                    [](const std::string& d) { kv::testing::PatchIndexKey(d + "/KUPCI_NA.NTX", "PREZIME"); }, false},
        // Evaluates on the first record and on the empty one, fails on record 3 only: the
        // failure comes during the rebuild itself.
        FailureCase{"KeyFailsDuringTheRebuild",
                    [](const std::string& d) {
                      kv::testing::PatchIndexKey(d + "/KUPCI_NA.NTX", "NAZIV+IIF(RECNO()==3,1,\"\")");
                    },
                    false},
        // More pages than the format's 32-bit page offsets reach (past 4 GiB; the
        // limit lowered here, so that a small table meets it).
        FailureCase{"IndexPastTheLastPage", [](const std::string&) {}, true, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --------------------------------------------------------------- REINDEKSIRAJ

class ReindeksirajTest : public JobTest {};

TEST_F(ReindeksirajTest, LogsShowsAndRebuildsEachIndexFileInListingOrder) {
  const std::string dir = data_.path();
  const auto golden = kv::testing::GoldenDir("cp437");
  kv::testing::CopyWritable(golden + "/KUPCI.DBF", dir + "/X.DBF");
  kv::testing::CopyWritable(golden + "/KUPCI.DBT", dir + "/X.DBT");
  kv::testing::CopyWritable(golden + "/KUPCI_NA.NTX", dir + "/X_1.NTX");
  kv::testing::CopyWritable(golden + "/KUPCI_YU.NTX", dir + "/X_2.NTX");
  const IndexFiles found = FINDINDEXES(dir + "/X.DBF");
  ASSERT_EQ(found.names.size(), 2u);

  CKODSTRANA = "852";
  cp::SetCurrent(cp::CodePage::k437);
  // Leading white space and trailing blanks are trimmed from the path.
  REINDEKSIRAJ(w_, " \t\r\n" + dir + "/X.DBF  ", cp::CodePage::k852);

  std::vector<std::string> log{W("Baza  :") + LogPath(dir + "/X.DBF") + "\t"};
  std::vector<std::string> calls;
  for (const auto& name : found.names) {
    log.push_back(W("Indeks:") + LogPath(dir + "/" + name) + "\t");
    calls.push_back("SetLabel2(Indeks:" + dir + "/" + name + ")");
    calls.push_back("ProcessMessages");
  }
  EXPECT_EQ(OutLog(), log);
  EXPECT_EQ(w_.calls, calls);
  EXPECT_EQ(cp::Current(), cp::CodePage::k852);
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/X_1.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/X_2.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_YU.walk"));
  EXPECT_TRUE(ErrLog().empty());
}

TEST_F(ReindeksirajTest, PathsThatFailTheTestOrHaveNoIndexGetTheirTableLineOnly) {
  WriteFile(data_ / "X.DBX", "");
  WriteFile(data_ / "X.NTX", "");
  WriteFile(data_ / "NONE.DBF", "");
  struct Case {
    std::string path;
    std::string logged;
  } cases[] = {{data_ / "X.DBX", data_ / "X.DBX"}, {"", ""}, {"   ", ""}, {data_ / "NONE.DBF", data_ / "NONE.DBF"}};
  for (const auto& c : cases) {
    for (auto page : {cp::CodePage::k437, cp::CodePage::k852}) {
      std::remove((prog_ / "Izlaz.log").c_str());
      w_.calls.clear();
      cp::SetCurrent(page);
      REINDEKSIRAJ(w_, c.path, page == cp::CodePage::k437 ? cp::CodePage::k852 : cp::CodePage::k437);
      EXPECT_EQ(OutLog(), std::vector<std::string>{W("Baza  :") + LogPath(c.logged) + "\t"}) << c.path;
      EXPECT_TRUE(w_.calls.empty());
      EXPECT_EQ(cp::Current(), page);
    }
  }
}

TEST_F(ReindeksirajTest, ATableHeldElsewhereGivesOneEntryPerIndexFileAndReturns) {
  const std::string dir = Golden("cp437");
  std::map<std::string, std::string> before;
  const IndexFiles found = FINDINDEXES(dir + "/KUPCI.DBF");
  for (const auto& n : found.names) before[n] = ReadFile(dir + "/" + n);
  LockHolder lock(dir + "/KUPCI.DBF");
  ASSERT_TRUE(lock.held());
  CKODSTRANA = "437";
  REINDEKSIRAJ(w_, dir + "/KUPCI.DBF", cp::CodePage::k437);
  EXPECT_EQ(ErrLog().size(), found.names.size());
  for (const auto& n : found.names) EXPECT_EQ(ReadFile(dir + "/" + n), before[n]) << n;
  EXPECT_EQ(OutLog().size(), found.names.size() + 1);
}

TEST_F(ReindeksirajTest, AFailingIndexFileDoesNotStopTheNextOne) {
  const std::string dir = data_.path();
  const auto golden = kv::testing::GoldenDir("cp437");
  kv::testing::CopyWritable(golden + "/KUPCI.DBF", dir + "/X.DBF");
  kv::testing::CopyWritable(golden + "/KUPCI.DBT", dir + "/X.DBT");
  kv::testing::CopyWritable(golden + "/KUPCI_NA.NTX", dir + "/X_1.NTX");
  kv::testing::CopyWritable(golden + "/KUPCI_NA.NTX", dir + "/X_2.NTX");
  kv::testing::PatchIndexKey(dir + "/X_1.NTX", "NAZIV+IIF(RECNO()==3,1,\"\")");
  const std::string bad_before = ReadFile(dir + "/X_1.NTX");
  CKODSTRANA = "852";
  REINDEKSIRAJ(w_, dir + "/X.DBF", cp::CodePage::k852);
  EXPECT_EQ(ReadFile(dir + "/X_1.NTX"), bad_before);
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/X_2.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  EXPECT_EQ(ErrLog().size(), 1u);
}

}  // namespace
}  // namespace kv
