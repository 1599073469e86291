#include "platform/base/table_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/testing/killed_child.h"
#include "platform/testing/temp_dir.h"

namespace kv::base {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

using kv::testing::FolderNames;
using kv::testing::KilledAtCall;
using kv::testing::OurFiles;

// A table, its memo beside it and an index reached through a link into a
// second folder; the temporary folder a third. Everything a commit may touch.
class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_ / "data";
    other_ = dir_ / "other";
    tmp_ = dir_ / "tmp";
    kv::testing::MakeDirs(data_);
    kv::testing::MakeDirs(other_);
    kv::testing::MakeDirs(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    Reset();
  }
  void TearDown() override {
    ClearFault();
    unsetenv("TMPDIR");
  }

  void Reset() {
    for (const auto& n : FolderNames(data_)) kv::testing::Unlink(data_ + "/" + n);
    for (const auto& n : FolderNames(other_)) kv::testing::Unlink(other_ + "/" + n);
    for (const auto& n : FolderNames(tmp_)) kv::testing::Unlink(tmp_ + "/" + n);
    for (const auto& [path, bytes] : Old()) WriteFile(path, bytes);
    kv::testing::SetMode(Table(), 0640);
    ASSERT_EQ(symlink((other_ + "/T.NTX").c_str(), (data_ + "/T.NTX").c_str()), 0);
  }
  std::string Table() const { return data_ + "/T.DBF"; }
  std::map<std::string, std::string> Old() const {
    return {{data_ + "/T.DBF", "old table"}, {data_ + "/T.DBT", "old memo"}, {other_ + "/T.NTX", "old index"}};
  }
  std::map<std::string, std::string> New() const {
    return {{data_ + "/T.DBF", "new table, longer"}, {data_ + "/T.DBT", "new memo"}, {other_ + "/T.NTX", "new"}};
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
      const int like = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      int fd = -1;
      IoResult r = commit.Add(RealPath(path), like, fd);
      close(like);
      if (!r.ok()) return r;
      if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) return {errno, path};
    }
    return commit.Commit();
  }

  // After the next open's recovery: all old or all new, and nothing of ours left.
  void ExpectWholeSetAfterRecovery(const std::string& what) {
    bool changed = false;
    ASSERT_TRUE(RecoverTable(RealPath(Table()), {other_}, changed).ok()) << what;
    const auto now = Now();
    EXPECT_TRUE(now == Old() || now == New()) << what << ": " << now.begin()->second;
    for (const std::string& f : {data_, other_, tmp_}) EXPECT_EQ(OurFiles(f), std::vector<std::string>()) << what;
    struct stat st {};
    ASSERT_EQ(lstat((data_ + "/T.NTX").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
    ASSERT_EQ(stat(Table().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
  }

  uint64_t CallsOfOneRewrite() {
    InjectFault(0);
    EXPECT_TRUE(Rewrite().ok());
    const uint64_t calls = CountedCalls();
    ClearFault();
    return calls;
  }

  TempDir dir_;
  std::string data_, other_, tmp_;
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
    const std::string record = data_ + "/" + OwnTag(RealPath(Table())) + ".commit";
    if (access(record.c_str(), F_OK) != 0 && Now() != New()) {
      // Failed before the record: nothing of the originals was touched.
      EXPECT_EQ(Now(), Old()) << n;
    }
    ExpectWholeSetAfterRecovery("failure at call " + std::to_string(n));
  }
}

TEST_F(CommitTest, AKillAtAnyCallIsCompletedOrUndoneByTheNextOpen) {
  const uint64_t calls = CallsOfOneRewrite();
  for (uint64_t n = 1; n <= calls + 1; ++n) {
    Reset();
    const int status = KilledAtCall(n, [&] { Rewrite(); });
    if (n <= calls) {
      EXPECT_TRUE(WIFSIGNALED(status)) << n;
    }
    ExpectWholeSetAfterRecovery("kill at call " + std::to_string(n));
  }
}

TEST_F(CommitTest, AFolderThatRefusesNewFilesGetsTheContentsWrittenOver) {
  struct stat before {};
  ASSERT_EQ(stat(Table().c_str(), &before), 0);
  // The first create, beside the table, is refused as a folder without write
  // permission refuses it; the rest go as usual.
  InjectFault(1, Fault::kFail, EACCES);
  ASSERT_TRUE(Rewrite().ok());
  ClearFault();
  EXPECT_EQ(Now(), New());
  struct stat after {};
  ASSERT_EQ(stat(Table().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written over
  ExpectWholeSetAfterRecovery("in place");
}

TEST_F(CommitTest, AKillWhileWritingOverIsRedoneByTheNextOpen) {
  // Calls of an in-place rewrite: the refused create, then the others.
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
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ExpectWholeSetAfterRecovery("in-place kill at call " + std::to_string(n));
  }
}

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
  for (const auto& n : ours) EXPECT_NE(access((data_ + "/" + n).c_str(), F_OK), 0) << n;
  EXPECT_TRUE(OurFiles(tmp_).empty());
  EXPECT_TRUE(OurFiles(other_).empty());
  for (const auto& n : theirs) EXPECT_EQ(ReadFile(data_ + "/" + n), "x") << n;
  EXPECT_EQ(Now(), Old());
}

TEST_F(CommitTest, ADamagedRecordIsRefusedAndTouchesNothing) {
  const std::string record = data_ + "/" + OwnTag(RealPath(Table())) + ".commit";
  WriteFile(record, "KVCOMMIT\x01\x00\x00\x00R garbage");
  bool changed = false;
  const IoResult r = RecoverTable(RealPath(Table()), {}, changed);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.path, record);
  EXPECT_EQ(Now(), Old());
  EXPECT_EQ(ReadFile(record).substr(0, 8), "KVCOMMIT");
}

TEST_F(CommitTest, ARecordInTheTemporaryFolderThatOthersMayWriteIsNotActedOn) {
  // A record planted where everyone may write would copy its files over the table.
  const std::string planted = tmp_ + "/" + OwnTag(RealPath(Table())) + ".Zz000000.new";
  WriteFile(planted, "planted");
  const std::string record = tmp_ + "/" + OwnTag(RealPath(Table())) + ".commit";
  // A whole record that copies the planted file over the table.
  std::string bytes = "KVCOMMIT";
  bytes += std::string("\x01\x00\x00\x00", 4);
  bytes += 'W';
  auto put = [&](const std::string& s) {
    char len[4];
    for (int i = 0; i < 4; ++i) len[i] = static_cast<char>((s.size() >> (8 * i)) & 0xFF);
    bytes.append(len, 4);
    bytes += s;
  };
  put(planted);
  put(RealPath(Table()));
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xFF);
  WriteFile(record, bytes);
  kv::testing::SetMode(record, 0666);
  bool changed = false;
  EXPECT_FALSE(RecoverTable(RealPath(Table()), {}, changed).ok());
  EXPECT_EQ(Now(), Old());
  kv::testing::SetMode(record, 0600);
  EXPECT_TRUE(RecoverTable(RealPath(Table()), {}, changed).ok());  // our own record is completed
  EXPECT_EQ(ReadFile(Table()), "planted");
}

TEST_F(CommitTest, NamesFitTheLimitWhateverTheTablesName) {
  const std::string long_name = data_ + "/" + std::string(250, 'A') + ".DBF";
  WriteFile(long_name, "t");
  TableCommit commit(RealPath(long_name));
  const int like = open(long_name.c_str(), O_RDONLY | O_CLOEXEC);
  int fd = -1;
  ASSERT_TRUE(commit.Add(RealPath(long_name), like, fd).ok());
  close(like);
  ASSERT_TRUE(WriteAt(fd, "u", 1, 0));
  ASSERT_TRUE(commit.Commit().ok());
  EXPECT_EQ(ReadFile(long_name), "u");
}

// A lock held the POSIX way (fcntl), as file servers and other engines take it.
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
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    kv::testing::MakeDirs(dir_ / "tmp");
    Reset();
  }
  void TearDown() override {
    ClearFault();
    unsetenv("TMPDIR");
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
        const int like = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int fd = -1;
        IoResult r = commits.back()->Add(RealPath(path), like, fd);
        close(like);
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

TEST_P(BatchCommitTest, AKillAtAnyCallLeavesEarlierTablesNewAndLaterOnesOld) {
  const uint64_t calls = Calls();
  for (uint64_t n = 1; n <= calls; ++n) {
    Reset();
    const int status = KilledAtCall(n, [&] { CommitAll(); });
    EXPECT_TRUE(WIFSIGNALED(status)) << n;
    ExpectInOrder(States(), "kill at call " + std::to_string(n));
  }
}

// Records left for the holder of the commits to remove: a process that ends
// before that leaves records that the next open completes to nothing.
TEST_P(BatchCommitTest, RecordsKeptUntilTheCommitsGoAreCompletedToNothing) {
  ASSERT_TRUE(CommitAll(TableCommit::RecordRemoval::kWhenDone, [&] {
                EXPECT_EQ(OurFiles(dir_.path()).size(), 3u);
              }).ok());
  EXPECT_EQ(OurFiles(dir_.path()), std::vector<std::string>());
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
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchCommitTest, ::testing::Values(Way::kTogether, Way::kStreamed),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return info.param == Way::kTogether ? "Together" : "Streamed";
                         });

}  // namespace
}  // namespace kv::base
