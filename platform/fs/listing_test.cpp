#include "platform/fs/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <set>

#include <gtest/gtest.h>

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
    WriteFile(dir_ / "A.DBF", "12345");
    WriteFile(dir_ / "ro.dbf", "x");
    kv::testing::SetMode(dir_ / "ro.dbf", 0444);
    WriteFile(dir_ / ".HID.DBF", "");
    kv::testing::MakeDirs(dir_ / "SUB.DBF");
    kv::testing::MakeDirs(dir_ / ".hidsub");
    symlink("A.DBF", (dir_ / "LINK.DBF").c_str());
    symlink("SUB.DBF", (dir_ / "LDIR.DBF").c_str());
    symlink("missing", (dir_ / "DANGLING.DBF").c_str());
    mkfifo((dir_ / "FIFO.DBF").c_str(), 0644);
  }

  std::map<std::string, std::string> Attrs(ListKind kind, const std::string& pattern = "*.*") {
    std::map<std::string, std::string> out;
    for (const auto& e : ListFolder(dir_.path() + "/" + pattern, kind)) out[e.name] = e.attrs;
    return out;
  }

  TempDir dir_;
};

TEST_F(ListingTest, EachKindListsItsEntriesWithTheirLetters) {
  using M = std::map<std::string, std::string>;
  struct Case {
    ListKind kind;
    M expected;
  } cases[] = {
      {ListKind::kFiles, M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}}},
      {ListKind::kFilesAndFolders,
       M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}, {"SUB.DBF", "D"}, {"LDIR.DBF", "DL"},
         {".", "D"}, {"..", "D"}}},
      {ListKind::kFilesWithHidden, M{{"A.DBF", "A"}, {"ro.dbf", "RA"}, {"LINK.DBF", "AL"}, {".HID.DBF", "HA"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Attrs(c.kind), c.expected) << static_cast<int>(c.kind);
  }
}

TEST_F(ListingTest, CheapDetailKeepsTheTypeLettersOnly) {
  std::map<std::string, std::string> got;
  for (const auto& e : ListFolder(dir_.path() + "/*.DBF", ListKind::kFilesAndFolders, Detail::kNames)) {
    got[e.name] = e.attrs;
    EXPECT_EQ(e.size, 0u);
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"A.DBF", "A"}, {"ro.dbf", "A"}, {"LINK.DBF", "AL"}, {"SUB.DBF", "D"}, {"LDIR.DBF", "DL"}}));
}

TEST_F(ListingTest, EntriesCarrySizeDateAndTime) {
  std::tm tm{};
  tm.tm_year = 2013 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 30;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  const timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "A.DBF").c_str(), times, 0), 0);
  const auto list = ListFolder(dir_.path() + "/a.dbf", ListKind::kFiles);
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
  DIR* d = opendir(dir_.path().c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "A.DBF" || n == "ro.dbf" || n == "LINK.DBF") raw.push_back(n);
  }
  closedir(d);
  std::vector<std::string> listed;
  for (const auto& e : ListFolder(dir_.path() + "/*.DBF", ListKind::kFiles)) listed.push_back(e.name);
  EXPECT_EQ(listed, raw);
}

TEST_F(ListingTest, FolderPartsThatNameNoFolderGiveNothing) {
  WriteFile(dir_ / "plain", "");
  for (const std::string& pattern :
       {dir_.path() + "/nope/*.DBF", dir_.path() + "/S?B.DBF/*.*", dir_.path() + "/plain/*.*"}) {
    EXPECT_TRUE(ListFolder(pattern, ListKind::kFilesAndFolders).empty()) << pattern;
  }
}

TEST_F(ListingTest, AFolderPartIsTakenLiterally) {
  kv::testing::MakeDirs(dir_ / "x*y");
  WriteFile(dir_ / "x*y/T.DBF", "");
  EXPECT_EQ(ListFolder(dir_.path() + "/x*y/*.DBF", ListKind::kFiles).size(), 1u);
  EXPECT_TRUE(ListFolder(dir_.path() + "/x*/*.DBF", ListKind::kFiles).empty());
  // A folder given on its own is taken as it stands, a '?' in it too.
  kv::testing::MakeDirs(dir_ / "a?b");
  WriteFile(dir_ / "a?b/T.DBF", "");
  EXPECT_EQ(ListFolder(dir_ / "a?b", NamePattern("*.DBF"), ListKind::kFiles).size(), 1u);
}

}  // namespace
}  // namespace kv::fs
