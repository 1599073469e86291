// Every rewrite of a table's files, all or nothing: a failure or a kill at
// each create, write, fsync and rename of one table's transaction leaves the
// old set or, once the next open has completed the commit, the new one, and no
// file of ours behind.
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "engine/convert_job.h"
#include "engine/indexes.h"
#include "engine/keyfuncs.h"
#include "engine/letters.h"
#include "engine/reindex_job.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/base/file_io.h"
#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/table_commit.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/testing/killed_child.h"
#include "platform/testing/power_cut.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/make_table.h"
#include "platform/xbase/workarea.h"

namespace kv {
namespace {

using kv::testing::JobTest;
using kv::testing::ReadFile;
using kv::testing::KilledAtCall;
using kv::testing::TempDir;

using Files = std::map<std::string, std::string>;  // name -> bytes

// A file's bytes less a table's date of last change (header bytes 1-3): runs
// on either side of midnight differ there.
std::string Comparable(const std::string& name, std::string bytes) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DBF") == 0 && bytes.size() > 4) {
    bytes.replace(1, 3, 3, '\0');
  }
  return bytes;
}

// Every file in `folder` and in `temp` (named "tmp/..."), so that a file left
// behind anywhere makes the set differ.
Files Snapshot(const std::string& folder, const std::string& temp) {
  Files out;
  for (const auto& [dir, prefix] : {std::pair{folder, std::string()}, std::pair{temp, std::string("tmp/")}}) {
    for (const std::string& n : kv::testing::FolderNames(dir)) {
      base::os::Info st;
      const std::string path = dir + "/" + n;
      if (!base::os::InfoAt(path, st, false)) continue;
      if (st.kind == base::os::Kind::kLink) {
        out[prefix + n] = "link";
        continue;
      }
      if (st.kind == base::os::Kind::kFolder) continue;  // the tests' own folders
      out[prefix + n] = Comparable(n, ReadFile(path));
    }
  }
  return out;
}

std::string Describe(const Files& now, const Files& old_set, const Files& new_set) {
  std::string out;
  for (const auto& [name, bytes] : now) {
    const auto o = old_set.find(name);
    const auto n = new_set.find(name);
    const char* state = o != old_set.end() && o->second == bytes   ? "old"
                        : n != new_set.end() && n->second == bytes ? "new"
                                                                   : "other";
    out += name + ":" + state + " ";
  }
  return out;
}

// Each file old or new on its own: the reindex job replaces each index file
// whole and goes on with the next one when one fails, as a table's index files
// do not depend on each other.
bool EachFileOldOrNew(const Files& now, const Files& old_set, const Files& new_set) {
  if (now.size() != old_set.size()) return false;
  for (const auto& [name, bytes] : now) {
    const auto o = old_set.find(name);
    const auto n = new_set.find(name);
    if ((o == old_set.end() || o->second != bytes) && (n == new_set.end() || n->second != bytes)) return false;
  }
  return true;
}

struct Work {
  const char* label;
  bool each_file_alone;  // else the whole set
  std::array<bool, 3> options;
  std::function<void(testing::FakeWindow&, const std::string& table)> run;
};

void Convert(testing::FakeWindow& w, const std::string& table) {
  w.SetPaths({table});
  RADI(w, cp::CodePage::k852);
}

const Work kWorks[] = {
    {"ConvertPackReindex", false, {true, true, false}, Convert},
    {"ConvertKeepingEveryRecord", false, {false, true, false}, Convert},
    {"MemoOnlyTableNotConvertedButPacked", false, {true, true, true}, Convert},
    {"ReindexJob", true, {true, true, false},
     [](testing::FakeWindow& w, const std::string& table) {
       w.SetPaths({table});
       SVEREINDEKSIRAJ(w, cp::CodePage::k852);
     }},
    {"WorkAreaPack", false, {true, true, false},
     [](testing::FakeWindow&, const std::string& table) {
       xb::Select(1);
       xb::Use(table);
       xb::Pack();
       xb::CloseArea();
     }},
};

// The tests that fail or end the process at each call: the temporary folder
// a folder of the test's own, every file removed before each try.
class SweepTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kv::testing::SetTempFolderForTesting(temp_.path());
  }
  void TearDown() override {
    base::ClearFault();
    kv::testing::SetTempFolderForTesting("");
    JobTest::TearDown();
  }
  void Clear() {
    for (const auto& [name, bytes] : Snapshot(data_.path(), temp_.path())) {
      unlink((name.rfind("tmp/", 0) == 0 ? temp_ / name.substr(4) : data_ / name).c_str());
    }
  }

  TempDir temp_;
  TempDir stash_;  // the power cuts' journal, on the data's file system
};

class RewriteSweep : public SweepTest, public ::testing::WithParamInterface<Work> {
 protected:
  // The small folder of one table: memo, a deleted record, two index files.
  std::string Arrange() {
    Clear();
    return KupciTable("T", {{"T_NA.NTX", "KUPCI_NA.NTX"}, {"T_YU.NTX", "KUPCI_YU.NTX"}});
  }

  void Run(const std::string& table) {
    testing::FakeWindow w;
    w.hidden = true;
    w.options = GetParam().options;
    GetParam().run(w, table);
  }

  // What the next run's first open leaves.
  Files AfterNextOpen(const std::string& table) {
    xb::CloseAll();
    xb::Select(1);
    xb::Use(table);
    xb::CloseArea();
    return Snapshot(data_.path(), temp_.path());
  }

  bool Whole(const Files& now, const Files& old_set, const Files& new_set) const {
    if (GetParam().each_file_alone) return EachFileOldOrNew(now, old_set, new_set);
    return now == old_set || now == new_set;
  }
};

TEST_P(RewriteSweep, AFailureAtEveryCallLeavesTheOldSetOrTheNew) {
  std::string table = Arrange();
  const Files old_set = Snapshot(data_.path(), temp_.path());
  base::InjectFault(0);
  Run(table);
  const uint64_t calls = base::CountedCalls();
  base::ClearFault();
  const Files new_set = Snapshot(data_.path(), temp_.path());
  ASSERT_NE(new_set, old_set);
  ASSERT_GT(calls, 8u);
  for (uint64_t n = 1; n <= calls; ++n) {
    table = Arrange();
    base::InjectFault(n, base::Fault::kFail, n % 2 ? EIO : ENOSPC);
    try {
      Run(table);
    } catch (const xb::Error&) {
      // Not caught by the job: it would end the program through the error report.
    }
    base::ClearFault();
    const Files now = AfterNextOpen(table);
    EXPECT_TRUE(Whole(now, old_set, new_set)) << "call " << n << ": " << Describe(now, old_set, new_set);
  }
}

TEST_P(RewriteSweep, AKillAtEveryCallLeavesTheOldSetOrTheNew) {
  std::string table = Arrange();
  const Files old_set = Snapshot(data_.path(), temp_.path());
  base::InjectFault(0);
  Run(table);
  const uint64_t calls = base::CountedCalls();
  base::ClearFault();
  const Files new_set = Snapshot(data_.path(), temp_.path());
  for (uint64_t n = 1; n <= calls; ++n) {
    table = Arrange();
    EXPECT_TRUE(kv::testing::Killed(KilledAtCall(n, [&] { Run(table); }))) << "call " << n;
    const Files now = AfterNextOpen(table);
    EXPECT_TRUE(Whole(now, old_set, new_set)) << "call " << n << ": " << Describe(now, old_set, new_set);
  }
}

// The same points as power cuts: what the disk kept of the run (nothing
// unsynced, or a folder's entries out of order) opens as the old set or the new.
TEST_P(RewriteSweep, APowerCutAtEveryCallLeavesTheOldSetOrTheNew) {
  std::string table = Arrange();
  const Files old_set = Snapshot(data_.path(), temp_.path());
  base::InjectFault(0);
  Run(table);
  const uint64_t calls = base::CountedCalls();
  base::ClearFault();
  const Files new_set = Snapshot(data_.path(), temp_.path());
  for (testing::CutModel model : {testing::CutModel::kDropAll, testing::CutModel::kNewNamesLost}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      table = Arrange();
      KilledAtCall(n, [&] {
        testing::PowerCutScope cut(stash_.path());
        Run(table);
      });
      testing::CutPower(stash_.path(), model);
      const Files now = AfterNextOpen(table);
      EXPECT_TRUE(Whole(now, old_set, new_set))
          << "model " << int(model) << ", call " << n << ": " << Describe(now, old_set, new_set);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Works, RewriteSweep, ::testing::ValuesIn(kWorks),
                         [](const auto& info) { return std::string(info.param.label); });

// The conversion job over three tables, which it works on ahead of their
// turn and commits behind it: a failure or a kill at any call leaves each
// table's set old or new and nothing of ours behind once each table is opened
// again, and a table whose row the job never reached stays as it was.
class JobSweep : public SweepTest {
 protected:
  static constexpr const char* kNames[] = {"A", "B", "C"};

  std::vector<std::string> Arrange() {
    Clear();
    std::vector<std::string> tables;
    for (const std::string n : kNames) {
      tables.push_back(KupciTable(n, {{n + "_NA.NTX", "KUPCI_NA.NTX"}, {n + "_YU.NTX", "KUPCI_YU.NTX"}}));
    }
    return tables;
  }

  // The rows' statuses as the job left them, also when it ends by a failure
  // it does not catch, which is thrown on.
  void Run(const std::vector<std::string>& tables, std::vector<std::string>* statuses = nullptr) {
    testing::FakeWindow w;
    w.hidden = true;
    w.options = {true, true, false};
    w.SetPaths(tables);
    struct Keep {
      testing::FakeWindow& w;
      std::vector<std::string>* out;
      ~Keep() {
        if (out == nullptr) return;
        out->clear();
        for (const FileRow& r : w.rows) out->push_back(r.status);
      }
    } keep{w, statuses};
    RADI(w, cp::CodePage::k852);
  }

  // Each table's files, by the name they start with; "" holds the others.
  static std::map<std::string, Files> ByTable(const Files& all) {
    std::map<std::string, Files> out;
    for (const auto& [name, bytes] : all) {
      const std::string owner = name.substr(0, name.find_first_of("._"));
      const bool ours = std::find(std::begin(kNames), std::end(kNames), owner) != std::end(kNames);
      out[ours ? owner : ""][name] = bytes;
    }
    return out;
  }

  // 'o' or 'n' for each table once opened again, '?' for a mixed one; '!'
  // at the end when a file of no table is left.
  std::string States(const std::vector<std::string>& tables) {
    xb::CloseAll();
    for (const std::string& t : tables) {
      xb::Select(1);
      xb::Use(t);
      xb::CloseArea();
    }
    auto now = ByTable(Snapshot(data_.path(), temp_.path()));
    std::string out;
    for (const std::string n : kNames) out += now[n] == old_[n] ? 'o' : now[n] == new_[n] ? 'n' : '?';
    if (!now[""].empty()) out += '!';
    return out;
  }

  uint64_t Calls() {
    const std::vector<std::string> tables = Arrange();
    old_ = ByTable(Snapshot(data_.path(), temp_.path()));
    base::InjectFault(0);
    Run(tables);
    const uint64_t calls = base::CountedCalls();
    base::ClearFault();
    new_ = ByTable(Snapshot(data_.path(), temp_.path()));
    EXPECT_EQ(States(tables), "nnn");
    return calls;
  }

  std::map<std::string, Files> old_, new_;
};

TEST_F(JobSweep, AFailureAtEveryCallLeavesEveryTableTheJobDidNotReachAsItWas) {
  const uint64_t calls = Calls();
  ASSERT_GT(calls, 30u);
  for (uint64_t n = 1; n <= calls; ++n) {
    const std::vector<std::string> tables = Arrange();
    base::InjectFault(n, base::Fault::kFail, n % 2 ? EIO : ENOSPC);
    std::vector<std::string> statuses;
    bool ended = false;
    try {
      Run(tables, &statuses);
    } catch (const xb::Error&) {
      // Not caught by the job: it would end the program through the error report.
      ended = true;
    }
    base::ClearFault();
    const std::string states = States(tables);
    EXPECT_EQ(states.find_first_of("?!"), std::string::npos) << "call " << n << ": " << states;
    ASSERT_EQ(statuses.size(), tables.size());
    // A row shown "OK" is new, one left "Radim" by a failure the job caught is
    // old. The row a failure that ends the job concerns is the last one left
    // "Radim", and every row after it is as it was; those are untouched,
    // though the work on them was done ahead, but where the failing row was
    // put in place whole before the failure (then it was the folder's sync,
    // which served the later ones too).
    const auto last_radim = std::find(statuses.rbegin(), statuses.rend(), "Radim");
    const size_t failing = ended && last_radim != statuses.rend() ? statuses.rend() - last_radim - 1 : tables.size();
    if (ended) EXPECT_LT(failing, tables.size()) << "call " << n;
    for (size_t i = 0; i < tables.size(); ++i) {
      if (i < failing) {
        EXPECT_EQ(states[i], statuses[i] == "OK" ? 'n' : 'o') << "call " << n << ": " << states;
      } else if (i > failing) {
        EXPECT_EQ(statuses[i], "") << "call " << n;
        if (states[failing] == 'o') EXPECT_EQ(states[i], 'o') << "call " << n << ": " << states;
      }
    }
  }
}

TEST_F(JobSweep, AKillAtEveryCallLeavesEachTableOldOrNew) {
  const uint64_t calls = Calls();
  for (uint64_t n = 1; n <= calls; ++n) {
    const std::vector<std::string> tables = Arrange();
    const int status = KilledAtCall(n, [&] { Run(tables); });
    const std::string states = States(tables);
    EXPECT_EQ(states.find_first_of("?!"), std::string::npos) << "call " << n << ": " << states;
    // Commits that come together share their folder syncs, so a run may make
    // fewer calls than the one counted; it then went to its end.
    if (!kv::testing::Killed(status)) {
      EXPECT_EQ(states, "nnn") << "call " << n;
    }
  }
}

// Power cuts at the same points, each way the disk may have kept the run:
// nothing unsynced, or a folder's entries out of order.
class JobPowerCut : public JobSweep, public ::testing::WithParamInterface<testing::CutModel> {};

TEST_P(JobPowerCut, AtEveryCallLeavesEachTableOldOrNew) {
  const uint64_t calls = Calls();
  for (uint64_t n = 1; n <= calls; ++n) {
    const std::vector<std::string> tables = Arrange();
    KilledAtCall(n, [&] {
      testing::PowerCutScope cut(stash_.path());
      Run(tables);
    });
    testing::CutPower(stash_.path(), GetParam());
    const std::string states = States(tables);
    EXPECT_EQ(states.find_first_of("?!"), std::string::npos) << "call " << n << ": " << states;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, JobPowerCut,
                         ::testing::Values(testing::CutModel::kDropAll, testing::CutModel::kNewNamesLost),
                         [](const auto& info) {
                           return info.param == testing::CutModel::kDropAll ? "DropAll" : "NewNamesLost";
                         });

class TableRewriteTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kv::testing::SetTempFolderForTesting(temp_.path());
    w_.hidden = true;
  }
  void TearDown() override {
    kv::testing::SetTempFolderForTesting("");
    JobTest::TearDown();
  }
  TempDir temp_;
};

// A record the next run may not act on, or may only roll back: one line in
// the error log that names it and says what was found, the table left as
// the record's check leaves it, and the job goes on with the next table.
TEST_F(TableRewriteTest, ARecordNotToActOnIsOneErrorLogLineAndTheJobGoesOn) {
  struct Case {
    const char* what;
    xb::dbf::Fault fault;
    bool record_stays;
  };
  const Case cases[] = {
#ifndef _WIN32
      // Permission bits: POSIX only.
      {"writable by others", xb::dbf::Fault::kCommitNotOurs, true},
#endif
      {"its new file not what was written", xb::dbf::Fault::kCommitUndone, false},
  };
  for (const Case& c : cases) {
    for (const auto& n : kv::testing::FolderNames(data_.path())) kv::testing::Unlink(data_ / n);
    std::remove(ErrLogPath().c_str());
    const std::string t = KupciTable("T", {{"T_NA.NTX", "KUPCI_NA.NTX"}});
    const std::string u = KupciTable("U", {{"U_NA.NTX", "KUPCI_NA.NTX"}});
    const std::string tag = base::OwnTag(t);
    const std::string record = data_ / base::RecordName(tag);
    const std::string fresh = data_ / (tag + ".Ab12Cd34.new");
    kv::testing::WriteFile(fresh, "not what the record says");
    base::Record r{"T.DBF", {{"T.DBF", tag + ".Ab12Cd34.new", {}, {}, 0}}};
    kv::testing::WriteFile(record, base::EncodeRecord(r));
    kv::testing::SetMode(record, c.record_stays ? 0666 : 0600);
    const Files before = Snapshot(data_.path(), temp_.path());
    testing::FakeWindow w;
    w.hidden = true;
    w.SetPaths({t, u});
    RADI(w, cp::CodePage::k852);

    const auto err = ErrLog();
    ASSERT_EQ(err.size(), 1u) << c.what;
    EXPECT_EQ(err[0].rfind(kv::testing::W("Greška otvaranja baze:") + t + "\t", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(xb::dbf::Description(c.fault)), std::string::npos) << c.what << ": " << err[0];
    EXPECT_NE(err[0].find(record), std::string::npos) << c.what << ": " << err[0];
    EXPECT_EQ(w.rows[0].status, "Radim") << c.what;
    EXPECT_EQ(w.rows[1].status, "OK") << c.what;
    const Files after = Snapshot(data_.path(), temp_.path());
    for (const auto& [name, bytes] : before) {
      if (name[0] == 'U') continue;
      const bool ours = name.rfind(".kvTMP", 0) == 0;
      if (ours && !c.record_stays) {
        EXPECT_EQ(after.count(name), 0u) << c.what << ": " << name;
      } else {
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << c.what << ": " << name;
      }
    }
  }
}

struct IndexFailure {
  const char* label;
  // Makes T_YU.NTX fail to open; what it returns lives during the job.
  std::function<std::shared_ptr<void>(const std::string& index)> arrange;
};

class IndexThatCannotBeOpened : public TableRewriteTest, public ::testing::WithParamInterface<IndexFailure> {};

TEST_P(IndexThatCannotBeOpened, KeepsTheWholeTableAsItWas) {
  const std::string table = KupciTable("T", {{"T_NA.NTX", "KUPCI_NA.NTX"}, {"T_YU.NTX", "KUPCI_YU.NTX"}});
  const auto held = GetParam().arrange(data_ / "T_YU.NTX");
  const Files before = Snapshot(data_.path(), temp_.path());
  w_.SetPaths({table});
  RADI(w_, cp::CodePage::k852);
  EXPECT_TRUE(Snapshot(data_.path(), temp_.path()) == before);
  const auto err = ErrLog();
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].rfind(kv::testing::W("Greška na bazi:") + table + "\t", 0), 0u) << err[0];
  // Shown as a table left as it was, like one that failed to open.
  EXPECT_EQ(w_.rows[0].status, "Radim");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexThatCannotBeOpened,
    ::testing::Values(
        IndexFailure{"KeyNamesAMissingField",
                     [](const std::string& index) {
                       kv::testing::PatchIndexKey(index, "NEMA_POLJA");
                       return std::shared_ptr<void>();
                     }},
        IndexFailure{"ReadOnly",
                     [](const std::string& index) {
                       kv::testing::SetMode(index, 0444);
                       return std::shared_ptr<void>();
                     }},
        IndexFailure{"LockedByAnotherProgram",
                     [](const std::string& index) { return std::make_shared<kv::testing::LockHolder>(index); }},
        IndexFailure{"RecordLockedByAnotherProgram",
                     [](const std::string& index) {
                       return std::make_shared<kv::testing::LockHolder>(index, kv::testing::LockKind::kRecord);
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

// The number of the record whose first field reads `key`, 0 if none.
uint32_t RecordOf(xb::Table& t, const std::string& key) {
  for (t.GoTop(); !t.Eof(); t.Skip(1)) {
    if (std::string(t.RawField(1)).find(key) != std::string::npos) return t.RecNo();
  }
  return 0;
}

// The type and bytes of the FPT value a record's memo field points to.
std::pair<uint32_t, std::string> FptValue(const std::string& dbf, const std::string& key) {
  auto t = xb::Table::Open(dbf, std::nullopt);
  t->GoTo(RecordOf(*t, key));
  const uint64_t block = std::stoull(std::string(t->RawField(7)));
  const std::string memo = t->memo_path();
  t->Close();
  const std::string bytes = ReadFile(memo);
  const size_t at = block * 64;
  auto be32 = [&](size_t i) {
    return uint32_t(uint8_t(bytes[i])) << 24 | uint32_t(uint8_t(bytes[i + 1])) << 16 |
           uint32_t(uint8_t(bytes[i + 2])) << 8 | uint32_t(uint8_t(bytes[i + 3]));
  };
  return {be32(at), bytes.substr(at + 8, be32(at + 4))};
}

TEST_F(TableRewriteTest, FptValuesThatAreNotTextAreCopiedUnchanged) {
  for (const bool pack : {true, false}) {
    TempDir dir;
    kv::testing::CopyGolden("fpt", dir.path());
    const std::string table = dir / "KUPCI.DBF";
    // Two values with 7-bit letters: one made a picture (type 0), one text.
    std::string picture_key, text_key;
    {
      auto t = xb::Table::Open(table, std::nullopt);
      for (t->GoTop(); !t->Eof() && text_key.empty(); t->Skip(1)) {
        if (t->Deleted() || std::string(t->RawField(7)).find_first_not_of(' ') == std::string::npos) continue;
        (picture_key.empty() ? picture_key : text_key) = std::string(t->RawField(1));
      }
      t->Close();
    }
    ASSERT_FALSE(text_key.empty());
    {
      const uint64_t block = [&] {
        auto t = xb::Table::Open(table, std::nullopt);
        t->GoTo(RecordOf(*t, picture_key));
        return std::stoull(std::string(t->RawField(7)));
      }();
      std::string memo = ReadFile(dir / "KUPCI.FPT");
      memo.replace(block * 64, 4, std::string("\0\0\0\0", 4));
      memo[block * 64 + 8] = '[';
      kv::testing::WriteFile(dir / "KUPCI.FPT", memo);
    }
    const auto picture = FptValue(table, picture_key);
    ASSERT_EQ(picture.first, 0u);
    const auto text = FptValue(table, text_key);
    w_.rows.clear();
    w_.SetPaths({table});
    w_.options = {pack, false, false};
    RADI(w_, cp::CodePage::k852);
    EXPECT_EQ(FptValue(table, picture_key), picture) << pack;
    EXPECT_EQ(FptValue(table, text_key), std::make_pair(text.first, YUSK2LATIN(text.second))) << pack;
  }
}

struct LinkCase {
  const char* label;
  const char* linked;  // the file that is a link into another folder
};

class LinkedFiles : public TableRewriteTest, public ::testing::WithParamInterface<LinkCase> {};

// Links: POSIX only (Windows' need a privilege).
#ifndef _WIN32
TEST_P(LinkedFiles, TheTargetIsReplacedInItsOwnFolderAndTheLinkStays) {
  const std::string linked = GetParam().linked;
  // The same job over plain files gives the contents to expect.
  TempDir plain;
  for (const auto& [file, from] : std::vector<std::pair<std::string, std::string>>{
           {"T.DBF", "KUPCI.DBF"}, {"T.DBT", "KUPCI.DBT"}, {"T_NA.NTX", "KUPCI_NA.NTX"}}) {
    kv::testing::CopyWritable(kv::testing::GoldenDir("cp437") + "/" + from, plain / file);
  }
  {
    testing::FakeWindow w;
    w.hidden = true;
    w.SetPaths({plain / "T.DBF"});
    RADI(w, cp::CodePage::k852);
  }
  const Files expected = Snapshot(plain.path(), temp_.path());

  const std::string table = KupciTable("T", {{"T_NA.NTX", "KUPCI_NA.NTX"}});
  TempDir elsewhere;
  ASSERT_EQ(kv::testing::Rename(data_ / linked, elsewhere / linked), 0);
  ASSERT_EQ(symlink((elsewhere / linked).c_str(), (data_ / linked).c_str()), 0);
  w_.SetPaths({table});
  try {
    RADI(w_, cp::CodePage::k852);
  } catch (const xb::Error& e) {
    FAIL() << e.description << " " << e.filename;
  }

  struct stat st {};
  ASSERT_EQ(lstat((data_ / linked).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  for (const auto& [name, bytes] : expected) EXPECT_TRUE(Comparable(name, ReadFile(data_ / name)) == bytes) << name;
  EXPECT_EQ(Snapshot(elsewhere.path(), temp_.path()).size(), 1u);  // the target alone, nothing of ours
  EXPECT_EQ(Snapshot(data_.path(), temp_.path()).size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedFiles,
                         ::testing::Values(LinkCase{"Table", "T.DBF"}, LinkCase{"Memo", "T.DBT"},
                                           LinkCase{"Index", "T_NA.NTX"}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

// A folder the user may not write, with tables the user may: the new contents
// are written over the originals, which keep their inode, owner and mode, with
// copies of the old ones in the program's folder until the commit is done;
// nothing goes to the temporary folder. As root (CI) the job runs as the
// nobody user.
// Folder permissions and users: POSIX only.
#ifndef _WIN32
TEST_F(TableRewriteTest, AFolderWithoutWritePermissionIsConvertedInPlace) {
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  const std::string table = KupciTable("T", {{"T_NA.NTX", "KUPCI_NA.NTX"}});
  const Files before = Snapshot(data_.path(), temp_.path());
  struct stat st_before {};
  ASSERT_EQ(stat(table.c_str(), &st_before), 0);
  for (const std::string& d : {data_.path(), prog_.path(), temp_.path()}) kv::testing::SetMode(d, 0777);
  if (root) {
    for (const auto& [name, bytes] : before) ASSERT_EQ(chown((data_ / name).c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(prog_.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(temp_.path().c_str(), nobody, nobody), 0);
  }
  kv::testing::SetMode(data_.path(), 0555);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(77);
    w_.SetPaths({table});
    RADI(w_, cp::CodePage::k852);
    _exit(w_.rows[0].status == "OK" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  kv::testing::SetMode(data_.path(), 0755);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become the nobody user";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const Files after = Snapshot(data_.path(), temp_.path());
  EXPECT_EQ(after.size(), before.size());  // nothing of ours left, here or in the temporary folder
  for (const std::string& n : kv::testing::FolderNames(prog_.path())) EXPECT_NE(n.rfind(".kv", 0), 0u) << n;
  EXPECT_NE(after.at("T.DBF"), before.at("T.DBF"));
  EXPECT_NE(after.at("T_NA.NTX"), before.at("T_NA.NTX"));
  EXPECT_EQ(kv::testing::ReadRecords(table).size(), 19u);
  struct stat st_after {};
  ASSERT_EQ(stat(table.c_str(), &st_after), 0);
  EXPECT_EQ(st_after.st_ino, st_before.st_ino);
  EXPECT_EQ(st_after.st_mode, st_before.st_mode);
  if (root) {
    EXPECT_EQ(st_after.st_uid, nobody);
  }
}
#endif

}  // namespace
}  // namespace kv
