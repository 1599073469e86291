/*
 * Checks that a power cut keeps only what a file sync or a folder sync made durable. Each case
 * starts from a fresh folder d holding A ("old") and B ("b"). It runs its file calls while a
 * PowerCutScope over a stash folder is alive, then applies CutPower with the case's model and
 * compares d's names and A's bytes with the expected ones.
 */
#include "platform/base/file_io.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/power_cut.h"
#include "platform/testing/temp_dir.h"

namespace kv::base {
namespace {

using kv::testing::CutModel;
using kv::testing::CutPower;
using kv::testing::FolderNames;
using kv::testing::PowerCutScope;
using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// What a power cut keeps: only what its file's or its folder's sync made durable.
TEST(PowerCutTest, KeepsOnlyWhatASyncMadeDurable) {
  struct Case {
    const char* what;
    std::function<void(const std::string& d)> work;  // in folder d, which holds A ("old") and B ("b")
    CutModel model;
    std::vector<std::string> names;                // after the cut
    std::string a;                                 // A's contents after the cut
  };
  auto create = [](const std::string& path, const std::string& bytes, bool sync) {
    const int fd = CreateNew(path, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAt(fd, bytes.data(), bytes.size(), 0));
    if (sync) ASSERT_TRUE(SyncFile(fd));
    kv::testing::CloseFile(fd);
  };
  // Writes "NEW!" over A's "old" and truncates to 2 bytes, so a durable result reads "NE"; if
  // unsynced, A must read "old" after the cut.
  auto write_a = [](const std::string& d, bool sync) {
    const int fd = kv::testing::OpenForWriting(d + "/A");
    ASSERT_TRUE(WriteAt(fd, "NEW!", 4, 0));
    ASSERT_TRUE(Truncate(fd, 2));
    if (sync) ASSERT_TRUE(SyncFile(fd));
    kv::testing::CloseFile(fd);
  };
  const std::vector<Case> cases = {
      {"unsynced write and truncate", [&](const std::string& d) { write_a(d, false); }, CutModel::kDropAll,
       {"A", "B"}, "old"},
      {"synced write", [&](const std::string& d) { write_a(d, true); }, CutModel::kDropAll, {"A", "B"}, "NE"},
      {"new file, folder not synced", [&](const std::string& d) { create(d + "/N", "n", true); },
       CutModel::kDropAll, {"A", "B"}, "old"},
      {"new file, folder synced", [&](const std::string& d) {
         // The file's own sync alone does not keep its name; the folder sync that follows does.
         create(d + "/N", "n", true);
         ASSERT_TRUE(SyncFolder(d));
       }, CutModel::kDropAll, {"A", "B", "N"}, "old"},
      {"rename over, not synced", [&](const std::string& d) { ASSERT_TRUE(RenameOver(d + "/B", d + "/A")); },
       CutModel::kDropAll, {"A", "B"}, "old"},
      {"rename over, synced", [&](const std::string& d) {
         // Once the folder is synced the rename survives: B is gone and A holds "b".
         ASSERT_TRUE(RenameOver(d + "/B", d + "/A"));
         ASSERT_TRUE(SyncFolder(d));
       }, CutModel::kDropAll, {"A"}, "b"},
      {"remove, not synced", [&](const std::string& d) { ASSERT_TRUE(Remove(d + "/A")); }, CutModel::kDropAll,
       {"A", "B"}, "old"},
      {"new name lost, rename kept", [&](const std::string& d) {
         create(d + "/N", "n", true);
         ASSERT_TRUE(RenameNoReplace(d + "/B", d + "/C"));
       }, CutModel::kNewNamesLost, {"A", "C"}, "old"},
      {"a new file renamed keeps its name", [&](const std::string& d) {
         // N is renamed over the old name A, so under kNewNamesLost A stays, now with N's bytes
         // "n".
         create(d + "/N", "n", true);
         ASSERT_TRUE(RenameOver(d + "/N", d + "/A"));
       }, CutModel::kNewNamesLost, {"A", "B"}, "n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string d = dir / "d";
    kv::testing::MakeDirs(d);
    WriteFile(d + "/A", "old");
    WriteFile(d + "/B", "b");
    {
      // The inner block ends the scope before CutPower runs.
      PowerCutScope scope(dir / "stash");
      c.work(d);
    }
    CutPower(dir / "stash", c.model);
    // Names are compared as a vector, so their order counts; the cases list them sorted.
    EXPECT_EQ(FolderNames(d), c.names) << c.what;
    EXPECT_EQ(ReadFile(d + "/A"), c.a) << c.what;
  }
}

}  // namespace
}  // namespace kv::base
