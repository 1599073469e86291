#include "platform/base/table_commit.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/os_file.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"
#include "platform/testing/killed_child.h"
#include "platform/testing/power_cut.h"
#include "platform/testing/temp_dir.h"
#include "platform/base/table_commit_in_place.h"
#include "platform/base/table_commit_record.h"

namespace kv::base {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

using kv::testing::Exists;
using kv::testing::FolderNames;
using kv::testing::Killed;
using kv::testing::KilledAtCall;
using kv::testing::OurFiles;
using kv::testing::CutModel;
using kv::testing::CutPower;
using kv::testing::PowerCutScope;

std::string g_keep;  // the program's folder of the test in hand

// A table, its memo beside it and an index reached through a link into a
// second folder; the temporary folder a third, the program's own folder (the
// keep folder) a fourth. Everything a commit may touch.
class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_ / "data";
    other_ = dir_ / "other";
    tmp_ = dir_ / "tmp";
    prog_ = dir_ / "prog";
    for (const std::string& d : {data_, other_, tmp_, prog_}) kv::testing::MakeDirs(d);
    kv::testing::SetTempFolderForTesting(tmp_);
    g_keep = prog_;
    SetKeepFolderSource([] { return g_keep; });
    Reset();
  }
  void TearDown() override {
    ClearFault();
    kv::testing::SetTempFolderForTesting("");
    SetKeepFolderSource(nullptr);
  }

  void Reset() {
    for (const auto& n : FolderNames(prog_)) kv::testing::Unlink(prog_ + "/" + n);
    for (const auto& n : FolderNames(data_)) kv::testing::Unlink(data_ + "/" + n);
    for (const auto& n : FolderNames(other_)) kv::testing::Unlink(other_ + "/" + n);
    for (const auto& n : FolderNames(tmp_)) kv::testing::Unlink(tmp_ + "/" + n);
    for (const auto& [path, bytes] : Old()) WriteFile(path, bytes);
    kv::testing::SetMode(Table(), 0640);
#ifndef _WIN32
    ASSERT_EQ(symlink((other_ + "/T.NTX").c_str(), (data_ + "/T.NTX").c_str()), 0);
#endif
  }
  // Where the index is: through the link, or beside the table on Windows (whose links need a privilege).
  std::string Index() const { return (base::kWindowsPaths ? data_ : other_) + "/T.NTX"; }
  std::string Table() const { return data_ + "/T.DBF"; }
  std::map<std::string, std::string> Old() const {
    return {{data_ + "/T.DBF", "old table"}, {data_ + "/T.DBT", "old memo"}, {Index(), "old index"}};
  }
  std::map<std::string, std::string> New() const {
    return {{data_ + "/T.DBF", "new table, longer"}, {data_ + "/T.DBT", "new memo"}, {Index(), "new"}};
  }
  std::map<std::string, std::string> Now() const {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : Old()) out[path] = ReadFile(path);
    return out;
  }

  // The rewrite of all three files, as a table's transaction makes it.
  IoResult Rewrite() {
    TableCommit commit(RealPath(Table()));
    for (const auto& [path, bytes] : New()) {
      const int like = kv::testing::OpenForReading(path);
      int fd = -1;
      IoResult r = commit.Add(RealPath(path), like, fd);
      kv::testing::CloseFile(like);
      if (!r.ok()) return r;
      if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) return {errno, path};
    }
    return commit.Commit();
  }

  // After the next open's recovery: all old or all new, and nothing of ours left.
  void ExpectWholeSetAfterRecovery(const std::string& what) {
    bool changed = false;
    const IoResult rec = RecoverTable(RealPath(Table()), {other_}, changed);
    ASSERT_TRUE(rec.ok()) << what << ": " << rec.detail << " " << rec.path << " " << Now().begin()->second << "/" << std::next(Now().begin())->second << "/" << Now().rbegin()->second;
    const auto now = Now();
    EXPECT_TRUE(now == Old() || now == New()) << what << ": " << now.begin()->second;
    for (const std::string& f : {data_, other_, tmp_}) EXPECT_EQ(OurFiles(f), std::vector<std::string>()) << what;
    EXPECT_EQ(FolderNames(prog_), std::vector<std::string>()) << what;
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(lstat((data_ + "/T.NTX").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
    ASSERT_EQ(stat(Table().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
#else
    // Windows: none of our files' hidden marks stays on the originals.
    os::Info info;
    ASSERT_TRUE(os::InfoAt(Table(), info)) << what;
    EXPECT_FALSE(info.hidden) << what;
#endif
  }

  uint64_t CallsOfOneRewrite() {
    InjectFault(0);
    EXPECT_TRUE(Rewrite().ok());
    const uint64_t calls = CountedCalls();
    ClearFault();
    return calls;
  }

  TempDir dir_;
  std::string data_, other_, tmp_, prog_;
};

TEST_F(CommitTest, PutsTheWholeSetInPlaceAndLinksStayLinks) {
  ASSERT_TRUE(Rewrite().ok());
  EXPECT_EQ(Now(), New());
  ExpectWholeSetAfterRecovery("committed");
}

TEST_F(CommitTest, AFailureAtAnyCallLeavesTheOldSetOrTheNew) {
  const uint64_t calls = CallsOfOneRewrite();
  ASSERT_GT(calls, 10u);
  for (uint64_t n = 1; n <= calls; ++n) {
    Reset();
    InjectFault(n, Fault::kFail, n % 2 ? EIO : ENOSPC);
    const IoResult r = Rewrite();
    ClearFault();
    EXPECT_FALSE(r.ok()) << n;
    const std::string record = Join(data_, "") + OwnTag(RealPath(Table())) + ".commit";
    if (!Exists(record) && Now() != New()) {
      // Failed before the record: nothing of the originals was touched.
      EXPECT_EQ(Now(), Old()) << n;
    }
    ExpectWholeSetAfterRecovery("failure at call " + std::to_string(n));
  }
}

// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_F(CommitTest, AKillAtAnyCallIsCompletedOrUndoneByTheNextOpen) {
  const uint64_t calls = CallsOfOneRewrite();
  for (uint64_t n = 1; n <= calls + 1; ++n) {
    Reset();
    const int status = KilledAtCall(n, [&] { Rewrite(); });
    if (n <= calls) {
      EXPECT_TRUE(Killed(status)) << n;
    }
    ExpectWholeSetAfterRecovery("kill at call " + std::to_string(n));
  }
}
#endif

// Power cuts: at every call, what the disk kept (nothing unsynced, or a
// folder's entries out of order) recovers to the whole old set or the whole
// new one; so does a power cut soon after a kill and the recovery that
// followed it.
// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_F(CommitTest, APowerCutAtAnyCallOrAfterAKilledRunsRecoveryLeavesTheOldSetOrTheNew) {
  const uint64_t calls = CallsOfOneRewrite();
  const std::string stash = dir_ / "stash";
  struct Cut {
    CutModel model;
    unsigned seed;
  };
  const Cut cuts[] = {{CutModel::kDropAll, 0}, {CutModel::kNewNamesLost, 0}, {CutModel::kAnyOf, 1},
                      {CutModel::kAnyOf, 2}, {CutModel::kAnyOf, 3}};
  for (const auto& [model, seed] : cuts) {
    for (uint64_t n = 1; n <= calls; ++n) {
      const std::string what = "model " + std::to_string(int(model)) + "/" + std::to_string(seed) + ", call " +
                               std::to_string(n);
      Reset();
      KilledAtCall(n, [&] {
        PowerCutScope cut(stash);
        Rewrite();
      });
      CutPower(stash, model, seed + unsigned(n));
      ExpectWholeSetAfterRecovery("power cut, " + what);

      Reset();
      KilledAtCall(n, [&] {
        PowerCutScope cut(stash);
        Rewrite();
      });
      {
        PowerCutScope cut(stash);
        bool changed = false;
        RecoverTable(RealPath(Table()), {other_}, changed);
      }
      CutPower(stash, model, seed + unsigned(n));
      ExpectWholeSetAfterRecovery("kill, recovery, power cut, " + what);
    }
  }
}
#endif

// Where the folder refuses new files, the new contents are written over the
// originals, which stay the same files, and only with their old contents
// kept in the program's folder; without such a folder the rewrite is refused
// before anything changed. Nothing of it lies in the temporary folder.
TEST_F(CommitTest, AFolderThatRefusesNewFilesGetsTheContentsWrittenOverWithTheOldKept) {
  os::Info before;
  ASSERT_TRUE(os::InfoAt(Table(), before));
  // The first create, beside the table, is refused as a folder without write
  // permission refuses it; the rest go as usual.
  InjectFault(1, Fault::kFail, EACCES);
  ASSERT_TRUE(Rewrite().ok());
  ClearFault();
  EXPECT_EQ(Now(), New());
  os::Info after;
  ASSERT_TRUE(os::InfoAt(Table(), after));
  EXPECT_TRUE(os::SameFile(after, before));
  ExpectWholeSetAfterRecovery("in place");

  Reset();
  g_keep.clear();
  InjectFault(1, Fault::kFail, EACCES);
  const IoResult r = Rewrite();
  ClearFault();
  EXPECT_EQ(r.err, EACCES);
  ExpectWholeSetAfterRecovery("refused without a keep folder");
  EXPECT_EQ(Now(), Old());
}

// A kill or a power cut at any call of a rewrite written over its originals,
// and a next run with another temporary folder, or an emptied one: the old
// set or the new.
// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_F(CommitTest, AKillOrAPowerCutWhileWritingOverLeavesTheOldSetOrTheNewWhateverTheTemporaryFolder) {
  InjectFault(1, Fault::kFail, EACCES);
  ASSERT_TRUE(Rewrite().ok());
  const uint64_t calls = CountedCalls();
  ClearFault();
  const std::string stash = dir_ / "stash";
  const std::string tmp2 = dir_ / "tmp2";
  kv::testing::MakeDirs(tmp2);
  enum Way { kKill, kCutAll, kCutNames, kCutAny };
  for (Way way : {kKill, kCutAll, kCutNames, kCutAny}) {
    for (uint64_t n = 2; n <= calls; ++n) {
      Reset();
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        std::optional<PowerCutScope> cut;
        if (way != kKill) cut.emplace(stash);
        InjectFault(1, Fault::kFail, EACCES);
        AddFault(n, Fault::kKill);
        Rewrite();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (way != kKill) {
        CutPower(stash, way == kCutAll ? CutModel::kDropAll : way == kCutNames ? CutModel::kNewNamesLost : CutModel::kAnyOf,
                 unsigned(n));
      }
      if (n % 2) {
        kv::testing::SetTempFolderForTesting(tmp2);
      } else {
        for (const auto& name : FolderNames(tmp_)) kv::testing::Unlink(tmp_ + "/" + name);
      }
      ExpectWholeSetAfterRecovery("in place, way " + std::to_string(way) + ", call " + std::to_string(n));
      kv::testing::SetTempFolderForTesting(tmp_);
    }
  }
}
#endif

TEST_F(CommitTest, RecoveryRemovesOnlyNamesWithTheTablesOwnTag) {
  const std::string tag = OwnTag(RealPath(Table()));
  const std::string other_tag = OwnTag(RealPath(data_ + "/U.DBF"));
  const std::vector<std::string> ours = {tag + ".Ab12Cd34.new", tag + ".x"};
  const std::vector<std::string> theirs = {other_tag + ".Ab12Cd34.new", "T_TMP_abc", ".T.NTX.kvnew-1", "T.BAK",
                                           tag};  // the bare tag is no name of ours
  for (const auto& n : ours) WriteFile(data_ + "/" + n, "x");
  for (const auto& n : theirs) WriteFile(data_ + "/" + n, "x");
  WriteFile(tmp_ + "/" + ours[0], "x");
  WriteFile(other_ + "/" + ours[0], "x");
  bool changed = true;
  ASSERT_TRUE(RecoverTable(RealPath(Table()), {other_}, changed).ok());
  EXPECT_FALSE(changed);
  for (const auto& n : ours) EXPECT_NE(!Exists(data_ + "/" + n), 0) << n;
  EXPECT_EQ(OurFiles(tmp_).size(), 1u);  // the temporary folder is nobody's to clean
  EXPECT_TRUE(OurFiles(other_).empty());
  for (const auto& n : theirs) EXPECT_EQ(ReadFile(data_ + "/" + n), "x") << n;
  EXPECT_EQ(Now(), Old());
}

TEST_F(CommitTest, ADamagedRecordIsRefusedAndTouchesNothing) {
  const std::string record = Join(data_, "") + OwnTag(RealPath(Table())) + ".commit";
  WriteFile(record, "KVCOMMIT\x01\x00\x00\x00R garbage");
  bool changed = false;
  const IoResult r = RecoverTable(RealPath(Table()), {}, changed);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.problem, CommitProblem::kDamaged);
  EXPECT_EQ(r.path, record);
  EXPECT_EQ(Now(), Old());
  EXPECT_EQ(ReadFile(record).substr(0, 8), "KVCOMMIT");
}

// Records as users' machines leave them, and what the next open must do with
// each: complete it, roll it back, or refuse the table and touch nothing,
// saying what it found.
// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_F(CommitTest, ARecordIsActedOnOnlyWhenItIsOursAndItsFilesAreAsItLeftThem) {
  const std::string record = Join(data_, "") + OwnTag(RealPath(Table())) + ".commit";
  auto snapshot = [&] {
    std::map<std::string, std::string> out;
    for (const std::string& f : {data_, other_, tmp_, prog_}) {
      for (const auto& n : FolderNames(f)) {
#ifdef _WIN32
        out[f + "/" + n] = ReadFile(f + "/" + n);
#else
        char link[4096];
        const ssize_t l = readlink((f + "/" + n).c_str(), link, sizeof(link));
        out[f + "/" + n] = l >= 0 ? "-> " + std::string(link, size_t(l)) : ReadFile(f + "/" + n);
#endif
      }
    }
    return out;
  };
  // Kills a rewrite at the first call after which `state` holds.
  auto kill_where = [&](const std::function<bool()>& state) {
    Reset();
    const uint64_t calls = CallsOfOneRewrite();
    for (uint64_t n = 1; n <= calls; ++n) {
      Reset();
      KilledAtCall(n, [&] { Rewrite(); });
      if (state()) return;
    }
    ADD_FAILURE() << "no call leaves that state";
  };
  auto has_record = [&] { return Exists(record); };
  auto nothing_placed = [&] { kill_where([&] { return has_record() && Now() == Old(); }); };
  auto table_placed = [&] {
    kill_where([&] { return has_record() && Now().at(Table()) == New().at(Table()) && Now() != New(); });
  };
  auto stored = [&] {
    Record r;
    EXPECT_TRUE(DecodeRecord(ReadFile(record), r));
    return r;
  };
  auto store = [&](const Record& r) {
    kv::testing::Unlink(record);
    WriteFile(record, EncodeRecord(r));
    kv::testing::SetMode(record, 0600);
  };
  auto new_file_of = [&](size_t i) { return data_ + "/" + stored().entries.at(i).new_name; };
  // Killed while writing over the originals at the first call after which
  // `state` holds.
  auto in_place_where = [&](const std::function<bool()>& state) {
    Reset();
    InjectFault(1, Fault::kFail, EACCES);
    ASSERT_TRUE(Rewrite().ok());
    const uint64_t calls = CountedCalls();
    ClearFault();
    for (uint64_t n = 2; n <= calls; ++n) {
      Reset();
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        InjectFault(1, Fault::kFail, EACCES);
        AddFault(n, Fault::kKill);
        Rewrite();
        _exit(0);
      }
      waitpid(pid, nullptr, 0);
      if (state()) return;
    }
    ADD_FAILURE() << "no call leaves that state";
  };
  // The table new, its memo old.
  auto in_place_mixed = [&] {
    in_place_where([&] { return Now().at(Table()) == New().at(Table()) && Now() != New(); });
  };
  auto in_place_record = [&] {
    for (const auto& n : FolderNames(prog_)) {
      if (n.size() > 7 && n.compare(n.size() - 7, 7, ".commit") == 0) return true;
    }
    return false;
  };

  enum class After { kUntouched, kOursGone, kNew, kOld };
  struct Case {
    const char* what;
    std::function<void()> make;
    CommitProblem problem;
    After after;
    bool moved = false;  // the data folder renamed after the kill
  };
  const bool root = !kWindowsPaths && os::EffectiveUser() == 0;
  const std::vector<Case> cases = {
      {"planted rename", [&] {
         Reset();
         WriteFile(data_ + "/evil", "planted");
         store({"T.DBF", {{"T.DBF", "evil", {}, {}, 0}}});
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"planted copy of the old kind", [&] {
         Reset();
         WriteFile(record, std::string("KVCOMMIT\x01\x00\x00\x00W", 13) + "\x05\x00\x00\x00/etc/x");
       }, CommitProblem::kDamaged, After::kUntouched},
      {"absolute names", [&] {
         nothing_placed();
         Record r = stored();
         r.entries[0].target = Table();
         r.entries[1].new_name = data_ + "/" + r.entries[1].new_name;
         store(r);
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"a link in the record's place", [&] {
         Reset();
         ASSERT_EQ(symlink(Table().c_str(), record.c_str()), 0);
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"other owner", [&] {
         nothing_placed();
         if (root) {
           #ifndef _WIN32
           ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
           #endif
         }
       }, root ? CommitProblem::kNotOurs : CommitProblem::kNone, root ? After::kUntouched : After::kNew},
      {"group-writable", [&] {
         nothing_placed();
         kv::testing::SetMode(record, 0620);
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"foreign target", [&] {
         nothing_placed();
         WriteFile(data_ + "/U.TXT", "another program's");
         Record r = stored();
         r.entries[1].target = "U.TXT";
         store(r);
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"record of another table", [&] {
         nothing_placed();
         Record r = stored();
         r.table = "U.DBF";
         store(r);
       }, CommitProblem::kNotOurs, After::kUntouched},
      {"bad check sum", [&] {
         nothing_placed();
         const std::string f = new_file_of(1);
         WriteFile(f, std::string(ReadFile(f).size(), 'x'));
       }, CommitProblem::kUndone, After::kOursGone},
      {"stale original", [&] {
         nothing_placed();
         WriteFile(Table(), "old table, changed by the application");
       }, CommitProblem::kUndone, After::kOursGone},
      {"target changed", [&] {
         table_placed();
         WriteFile(Table(), "new table, changed by the application");
       }, CommitProblem::kStuck, After::kUntouched},
      {"nothing placed, completed", [&] { nothing_placed(); }, CommitProblem::kNone, After::kNew},
      {"all placed, the record left, the table changed since", [&] {
         kill_where([&] { return has_record() && Now() == New(); });
         WriteFile(Table(), "new table, changed by the application");
       }, CommitProblem::kNone, After::kOursGone},
      {"folder moved after a kill", [&] {
         nothing_placed();
         ASSERT_EQ(rename(data_.c_str(), (dir_ / "moved").c_str()), 0);
       }, CommitProblem::kNone, After::kNew, true},
      {"in place, killed while writing over; other TMPDIR", [&] {
         in_place_mixed();
         kv::testing::MakeDirs(dir_ / "tmp2");
         kv::testing::SetTempFolderForTesting((dir_ / "tmp2"));
       }, CommitProblem::kNone, After::kNew},
      {"in place, killed while writing over; empty TMPDIR", [&] {
         in_place_mixed();
         for (const auto& n : FolderNames(tmp_)) kv::testing::Unlink(tmp_ + "/" + n);
       }, CommitProblem::kNone, After::kNew},
      {"in place, the record another user's", [&] {
         in_place_mixed();
         if (root) {
           for (const auto& n : FolderNames(prog_)) {
             if (n.size() > 7 && n.compare(n.size() - 7, 7, ".commit") == 0) {
               #ifndef _WIN32
               ASSERT_EQ(chown((prog_ + "/" + n).c_str(), 65534, 65534), 0);
               #endif
             }
           }
         }
       }, root ? CommitProblem::kNotOurs : CommitProblem::kNone, root ? After::kUntouched : After::kNew},
      {"in place, nothing written over yet, the table changed since", [&] {
         in_place_where([&] { return in_place_record() && Now() == Old(); });
         WriteFile(Table(), "old table, changed by the application");
       }, CommitProblem::kUndone, After::kOursGone},
      {"in place, partly written over, the memo changed since", [&] {
         in_place_mixed();
         WriteFile(data_ + "/T.DBT", "old memo, changed by the application");
       }, CommitProblem::kStuck, After::kUntouched},
      {"in place, the kept new contents damaged", [&] {
         in_place_mixed();
         // The memo's, not yet written over it.
         for (const auto& n : OurFiles(data_)) {
           const std::string f = data_ + "/" + n;
           if (ReadFile(f) == New().at(data_ + "/T.DBT")) WriteFile(f, std::string(ReadFile(f).size(), '?'));
         }
       }, CommitProblem::kUndone, After::kOld},
  };
  for (const Case& c : cases) {
    c.make();
    kv::testing::SetTempFolderForTesting(tmp_);
    const std::string table = c.moved ? dir_ / "moved/T.DBF" : Table();
    const auto before = snapshot();
    bool changed = false;
    const IoResult r = RecoverTable(RealPath(table), {other_}, changed);
    if (c.moved) {
      ASSERT_EQ(rename((dir_ / "moved").c_str(), data_.c_str()), 0);
    }
    EXPECT_EQ(r.problem, c.problem) << c.what;
    EXPECT_EQ(r.ok(), c.problem == CommitProblem::kNone) << c.what;
    if (!r.ok()) {
      EXPECT_TRUE(r.path == record || r.path.rfind(prog_ + "/.kvKEEP", 0) == 0) << c.what << ": " << r.path;
      EXPECT_FALSE(r.detail.empty() && c.problem != CommitProblem::kDamaged) << c.what;
    }
    auto ours_gone = [&] {
      for (const std::string& f : {data_, other_}) EXPECT_EQ(OurFiles(f), std::vector<std::string>()) << c.what;
      EXPECT_EQ(FolderNames(prog_), std::vector<std::string>()) << c.what;
    };
    switch (c.after) {
      case After::kUntouched: EXPECT_EQ(snapshot(), before) << c.what; break;
      case After::kOursGone: {
        auto expected = before;
        std::erase_if(expected, [](const auto& kv) { return kv.first.find("/.kv") != std::string::npos; });
        EXPECT_EQ(snapshot(), expected) << c.what;
        ours_gone();
        break;
      }
      case After::kNew: EXPECT_EQ(Now(), New()) << c.what; ours_gone(); break;
      case After::kOld: EXPECT_EQ(Now(), Old()) << c.what; ours_gone(); break;
    }
  }
}
#endif

TEST_F(CommitTest, NamesFitTheLimitWhateverTheTablesName) {
  const std::string long_name = data_ + "/" + std::string(250, 'A') + ".DBF";
  WriteFile(long_name, "t");
  TableCommit commit(RealPath(long_name));
  const int like = kv::testing::OpenForReading(long_name);
  int fd = -1;
  ASSERT_TRUE(commit.Add(RealPath(long_name), like, fd).ok());
  kv::testing::CloseFile(like);
  ASSERT_TRUE(WriteAt(fd, "u", 1, 0));
  ASSERT_TRUE(commit.Commit().ok());
  EXPECT_EQ(ReadFile(long_name), "u");
}

// A lock held the POSIX way (fcntl), as file servers and other engines take it.
// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST(LockTest, ARecordLockOfAnotherProcessOrAFlockMakesTheFileInUse) {
  TempDir dir;
  const std::string path = dir / "T.DBF";
  WriteFile(path, std::string(100, 'x'));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 1000000;  // a record lock far past the end, as xBase engines place them
    range.l_len = 1;
    if (fcntl(fd, F_SETLK, &range) != 0) _exit(2);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const int fd = open(path.c_str(), O_RDWR);
  EXPECT_EQ(LockExclusive(fd), EWOULDBLOCK);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(LockExclusive(fd), 0);
  const int second = open(path.c_str(), O_RDWR);
  EXPECT_EQ(LockExclusive(second), EWOULDBLOCK);  // our own first lock counts too
  close(second);
  close(fd);
  close(ready[0]);
  close(ready[1]);
}
#endif

// Several tables committed together, their waits shared: each table still
// all old or all new, and never a later one new while an earlier one is old.
// The tables committed in one batch, or in a stream of two batches (A, then
// B and C) whose steps share their folder syncs, as the conversion job makes
// them.
enum class Way { kTogether, kStreamed };

class BatchCommitTest : public ::testing::TestWithParam<Way> {
 protected:
  static constexpr const char* kTables[] = {"A", "B", "C"};

  void SetUp() override {
    kv::testing::SetTempFolderForTesting((dir_ / "tmp"));
    kv::testing::MakeDirs(dir_ / "tmp");
    Reset();
  }
  void TearDown() override {
    ClearFault();
    kv::testing::SetTempFolderForTesting("");
  }

  void Reset() {
    for (const auto& n : FolderNames(dir_.path())) {
      if (n != "tmp") kv::testing::Unlink(dir_ / n);
    }
    for (const char* t : kTables) {
      WriteFile(dir_ / (std::string(t) + ".DBF"), std::string("old table ") + t);
      WriteFile(dir_ / (std::string(t) + ".DBT"), std::string("old memo ") + t);
    }
  }

  // 'o' or 'n' for each table, '?' for a torn one.
  std::string States() {
    std::string out;
    for (const char* t : kTables) {
      bool changed = false;
      EXPECT_TRUE(RecoverTable(RealPath(dir_ / (std::string(t) + ".DBF")), {}, changed).ok());
      const std::string table = ReadFile(dir_ / (std::string(t) + ".DBF"));
      const std::string memo = ReadFile(dir_ / (std::string(t) + ".DBT"));
      if (table == std::string("old table ") + t && memo == std::string("old memo ") + t) {
        out += 'o';
      } else if (table == std::string("new table ") + t && memo == std::string("new memo ") + t) {
        out += 'n';
      } else {
        out += '?';
      }
    }
    return out;
  }

  IoResult CommitAll(TableCommit::RecordRemoval removal = TableCommit::RecordRemoval::kNow,
                     const std::function<void()>& before_the_commits_go = nullptr) {
    std::vector<std::unique_ptr<TableCommit>> commits;
    std::vector<TableCommit*> batch;
    for (const char* t : kTables) {
      const std::string table = dir_ / (std::string(t) + ".DBF");
      commits.push_back(std::make_unique<TableCommit>(RealPath(table)));
      for (const auto& [ext, bytes] : {std::pair{".DBF", "new table "}, std::pair{".DBT", "new memo "}}) {
        const std::string path = dir_ / (std::string(t) + ext);
        const std::string content = bytes + std::string(t);
        const int like = kv::testing::OpenForReading(path);
        int fd = -1;
        IoResult r = commits.back()->Add(RealPath(path), like, fd);
        kv::testing::CloseFile(like);
        if (!r.ok()) return r;
        if (!WriteAt(fd, content.data(), content.size(), 0)) return {errno, path};
      }
      batch.push_back(commits.back().get());
    }
    const IoResult r = GetParam() == Way::kTogether ? TableCommit::CommitTogether(batch, removal)
                                                    : Streamed(batch, removal);
    if (before_the_commits_go) before_the_commits_go();
    return r;
  }

  // As the job's two commit threads go, one after the other: the first
  // failure stops every later batch, and a batch with records on disk is
  // always put in place.
  static IoResult Streamed(const std::vector<TableCommit*>& all, TableCommit::RecordRemoval removal) {
    IoResult failure;
    auto note = [&](const IoResult& r) {
      if (failure.ok()) failure = r;
    };
    CommitBatch first(std::span<TableCommit* const>(all.data(), 1));
    note(first.failure());
    CommitBatch::Step step = CommitBatch::FinishAndPlace(nullptr, &first, removal);
    note(step.failure);
    const bool stopped = !failure.ok();
    CommitBatch* placed = step.next_placed ? &first : nullptr;
    std::optional<CommitBatch> rest;
    if (!stopped) {
      rest.emplace(std::span<TableCommit* const>(all.data() + 1, all.size() - 1));
      note(rest->failure());
    }
    step = CommitBatch::FinishAndPlace(placed, step.failure.ok() && rest ? &*rest : nullptr, removal);
    note(step.failure);
    if (step.next_placed) note(CommitBatch::FinishAndPlace(&*rest, nullptr, removal).failure);
    return failure;
  }

  // Old tables only after the new ones, and nothing of ours left behind.
  void ExpectInOrder(const std::string& states, const std::string& what) {
    EXPECT_EQ(states.find('?'), std::string::npos) << what << ": " << states;
    EXPECT_TRUE(states.find('n', states.find('o')) == std::string::npos || states.find('o') == std::string::npos)
        << what << ": " << states;
    EXPECT_EQ(OurFiles(dir_.path()), std::vector<std::string>()) << what;
    EXPECT_EQ(OurFiles(dir_ / "tmp"), std::vector<std::string>()) << what;
  }

  uint64_t Calls() {
    InjectFault(0);
    EXPECT_TRUE(CommitAll().ok());
    const uint64_t calls = CountedCalls();
    ClearFault();
    EXPECT_EQ(States(), "nnn");
    return calls;
  }

  TempDir dir_;
};

TEST_P(BatchCommitTest, AFailureAtAnyCallLeavesEarlierTablesNewAndLaterOnesOld) {
  const uint64_t calls = Calls();
  for (uint64_t n = 1; n <= calls; ++n) {
    Reset();
    InjectFault(n, Fault::kFail, n % 2 ? EIO : ENOSPC);
    const bool ok = CommitAll().ok();
    ClearFault();
    const std::string states = States();
    EXPECT_FALSE(ok && states != "nnn") << "call " << n << ": " << states;
    ExpectInOrder(states, "failure at call " + std::to_string(n));
  }
}

// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_P(BatchCommitTest, AKillAtAnyCallLeavesEarlierTablesNewAndLaterOnesOld) {
  const uint64_t calls = Calls();
  for (uint64_t n = 1; n <= calls; ++n) {
    Reset();
    const int status = KilledAtCall(n, [&] { CommitAll(); });
    EXPECT_TRUE(Killed(status)) << n;
    ExpectInOrder(States(), "kill at call " + std::to_string(n));
  }
}
#endif

// A kill at a file call (a forked child): POSIX only.
#ifndef _WIN32
TEST_P(BatchCommitTest, APowerCutAtAnyCallLeavesEarlierTablesNewAndLaterOnesOld) {
  const uint64_t calls = Calls();
  const std::string stash = dir_ / "stash";
  for (CutModel model : {CutModel::kDropAll, CutModel::kNewNamesLost, CutModel::kAnyOf}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      Reset();
      KilledAtCall(n, [&] {
        PowerCutScope cut(stash);
        CommitAll();
      });
      CutPower(stash, model, unsigned(n));
      ExpectInOrder(States(), "model " + std::to_string(int(model)) + ", power cut at call " + std::to_string(n));
    }
  }
}
#endif

// Records left for the holder of the commits to remove: a process that ends
// before that leaves records that the next open completes to nothing.
TEST_P(BatchCommitTest, RecordsKeptUntilTheCommitsGoAreCompletedToNothing) {
  ASSERT_TRUE(CommitAll(TableCommit::RecordRemoval::kWhenDone, [&] {
                EXPECT_EQ(OurFiles(dir_.path()).size(), 3u);
              }).ok());
  EXPECT_EQ(OurFiles(dir_.path()), std::vector<std::string>());
#ifndef _WIN32
  // A process that ends with its records left (a forked one: POSIX only).
  Reset();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CommitAll(TableCommit::RecordRemoval::kWhenDone, [] { _exit(0); });
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(OurFiles(dir_.path()).size(), 3u);
  const std::string states = States();
  EXPECT_EQ(states, "nnn");
  ExpectInOrder(states, "after the records were left");
#endif
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchCommitTest, ::testing::Values(Way::kTogether, Way::kStreamed),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return info.param == Way::kTogether ? "Together" : "Streamed";
                         });

}  // namespace
}  // namespace kv::base
