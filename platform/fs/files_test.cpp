#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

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
    ASSERT_EQ(symlink((dir_ / "file").c_str(), (dir_ / "link-to-file").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "folder").c_str(), (dir_ / "link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "gone").c_str(), (dir_ / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  }
  static void MakeDirs(const std::string& p) { kv::testing::MakeDirs(p); }
  static void MakeReadOnly(const std::string& p) { ASSERT_TRUE(kv::testing::SetMode(p, 0444)); }
  static mode_t Mode(const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  TempDir dir_;
};

TEST_F(FilesTest, ExistenceByKind) {
  const struct {
    const char* name;
    bool file, folder;
  } cases[] = {
      {"file", true, false},         {"folder", false, true},        {"link-to-file", true, false},
      {"link-to-folder", false, true}, {"dangling", false, false},   {"fifo", false, false},
      {"missing", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(dir_ / c.name), c.file);
    EXPECT_EQ(FolderExists(dir_ / c.name), c.folder);
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FolderExists(""));
}

TEST_F(FilesTest, ReadOnlyIsTheOwnerWriteBitEvenForRoot) {
  const struct {
    mode_t mode;
    bool read_only;
  } cases[] = {
      {0644, false}, {0200, false}, {0444, true}, {0466, true}, {0000, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kv::testing::SetMode(dir_ / "file", c.mode));
    EXPECT_EQ(IsReadOnly(dir_ / "file"), c.read_only) << std::oct << c.mode;
    EXPECT_EQ(IsReadOnly(dir_ / "link-to-file"), c.read_only) << std::oct << c.mode;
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
    SCOPED_TRACE(target);
    if (std::string(target) == "other") WriteFile(dir_ / "other", "keep");
    EXPECT_FALSE(RenameNoReplace(dir_ / "file", dir_ / target));
    EXPECT_EQ(ReadFile(dir_ / "file"), "data");
  }
  EXPECT_EQ(ReadFile(dir_ / "other"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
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
    EXPECT_FALSE(RemoveFile(dir_ / name)) << name;
  }
  EXPECT_TRUE(FileExists(dir_ / "file"));
  EXPECT_EQ(Mode(dir_ / "file"), 0444u);
  EXPECT_TRUE(FolderExists(dir_ / "folder"));
  EXPECT_FALSE(RemoveFile(""));
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  SetProgramFolderForTesting("");
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  const std::string exe(buf, static_cast<size_t>(n));
  EXPECT_EQ(ProgramFolder(), exe.substr(0, exe.rfind('/')));
  EXPECT_NE(ProgramFolder().back(), '/');
}

TEST(ProgramFolderTest, OverrideAndRestore) {
  const std::string real = ProgramFolder();
  SetProgramFolderForTesting("/somewhere/else");
  EXPECT_EQ(ProgramFolder(), "/somewhere/else");
  SetProgramFolderForTesting("");
  EXPECT_EQ(ProgramFolder(), real);
}

TEST(CurrentFolderTest, FollowsChdir) {
  TempDir dir;
  const std::string before = CurrentFolder();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char buf[PATH_MAX];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(CurrentFolder(), buf);
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(CurrentFolder(), "/");
  ASSERT_EQ(chdir(before.c_str()), 0);
}

}  // namespace
}  // namespace kv::fs
