#include "platform/fs/files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/base/os_process.h"
#include "platform/fs/listing.h"
#include "platform/testing/temp_dir.h"

namespace kv::fs {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "file", "data");
    MakeDirs(dir_ / "folder");
#ifndef _WIN32
    // Links and FIFOs: POSIX only (Windows' links need a privilege, and its
    // file systems have no FIFOs).
    ASSERT_EQ(symlink((dir_ / "file").c_str(), (dir_ / "link-to-file").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "folder").c_str(), (dir_ / "link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "gone").c_str(), (dir_ / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
#endif
  }
  static void MakeDirs(const std::string& p) { kv::testing::MakeDirs(p); }
  static void MakeReadOnly(const std::string& p) { ASSERT_TRUE(kv::testing::SetMode(p, 0444)); }
  static bool POSIX() { return !base::kWindowsPaths; }
  TempDir dir_;
};

TEST_F(FilesTest, ExistenceByKind) {
  const struct {
    const char* name;
    bool file, folder;
    bool posix_only;
  } cases[] = {
      {"file", true, false, false},          {"folder", false, true, false},
      {"link-to-file", true, false, true},   {"link-to-folder", false, true, true},
      {"dangling", false, false, true},      {"fifo", false, false, true},
      {"missing", false, false, false},
  };
  for (const auto& c : cases) {
    if (c.posix_only && !POSIX()) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(dir_ / c.name), c.file);
    EXPECT_EQ(FolderExists(dir_ / c.name), c.folder);
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FolderExists(""));
}

// On Windows the bits stand for the read-only attribute: set without the owner's write bit.
TEST_F(FilesTest, ReadOnlyIsTheOwnerWriteBitEvenForRoot) {
  const struct {
    unsigned mode;
    bool read_only;
  } cases[] = {
      {0644, false}, {0200, false}, {0444, true}, {0466, true}, {0000, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kv::testing::SetMode(dir_ / "file", c.mode));
    EXPECT_EQ(IsReadOnly(dir_ / "file"), c.read_only) << std::oct << c.mode;
    if (POSIX()) EXPECT_EQ(IsReadOnly(dir_ / "link-to-file"), c.read_only) << std::oct << c.mode;
  }
  EXPECT_FALSE(IsReadOnly(dir_ / "missing"));
}

TEST_F(FilesTest, RenameMovesTheFileWhenTheTargetIsFree) {
  ASSERT_TRUE(RenameNoReplace(dir_ / "file", dir_ / "moved"));
  EXPECT_FALSE(FileExists(dir_ / "file"));
  EXPECT_EQ(ReadFile(dir_ / "moved"), "data");
}

TEST_F(FilesTest, RenameNeverReplacesAnExistingTarget) {
  for (const char* target : {"other", "folder", "dangling", "fifo"}) {
    if (!POSIX() && std::string(target) != "other" && std::string(target) != "folder") continue;
    SCOPED_TRACE(target);
    if (std::string(target) == "other") WriteFile(dir_ / "other", "keep");
    EXPECT_FALSE(RenameNoReplace(dir_ / "file", dir_ / target));
    EXPECT_EQ(ReadFile(dir_ / "file"), "data");
  }
  EXPECT_EQ(ReadFile(dir_ / "other"), "keep");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
#endif
}

TEST_F(FilesTest, RenameOfAMissingFileFails) {
  EXPECT_FALSE(RenameNoReplace(dir_ / "missing", dir_ / "new"));
  EXPECT_FALSE(FileExists(dir_ / "new"));
  EXPECT_FALSE(RenameNoReplace("", dir_ / "new"));
}

TEST_F(FilesTest, RenameKeepsAReadOnlyFileReadOnly) {
  MakeReadOnly(dir_ / "file");
  ASSERT_TRUE(RenameNoReplace(dir_ / "file", dir_ / "moved"));
  EXPECT_TRUE(IsReadOnly(dir_ / "moved"));
}

TEST_F(FilesTest, DeleteRemovesAWritableFile) {
  ASSERT_TRUE(RemoveFile(dir_ / "file"));
  EXPECT_FALSE(FileExists(dir_ / "file"));
}

TEST_F(FilesTest, DeleteRefusesReadOnlyFilesFoldersAndMissingNames) {
  MakeReadOnly(dir_ / "file");
  for (const char* name : {"file", "link-to-file", "folder", "missing"}) {
    if (!POSIX() && std::string(name) == "link-to-file") continue;
    EXPECT_FALSE(RemoveFile(dir_ / name)) << name;
  }
  EXPECT_TRUE(FileExists(dir_ / "file"));
  EXPECT_TRUE(IsReadOnly(dir_ / "file"));
  EXPECT_TRUE(FolderExists(dir_ / "folder"));
  EXPECT_FALSE(RemoveFile(""));
}

// The test program's own folder holds the test program.
TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  SetProgramFolderForTesting("");
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(base::IsSep(folder.back()));
  EXPECT_NE(base::RootLength(folder), 0u);
  EXPECT_TRUE(FileExists(Join(folder, base::kWindowsPaths ? "kv_fs_tests.exe" : "kv_fs_tests")));
}

TEST(ProgramFolderTest, OverrideAndRestore) {
  const std::string real = ProgramFolder();
  SetProgramFolderForTesting("/somewhere/else");
  EXPECT_EQ(ProgramFolder(), "/somewhere/else");
  SetProgramFolderForTesting("");
  EXPECT_EQ(ProgramFolder(), real);
}

// Names reach the open as the listing gives them, with no round trip through a
// code page: letters 852 lacks (Cyrillic, Greek, the euro sign), in a folder
// whose path runs past the old limit of 260 characters.
TEST(PathsTest, NamesOutsideTheCodePageInLongPathsOpenAsListed) {
  TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 300) {
    folder = Join(folder, std::string(40, 'd'));
    kv::testing::MakeDirs(folder);
  }
  const std::string name = "\xD0\x96\xCE\xA9\xE2\x82\xAC.DBF";
  WriteFile(Join(folder, name), "x");
  const auto listed = ListFolder(folder, NamePattern("*.DBF"), ListKind::kFiles);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, name);
  EXPECT_TRUE(FileExists(Join(folder, listed[0].name)));
  EXPECT_EQ(ReadFile(Join(folder, listed[0].name)), "x");
  ASSERT_TRUE(RenameNoReplace(Join(folder, name), Join(folder, "B.DBF")));
  EXPECT_TRUE(RemoveFile(Join(folder, "B.DBF")));
}

TEST(CurrentFolderTest, FollowsChdir) {
  TempDir dir;
  const std::string before = CurrentFolder();
  ASSERT_TRUE(base::os::ChangeCurrentFolder(dir.path()));
  EXPECT_EQ(CurrentFolder(), dir.path());
#ifdef _WIN32
  // A drive's root keeps its separator.
  const std::string root = dir.path().substr(0, 2) + "\\";
#else
  const std::string root = "/";
#endif
  ASSERT_TRUE(base::os::ChangeCurrentFolder(root));
  EXPECT_EQ(CurrentFolder(), root);
  ASSERT_TRUE(base::os::ChangeCurrentFolder(before));
}

}  // namespace
}  // namespace kv::fs
