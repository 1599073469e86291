/*
 * Tests pattern matching case by case, and tests the listing against a temporary folder holding
 * files, folders and, on POSIX, links and a FIFO. Each ListingTest case gets a fresh fixture from
 * SetUp. Expectations split by platform because Windows hides and marks system files by attribute
 * while POSIX hides dot names. Listings are compared as maps from name to letters, except where
 * order itself is under test.
 */
#include "platform/fs/listing.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <ctime>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/testing/temp_dir.h"

namespace kv::fs {
namespace {

using kv::testing::TempDir;
using kv::testing::WriteFile;

struct PatternCase {
  const char* pattern;
  const char* name;
  bool match;
};

class MatchPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchPatternTest, Matches) {
  const auto& c = GetParam();
  // The pattern and name are printed so a failing case can be told apart from the others.
  EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchPatternTest,
    ::testing::Values(
        PatternCase{"*.DBF", "KUPCI.DBF", true}, PatternCase{"*.DBF", "Kupci.dbf", true},
        PatternCase{"*.DBF", "kupci.dBf", true}, PatternCase{"*.DBF", "KUPCI.DBFX", false},
        PatternCase{"*.DBF", "KUPCI.DB", false}, PatternCase{"*.DBF", ".DBF", true},
        PatternCase{"*.DBF", "A.B.DBF", true}, PatternCase{"X.NTX", "x.ntx", true},
        PatternCase{"X.NTX", "XX.NTX", false}, PatternCase{"X_*.NTX", "X_.NTX", true},
        PatternCase{"X_*.NTX", "X_A.B.NTX", true}, PatternCase{"X_*.NTX", "XY.NTX", false},
        PatternCase{"A??_B*.NTX", "A01_B.NTX", true}, PatternCase{"A??_B*.NTX", "AXY_BZ.NTX", true},
        PatternCase{"A??_B*.NTX", "A___B2.NTX", true}, PatternCase{"A??_B*.NTX", "A1_B.NTX", false},
        // '?' takes one whole character, also a two-byte one.
        PatternCase{"A?B", "A\xC4\x8C" "B", true}, PatternCase{"A??B", "A\xC4\x8C" "B", false},
        // Case folding is ASCII only: a Croatian capital does not match its small letter.
        PatternCase{"\xC4\x8C.DBF", "\xC4\x8D.DBF", false},
        PatternCase{"*.*", "SUB", true}, PatternCase{"*.*", "A.B", true}, PatternCase{"*.*", ".", true},
        PatternCase{"*.*", "..", true}, PatternCase{"X*.NTX", "X.NTX", true},
        PatternCase{"*", "", true}, PatternCase{"?", "", false}));

// Patterns built in pieces: literal text is matched as it stands, its '*' and
// '?' included, while the wild pieces keep their wildcards.
TEST(NamePatternTest, LiteralPiecesHaveNoWildcards) {
  // The last case shows the ".*" rule firing on a dot supplied by Literal, since Matches looks
  // only at the tokens' kinds and characters, not at which piece added them.
  const struct {
    NamePattern pattern;
    const char* name;
    bool match;
  } cases[] = {
      {NamePattern().Literal("B*.NTX"), "B*.NTX", true},
      {NamePattern().Literal("B*.NTX"), "BB.NTX", false},
      {NamePattern().Literal("b?_").Wild("*.NTX"), "B?_1.ntx", true},
      {NamePattern().Literal("B?_").Wild("*.NTX"), "BB_1.NTX", false},
      {NamePattern().Literal("A").Wild("??_").Literal("*").Wild("*.NTX"), "A01_*9.NTX", true},
      {NamePattern().Literal("A").Wild("??_").Literal("*").Wild("*.NTX"), "A01_Z.NTX", false},
      {NamePattern().Literal("X.").Wild("*"), "X", true},  // the ".*" rule, whoever wrote the dot
  };
  for (const auto& c : cases) EXPECT_EQ(c.pattern.Matches(c.name), c.match) << c.name;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five bytes, checked as the size at full detail.
    WriteFile(dir_ / "A.DBF", "12345");
    WriteFile(dir_ / "ro.dbf", "x");
    // Mode 0444 leaves the owner no write permission, which gives the R letter.
    kv::testing::SetMode(dir_ / "ro.dbf", 0444);
    // A leading dot hides the name on POSIX only; on Windows it is listed as a plain file.
    WriteFile(dir_ / ".HID.DBF", "");
    kv::testing::MakeDirs(dir_ / "SUB.DBF");
    // On POSIX this is a hidden folder, so no kind lists it there.
    kv::testing::MakeDirs(dir_ / ".hidsub");
#ifdef _WIN32
    // Hidden and system as Windows marks them; a leading dot hides nothing there.
    WriteFile(dir_ / "HIDW.DBF", "");
    // These attributes are what the Windows branch of the listing reads for H and S.
    base::os::HideFile(dir_ / "HIDW.DBF");
    WriteFile(dir_ / "SYSW.DBF", "");
    base::os::MarkSystem(dir_ / "SYSW.DBF");
    kv::testing::MakeDirs(dir_ / "HIDSUB.DBF");
    base::os::HideFile(dir_ / "HIDSUB.DBF");
#else
    // Links and FIFOs: POSIX only.
    symlink("A.DBF", (dir_ / "LINK.DBF").c_str());
    symlink("SUB.DBF", (dir_ / "LDIR.DBF").c_str());
    // The dangling link and the FIFO are neither file nor folder, so no expectation below names
    // them.
    symlink("missing", (dir_ / "DANGLING.DBF").c_str());
    mkfifo((dir_ / "FIFO.DBF").c_str(), 0644);
#endif
  }

  // The default "*.*" matches every name, "." and ".." included. A map keyed by name makes the
  // comparison ignore listing order.
  std::map<std::string, std::string> Attrs(ListKind kind, const std::string& pattern = "*.*") {
    std::map<std::string, std::string> out;
    for (const auto& e : ListFolder(dir_ / pattern, kind)) out[e.name] = e.attrs;
    return out;
  }

  TempDir dir_;
};

TEST_F(ListingTest, EachKindListsItsEntriesWithTheirLetters) {
  using M = std::map<std::string, std::string>;
  // kFilesAndFolders still leaves hidden entries out, and kFilesWithHidden leaves folders out, as
  // the expected maps show.
  struct Case {
    ListKind kind;
    M expected;
  } cases[] = {
#ifdef _WIN32
      {ListKind::kFiles, M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {".HID.DBF", "A"}}},
      {ListKind::kFilesAndFolders,
       M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {".HID.DBF", "A"}, {"SUB.DBF", "D"}, {".hidsub", "D"}, {".", "D"},
         {"..", "D"}}},
      {ListKind::kFilesWithHidden,
       M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {".HID.DBF", "A"}, {"HIDW.DBF", "HA"}, {"SYSW.DBF", "SA"}}},
#else
      {ListKind::kFiles, M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}}},
      {ListKind::kFilesAndFolders,
       M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}, {"SUB.DBF", "D"}, {"LDIR.DBF", "DL"},
         {".", "D"}, {"..", "D"}}},
      {ListKind::kFilesWithHidden, M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}, {".HID.DBF", "HA"}}},
#endif
  };
  for (const auto& c : cases) {
    // The kind is printed as its number so a failure shows which case it came from.
    EXPECT_EQ(Attrs(c.kind), c.expected) << static_cast<int>(c.kind);
  }
}

TEST_F(ListingTest, CheapDetailKeepsTheTypeLettersOnly) {
  std::map<std::string, std::string> got;
  // "*.DBF" leaves out "." and "..", which lack the extension; the ".*" rule does not apply to
  // this pattern.
  for (const auto& e : ListFolder(dir_ / "*.DBF", ListKind::kFilesAndFolders, Detail::kNames)) {
    got[e.name] = e.attrs;
    // kNames never fills in a size, so every entry keeps its default 0.
    EXPECT_EQ(e.size, 0u);
  }
#ifdef _WIN32
  // ro.dbf shows only A, because R is a full-detail letter.
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"A.DBF", "A"}, {"ro.dbf", "A"}, {".HID.DBF", "A"}, {"SUB.DBF", "D"}}));
#else
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"A.DBF", "A"}, {"ro.dbf", "A"}, {"LINK.DBF", "AL"}, {"SUB.DBF", "D"}, {"LDIR.DBF", "DL"}}));
#endif
}

TEST_F(ListingTest, EntriesCarrySizeDateAndTime) {
  std::tm tm{};
  tm.tm_year = 2013 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 30;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  // With tm_isdst -1, mktime decides daylight saving itself, and the listing converts back through
  // local time, so the fields come back as set; tm_mon 11 is reported as month 12.
  tm.tm_isdst = -1;
  ASSERT_TRUE(base::os::SetModifiedTime(dir_ / "A.DBF", mktime(&tm)));
  // A lower-case pattern finds the file, and the name comes back as the file system spells it.
  const auto list = ListFolder(dir_ / "a.dbf", ListKind::kFiles);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "A.DBF");
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_EQ(list[0].year, 2013);
  EXPECT_EQ(list[0].month, 12);
  EXPECT_EQ(list[0].day, 30);
  EXPECT_EQ(list[0].time, "14:05:09");
}

TEST_F(ListingTest, OrderIsTheFileSystemsOwn) {
  std::vector<std::string> raw;
  {
    // This is the raw reader's own order for the names kFiles lists; LINK.DBF exists only on
    // POSIX.
    base::os::FolderReader d(dir_.path());
    ASSERT_TRUE(d.ok());
    base::os::FolderEntry e;
    while (d.Next(e)) {
      if (e.name == "A.DBF" || e.name == "ro.dbf" || e.name == "LINK.DBF") raw.push_back(e.name);
    }
  }
  std::vector<std::string> listed;
  for (const auto& e : ListFolder(dir_ / "*.DBF", ListKind::kFiles)) {
    // .HID.DBF is listed only on Windows and is not collected above, so it is left out on both
    // sides.
    if (e.name != ".HID.DBF") listed.push_back(e.name);
  }
  EXPECT_EQ(listed, raw);
}

TEST_F(ListingTest, FolderPartsThatNameNoFolderGiveNothing) {
  WriteFile(dir_ / "plain", "");
  for (const std::string& pattern :
       {dir_ / "nope/*.DBF", dir_ / "S?B.DBF/*.*", dir_ / "plain/*.*"}) {
    EXPECT_TRUE(ListFolder(pattern, ListKind::kFilesAndFolders).empty()) << pattern;
  }
}

#ifndef _WIN32
// Windows names can hold neither '*' nor '?'.
TEST_F(ListingTest, AFolderPartIsTakenLiterally) {
  kv::testing::MakeDirs(dir_ / "x*y");
  WriteFile(dir_ / "x*y/T.DBF", "");
  // The '*' in the folder part is part of the folder's name, so x*y itself is opened.
  EXPECT_EQ(ListFolder(dir_.path() + "/x*y/*.DBF", ListKind::kFiles).size(), 1u);
  // "x*" is not expanded, and no folder has that exact name.
  EXPECT_TRUE(ListFolder(dir_.path() + "/x*/*.DBF", ListKind::kFiles).empty());
  // A folder given on its own is taken as it stands, a '?' in it too.
  kv::testing::MakeDirs(dir_ / "a?b");
  WriteFile(dir_ / "a?b/T.DBF", "");
  // The folder overload does no '?' check on the folder it is given.
  EXPECT_EQ(ListFolder(dir_ / "a?b", NamePattern("*.DBF"), ListKind::kFiles).size(), 1u);
}
#endif

}  // namespace
}  // namespace kv::fs
