#include "platform/base/path.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

struct PathCase {
  std::string path;
  std::string base;
  std::string dir;
  std::string folder;  // FolderOf
};

TEST(PathPartsTest, BaseNameAndDirName) {
  const PathCase cases[] = {
      {"/a/b/KUPCI.DBF", "KUPCI.DBF", "/a/b", "/a/b"},
      {"/KUPCI.DBF", "KUPCI.DBF", "/", "/"},
      {"KUPCI.DBF", "KUPCI.DBF", "", "."},
      {"rel/KUPCI.DBF", "KUPCI.DBF", "rel", "rel"},
      {"/a/b/", "", "/a/b", "/a/b"},
      {"/", "", "/", "/"},
      {"", "", "", "."},
      // Backslashes are ordinary bytes here.
      {"/d\\x/f\\g.DBF", "f\\g.DBF", "/d\\x", "/d\\x"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BaseName(c.path), c.base);
    EXPECT_EQ(DirName(c.path), c.dir);
    EXPECT_EQ(FolderOf(c.path), c.folder);
  }
}

TEST(PathPartsTest, JoinNeverDoublesOrDropsTheSeparator) {
  const struct {
    std::string folder, name, joined;
  } cases[] = {
      {"/app", "Izlaz.log", "/app/Izlaz.log"},
      {"/", "Izlaz.log", "/Izlaz.log"},
      {"/app/", "Izlaz.log", "/app/Izlaz.log"},
      {"", "Izlaz.log", "Izlaz.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(c.folder, c.name), c.joined) << c.folder;
  }
}

TEST(PathPartsTest, JoinOfDirNameAndBaseNameGivesThePathBack) {
  for (const std::string p : {"/a/b/c.dbf", "/c.dbf", "x/y"}) {
    EXPECT_EQ(Join(DirName(p), BaseName(p)), p);
  }
}

TEST(PathPartsTest, StemAndExtension) {
  const struct {
    std::string_view name, stem, ext;
  } cases[] = {
      {"KUPCI.DBF", "KUPCI", "DBF"}, {"a.b.NTX", "a.b", "NTX"}, {"KUPCI", "KUPCI", ""},
      {"KUPCI.", "KUPCI", ""},       {".profile", ".profile", ""}, {"..x", ".", "x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Stem(c.name), c.stem) << c.name;
    EXPECT_EQ(Extension(c.name), c.ext) << c.name;
  }
}

}  // namespace
}  // namespace kv::base
