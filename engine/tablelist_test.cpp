#include "engine/tablelist.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/testing/fake_window.h"
#include "platform/base/os_file.h"
#include "platform/base/os_process.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"

namespace kv {
namespace {

using kv::testing::FakeWindow;
using kv::testing::MakeDirs;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// A path with '/' for every separator, so that one expectation serves both
// systems (on POSIX a '\\' is a name's own byte and stays).
std::string S(std::string p) {
  if (base::kWindowsPaths) {
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
  }
  return p;
}

std::vector<std::string> Paths(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(S(h.path));
  return out;
}

std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(DirectoryRecurse, NameFiltersApplyToFileNamesOnly) {
  TempDir t;
  const std::string d = S(t.path());
  for (const char* f : {"TMPKUPCI.DBF", "KUPCITMP.DBF", "tmpkupci.dbf", "Kupci.dbf", ".SKRIVENA.DBF", "RO.DBF",
                        "DBF", "NOTE.TXT", "TMP/KUPCI.DBF", ".skriveno/U.DBF", "a.b/C.DBF"}) {
    // One file for both spellings where names ignore case: the lower-case one is made.
    if (base::os::kNamesIgnoreCase && std::string(f) == "TMPKUPCI.DBF") continue;
    MakeDirs(kv::fs::DirName(d + "/" + f));
    WriteFile(d + "/" + f, "");
  }
  kv::testing::SetMode(d + "/RO.DBF", 0444);
#ifdef _WIN32
  // Hidden by the attribute, as Windows hides.
  base::os::HideFile(d + "/.SKRIVENA.DBF");
  base::os::HideFile(d + "/.skriveno");
#else
  mkfifo((d + "/FIFO.DBF").c_str(), 0644);
#endif
  const auto found = Paths(DIRECTORYRECURSE(d, "*.DBF"));
  EXPECT_EQ(AsSet(found), (std::set<std::string>{d + "/tmpkupci.dbf", d + "/Kupci.dbf", d + "/RO.DBF",
                                                 d + "/TMP/KUPCI.DBF", d + "/a.b/C.DBF"}));
  EXPECT_EQ(found.size(), 5u);
}

TEST(DirectoryRecurse, NineLevelsDownAreSearchedAndTheTenthIsNot) {
  TempDir t;
  std::string folder = S(t.path());
  std::vector<std::string> expected;
  for (int level = 0; level <= 11; ++level) {
    if (level > 0) folder += "/L" + std::to_string(level);
    MakeDirs(folder);
    WriteFile(folder + "/T.DBF", "");
    if (level <= 9) expected.push_back(folder + "/T.DBF");
  }
  // One table per level: the order is level by level, each folder before its subfolders.
  EXPECT_EQ(Paths(DIRECTORYRECURSE(t.path(), "*.DBF")), expected);
}

#ifndef _WIN32
// Links: POSIX only (Windows' need a privilege).
TEST(DirectoryRecurse, ALinkBackToAnUpperFolderEndsAtTheDepthLimit) {
  TempDir t;
  WriteFile(t / "T.DBF", "");
  MakeDirs(t / "SUB");
  ASSERT_EQ(symlink("..", (t / "SUB/UP").c_str()), 0);
  const auto found = Paths(DIRECTORYRECURSE(t.path(), "*.DBF"));
  // Levels 0, 2, 4, 6 and 8 are the top folder again, each time by a longer path.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0], S(t / "T.DBF"));
  EXPECT_EQ(found[4], t.path() + "/SUB/UP/SUB/UP/SUB/UP/SUB/UP/T.DBF");
}
#endif

TEST(DirectoryRecurse, EachFolderComesBeforeItsSubfoldersAndAppendsToTheGivenList) {
  TempDir t;
  const std::string d = S(t.path());
  for (const char* f : {"X.DBF", "S1/Y.DBF", "S1/T/Z.DBF", "S2/W.DBF"}) {
    MakeDirs(kv::fs::DirName(d + "/" + f));
    WriteFile(d + "/" + f, "");
  }
  SearchHit earlier;
  earlier.path = "earlier";
  std::vector<SearchHit> hits{earlier};
  const auto returned = DIRECTORYRECURSE(d, "*.DBF", &hits);
  const auto found = Paths(hits);
  EXPECT_EQ(Paths(returned), found);
  const std::vector<std::string> a{"earlier", d + "/X.DBF", d + "/S1/Y.DBF", d + "/S1/T/Z.DBF", d + "/S2/W.DBF"};
  const std::vector<std::string> b{"earlier", d + "/X.DBF", d + "/S2/W.DBF", d + "/S1/Y.DBF", d + "/S1/T/Z.DBF"};
  EXPECT_TRUE(found == a || found == b) << ::testing::PrintToString(found);
}

TEST(DirectoryRecurse, HitsCarryTheListingDetails) {
  TempDir t;
  WriteFile(t / "A.DBF", "1234567");
  kv::testing::SetMode(t / "A.DBF", 0444);
  const auto hits = DIRECTORYRECURSE(t.path(), "*.DBF");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].size, 7u);
  EXPECT_EQ(hits[0].attrs, "RA");
  EXPECT_EQ(hits[0].time.size(), 8u);
  EXPECT_GT(hits[0].year, 2000);
}

TEST(DataFolder, TheLastFourCharactersDecide) {
  struct Case {
    const char* folder;
    bool data;
  } cases[] = {{"FIRMA/DATA", true}, {"FIRMA/data", true}, {"FIRMA/Data", true}, {"MYDATA", true},
               {"DATA", true},       {"", false},          {"ATA", false},       {"FIRMA/DATA2", false},
               {"DATA/X", false},    {"dAtA", true}};
  for (const auto& c : cases) EXPECT_EQ(IsDataFolder(c.folder), c.data) << c.folder;
}

class PuniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AROWS.clear();
    SetNotices(&fake_);
    old_cwd_ = kv::fs::CurrentFolder();
    ASSERT_FALSE(old_cwd_.empty());
  }
  void TearDown() override {
    SetNotices(nullptr);
    kv::fs::SetProgramFolderForTesting("");
    ASSERT_TRUE(base::os::ChangeCurrentFolder(old_cwd_));
    AROWS.clear();
  }

  FakeWindow fake_;
  std::string old_cwd_;
};

const std::string kStartNotice =
    "Msgt(10|Korvalt verzija 2.3\nProgram će sada tražiti datoteke što može potrajati...\r\n"
    "Poruka će se zatvoriti za 10 sekundi||MSGBOX)";
const std::string kDataNotice =
    "ShowInfo(Nalaziš se u DATA direktoriju.\r\nPregledat će se samo taj direktorij (tražio Tolen))";

TEST_F(PuniTest, SearchesTheProgramFolderTreeAndNumbersTheRows) {
  TempDir prog;
  for (const char* f : {"A.DBF", "SUB/B.DBF", "SUB/DEEP/C.DBF"}) {
    MakeDirs(kv::fs::DirName(prog / f));
    WriteFile(prog / f, "");
  }
  kv::fs::SetProgramFolderForTesting(prog.path());
  ASSERT_TRUE(base::os::ChangeCurrentFolder(prog.path()));  // not a DATA folder
  PUNI(false);
  EXPECT_EQ(fake_.calls, std::vector<std::string>{kStartNotice});
  ASSERT_EQ(AROWS.size(), 3u);
  const std::vector<std::string> expected{prog / "A.DBF", prog / "SUB/B.DBF", prog / "SUB/DEEP/C.DBF"};
  for (size_t i = 0; i < AROWS.size(); ++i) {
    EXPECT_EQ(AROWS[i].rbr, std::to_string(i + 1));
    EXPECT_EQ(S(AROWS[i].datoteka), S(expected[i]));
    EXPECT_EQ(AROWS[i].status, "");
  }
}

TEST_F(PuniTest, HideSuppressesTheStartNoticeAndNoTableGivesAnEmptyList) {
  TempDir prog;
  kv::fs::SetProgramFolderForTesting(prog.path());
  ASSERT_TRUE(base::os::ChangeCurrentFolder(prog.path()));
  PUNI(true);
  EXPECT_TRUE(fake_.calls.empty());
  EXPECT_TRUE(AROWS.empty());
}

TEST_F(PuniTest, ADataFolderIsListedAloneAndItsNoticeShowsEvenHidden) {
  TempDir prog;
  TempDir work;
  WriteFile(prog / "P.DBF", "");
  const std::string data = work / "Data";
  MakeDirs(data + "/SUB");
  WriteFile(data + "/TMPKUPCI.DBF", "");
  WriteFile(data + "/SUB/X.DBF", "");
  kv::fs::SetProgramFolderForTesting(prog.path());
  ASSERT_TRUE(base::os::ChangeCurrentFolder(data));
  for (bool hide : {false, true}) {
    AROWS.clear();
    fake_.calls.clear();
    PUNI(hide);
    std::vector<std::string> expected_calls;
    if (!hide) expected_calls.push_back(kStartNotice);
    expected_calls.push_back(kDataNotice);
    EXPECT_EQ(fake_.calls, expected_calls);
    ASSERT_EQ(AROWS.size(), 1u);
    // From the root of the current drive: without the drive on Windows.
    const std::string current = kv::fs::CurrentFolder();
    EXPECT_EQ(S(AROWS[0].datoteka), S(current.substr(base::RootLength(current) - 1)) + "/TMPKUPCI.DBF");
    EXPECT_EQ(AROWS[0].rbr, "1");
  }
}

}  // namespace
}  // namespace kv
