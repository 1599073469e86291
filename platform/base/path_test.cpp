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
#ifdef _WIN32
      // Both separators; drives and UNC shares are roots.
      {"/d\\x/f\\g.DBF", "g.DBF", "/d\\x/f", "/d\\x/f"},
      {"C:\\APP\\KUPCI.DBF", "KUPCI.DBF", "C:\\APP", "C:\\APP"},
      {"C:\\KUPCI.DBF", "KUPCI.DBF", "C:\\", "C:\\"},
      {"C:KUPCI.DBF", "KUPCI.DBF", "C:", "C:"},
      {"\\\\srv\\dijeljeno\\KUPCI.DBF", "KUPCI.DBF", "\\\\srv\\dijeljeno\\", "\\\\srv\\dijeljeno\\"},
      {"\\\\srv\\dijeljeno\\A\\KUPCI.DBF", "KUPCI.DBF", "\\\\srv\\dijeljeno\\A", "\\\\srv\\dijeljeno\\A"},
      {"\\\\?\\D:\\KUPCI.DBF", "KUPCI.DBF", "\\\\?\\D:\\", "\\\\?\\D:\\"},
      {"\\\\?\\UNC\\srv\\d\\K.DBF", "K.DBF", "\\\\?\\UNC\\srv\\d\\", "\\\\?\\UNC\\srv\\d\\"},
#else
      // Backslashes are ordinary bytes here.
      {"/d\\x/f\\g.DBF", "f\\g.DBF", "/d\\x", "/d\\x"},
#endif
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
#ifdef _WIN32
      {"/app", "Izlaz.log", "/app\\Izlaz.log"},
      {"D:\\APP", "Izlaz.log", "D:\\APP\\Izlaz.log"},
      {"D:\\", "Izlaz.log", "D:\\Izlaz.log"},
      {"D:", "Izlaz.log", "D:Izlaz.log"},
      {"\\\\srv\\d\\", "Izlaz.log", "\\\\srv\\d\\Izlaz.log"},
#else
      {"/app", "Izlaz.log", "/app/Izlaz.log"},
#endif
      {"/", "Izlaz.log", "/Izlaz.log"},
      {"/app/", "Izlaz.log", "/app/Izlaz.log"},
      {"", "Izlaz.log", "Izlaz.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(c.folder, c.name), c.joined) << c.folder;
  }
}

TEST(PathPartsTest, JoinOfDirNameAndBaseNameGivesThePathBack) {
#ifdef _WIN32
  for (const std::string p : {"C:\\a\\c.dbf", "C:\\c.dbf", "\\\\s\\d\\c.dbf", "x\\y"}) {
#else
  for (const std::string p : {"/a/b/c.dbf", "/c.dbf", "x/y"}) {
#endif
    EXPECT_EQ(Join(DirName(p), BaseName(p)), p);
  }
}

TEST(PathPartsTest, ShownWithThePlatformsSeparator) {
#ifdef _WIN32
  EXPECT_EQ(Shown("C:/APP/sub\\KUPCI.DBF"), "C:\\APP\\sub\\KUPCI.DBF");
#else
  EXPECT_EQ(Shown("/app/sub\\KUPCI.DBF"), "/app/sub\\KUPCI.DBF");
#endif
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
