// Pack: live records and their memos survive whole, in the files' own layout,
// with the files' owner, group and mode, and the open table goes on working.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <map>

#include "platform/base/coding.h"
#include "platform/base/file_io.h"
#include "platform/base/os_file.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/fixed_clock.h"
#include "platform/xbase/dbf/testing/golden_kupci.h"
#include "platform/xbase/dbf/testing/make_table.h"

namespace kv::xb {
namespace {

using kv::testing::FolderNames;
using kv::testing::ReadFile;
using kv::testing::TempDir;

struct PackCase {
  const char* set;
  const char* memo;
  std::string (*expected_memo)(int);
};

class PackKupci : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackKupci, KeepsEveryLiveRecordAndMemoAndDropsTheRest) {
  const PackCase& c = GetParam();
  TempDir dir;
  kv::testing::CopyGolden(c.set, dir.path());
  const auto names = FolderNames(dir.path());
  auto check = [&](Table& t) {
    ASSERT_EQ(t.RecCount(), 19u);
    size_t i = 0;
    for (t.GoTop(); !t.Eof(); t.Skip()) {
      while (testing::KupciDeleted(testing::KupciRecords()[i].recno)) ++i;
      const auto& r = testing::KupciRecords()[i++];
      SCOPED_TRACE(r.recno);
      EXPECT_FALSE(t.Deleted());
      EXPECT_EQ(t.GetField(1), Value::Num(10.0 * r.recno));
      EXPECT_EQ(t.RawField(2).substr(0, r.naziv.size()), r.naziv);
      EXPECT_EQ(t.RawField(6), std::string(1, r.aktivan));
      EXPECT_EQ(t.GetField(7), Value::Memo(c.expected_memo(r.recno)));
    }
    EXPECT_EQ(i, 22u);
  };
  {
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    t->Pack();
    check(*t);  // the open table works on the new files
    // And writes to them: a new memo lands after the compacted ones.
    t->GoTo(2);
    t->PutField(7, Value::Memo("posle pakiranja"));
    t->Close();
  }
  EXPECT_EQ(FolderNames(dir.path()), names);  // no file left behind
  const std::string dbf = ReadFile(dir / "KUPCI.DBF");
  EXPECT_EQ(dbf.size(), 258u + 19 * 67 + 1);
  EXPECT_EQ(dbf.back(), '\x1A');
  EXPECT_EQ(dbf.substr(4, 4), std::string("\x13\0\0\0", 4));
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->GoTo(2);
  EXPECT_EQ(t->GetField(7), Value::Memo("posle pakiranja"));
  t->PutField(7, Value::Memo(""));
  t->Close();
  t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  check(*t);
}

INSTANTIATE_TEST_SUITE_P(Sets, PackKupci,
                         ::testing::Values(PackCase{"cp437", "KUPCI.DBT", testing::KupciDbtMemo},
                                           PackCase{"fpt", "KUPCI.FPT", testing::KupciFptMemo}),
                         [](const auto& info) { return std::string(info.param.set); });

// The eleven live memos in record order from block 1, each followed by 1A 1A,
// the file ending right after the last one.
TEST(PackLayout, TheHeaderTakesTheClocksDate) {
  const testing::FixedClock clock;
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  {
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    t->Pack();
  }
  EXPECT_EQ(ReadFile(dir / "KUPCI.DBF").substr(1, 3), testing::kClockDate);
}

TEST(PackLayout, ThePackedDbtIsLaidOutAsItsEngineWritesIt) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->Pack();
  t->Close();
  std::string expected(512, '\0');
  expected[0] = 15;
  expected[5] = 2;
  uint32_t block = 1;
  for (int r : {1, 3, 5, 6, 7, 8, 10, 11, 12, 16, 20}) {
    const std::string v = testing::KupciDbtMemo(r);
    expected.resize(block * 512, '\0');
    expected += v + "\x1A\x1A";
    block += static_cast<uint32_t>((v.size() + 1 + 511) / 512);
  }
  EXPECT_EQ(ReadFile(dir / "KUPCI.DBT"), expected);
  // The pointers in the table name those blocks.
  const std::map<int, const char*> pointer = {{1, "         1"}, {3, "         2"},  {5, "         3"},
                                              {6, "         4"}, {7, "         5"},  {8, "         6"},
                                              {10, "         8"}, {11, "        11"}, {12, "        12"},
                                              {16, "        13"}, {20, "        14"}};
  t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  size_t i = 0;
  for (t->GoTop(); !t->Eof(); t->Skip(), ++i) {
    while (testing::KupciDeleted(testing::KupciRecords()[i].recno)) ++i;
    const int r = testing::KupciRecords()[i].recno;
    const auto it = pointer.find(r);
    EXPECT_EQ(t->RawField(7), it == pointer.end() ? std::string(10, ' ') : std::string(it->second)) << r;
  }
}

TEST(PackLayout, ThePackedFptIsWholeBlocksFromOffset1024) {
  TempDir dir;
  kv::testing::CopyGolden("fpt", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->Pack();
  t->Close();
  const std::string fpt = ReadFile(dir / "KUPCI.FPT");
  uint64_t block = 16;
  for (int r : {1, 3, 5, 6, 7, 8, 10, 11, 12, 16, 20}) {
    const std::string v = testing::KupciFptMemo(r);
    const uint64_t at = block * 64;
    SCOPED_TRACE(r);
    ASSERT_LE(at + 8 + v.size(), fpt.size());
    EXPECT_EQ(base::DecodeBe32(fpt, at), 1u);
    EXPECT_EQ(base::DecodeBe32(fpt, at + 4), v.size());
    EXPECT_EQ(fpt.substr(at + 8, v.size()), v);
    const uint64_t blocks = (8 + v.size() + 63) / 64;
    if (8 + v.size() < blocks * 64) {
      EXPECT_EQ(static_cast<unsigned char>(fpt[at + blocks * 64 - 1]), 0xAF);
    }
    block += blocks;
  }
  EXPECT_EQ(fpt.size(), block * 64);
  EXPECT_EQ(base::DecodeBe32(fpt, 0), block);
  EXPECT_EQ(fpt.substr(4, 4), std::string("\0\0\0\x40", 4));
  EXPECT_EQ(fpt.substr(512, 512), std::string(512, '\0'));
}

TEST(PackFiles, KeepOwnerGroupAndModeAndStayLocked) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  ASSERT_TRUE(kv::testing::SetMode(dir / "KUPCI.DBF", 0640));
  ASSERT_TRUE(kv::testing::SetMode(dir / "KUPCI.DBT", 0604));
#ifndef _WIN32
  // Owners: POSIX only, and only root may give a file away.
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir / "KUPCI.DBF").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chown((dir / "KUPCI.DBT").c_str(), 4321, 8765), 0);
  }
#endif
  base::os::Info before_dbf, before_dbt;
  ASSERT_TRUE(base::os::InfoAt(dir / "KUPCI.DBF", before_dbf));
  ASSERT_TRUE(base::os::InfoAt(dir / "KUPCI.DBT", before_dbt));
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->Pack();
  // The new files are held from before they took the names.
  EXPECT_FALSE(kv::testing::LockHolder(dir / "KUPCI.DBF").held());
  EXPECT_FALSE(kv::testing::LockHolder(dir / "KUPCI.DBT").held());
  t->Close();
  base::os::Info after_dbf, after_dbt;
  ASSERT_TRUE(base::os::InfoAt(dir / "KUPCI.DBF", after_dbf));
  ASSERT_TRUE(base::os::InfoAt(dir / "KUPCI.DBT", after_dbt));
  EXPECT_FALSE(base::os::SameFile(after_dbf, before_dbf));  // really new files
  EXPECT_EQ(after_dbf.mode, before_dbf.mode);
  EXPECT_EQ(after_dbt.mode, before_dbt.mode);
  EXPECT_EQ(after_dbf.read_only, before_dbf.read_only);
  EXPECT_EQ(after_dbf.uid, before_dbf.uid);
  EXPECT_EQ(after_dbf.gid, before_dbf.gid);
  EXPECT_EQ(after_dbt.uid, before_dbt.uid);
  EXPECT_EQ(after_dbt.gid, before_dbt.gid);
  EXPECT_TRUE(kv::testing::LockHolder(dir / "KUPCI.DBF").held());
}

TEST(PackFiles, TablesWithoutMemoAndWithoutDeletedRecords) {
  TempDir dir;
  kv::testing::CopyGolden("long", dir.path());
  kv::testing::CopyGolden("big", dir / "big");
  {
    auto t = Table::Open(dir / "DUGI.DBF", std::nullopt);
    t->Pack();
    ASSERT_EQ(t->RecCount(), 5u);
    int i = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) {
      const int r = ++i < 5 ? i : i + 1;
      EXPECT_EQ(t->GetField(1), Value::Num(r));
      EXPECT_EQ(t->RawField(2)[299], '0' + r);
    }
    t->Pack();  // nothing deleted now: the same records again
    EXPECT_EQ(t->RecCount(), 5u);
  }
  {
    auto t = Table::Open(dir / "big/VELIKA.DBF", std::nullopt);
    t->Pack();
    EXPECT_EQ(t->RecCount(), 5000u - 51u);
    uint32_t i = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) {
      ++i;
      if (i % 97 == 0) ++i;
      ASSERT_EQ(t->GetField(1), Value::Num(i));
    }
  }
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"DUGI.DBF", "DUGI_SU.NTX", "DUGI_SU.walk", "big"}));
}

// A pack that cannot finish leaves the original files exactly as they were.
TEST(PackFailure, ADamagedMemoPointerLeavesTheOriginalsAndNoTemporaryFiles) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  {
    std::string dbf = ReadFile(dir / "KUPCI.DBF");
    dbf.replace(258 + 19 * 67 + 57, 10, "       99x");  // record 20's memo pointer
    kv::testing::WriteFile(dir / "KUPCI.DBF", dbf);
  }
  const std::string dbf = ReadFile(dir / "KUPCI.DBF");
  const std::string dbt = ReadFile(dir / "KUPCI.DBT");
  const auto names = FolderNames(dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  try {
    t->Pack();
    FAIL() << "packed";
  } catch (const Error& e) {
    EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kMemoDamaged));
  }
  EXPECT_EQ(FolderNames(dir.path()), names);
  EXPECT_EQ(t->RecCount(), 22u);
  t->GoTo(1);
  EXPECT_EQ(t->GetField(7), Value::Memo(testing::KupciDbtMemo(1)));
  t->Close();
  EXPECT_EQ(ReadFile(dir / "KUPCI.DBF"), dbf);
  EXPECT_EQ(ReadFile(dir / "KUPCI.DBT"), dbt);
}

// A pack whose create, write, sync or rename fails says why: a full disk and
// a failing device read differently, whichever call it was.
TEST(PackFailure, EveryFailedCallSaysItsCause) {
  const struct {
    int err;
    const char* cause;  // UTF-8
  } causes[] = {{ENOSPC, "nema mjesta na disku"}, {EIO, "ulazno-izlazna greška uređaja"}};
  uint64_t calls = 0;
  {
    TempDir dir;
    kv::testing::CopyGolden("cp437", dir.path());
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    base::InjectFault(0);
    t->Pack();
    calls = base::CountedCalls();
    base::ClearFault();
  }
  ASSERT_GT(calls, 0u);
  for (const auto& c : causes) {
    for (uint64_t n = 1; n <= calls; ++n) {
      TempDir dir;
      kv::testing::CopyGolden("cp437", dir.path());
      auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
      base::InjectFault(n, base::Fault::kFail, c.err);
      try {
        t->Pack();
        base::ClearFault();
        ADD_FAILURE() << "call " << n << " failed and the pack went on";
      } catch (const Error& e) {
        base::ClearFault();
        const std::string tail = Msg852(std::string(": ") + c.cause);
        ASSERT_GE(e.description.size(), tail.size()) << n;
        EXPECT_EQ(e.description.substr(e.description.size() - tail.size()), tail) << "call " << n << ": " << e.what();
        EXPECT_EQ(e.os_code, c.err);
      }
    }
  }
}

TEST(PackFailure, PendingWritesAreInThePackedTable) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->GoTo(22);
  t->PutField(2, Value::Char("Zadnji"));
  t->PutField(7, Value::Memo("novi zadnji"));
  t->Pack();
  t->GoTo(19);
  EXPECT_EQ(t->GetField(2), Value::Char("Zadnji" + std::string(14, ' ')));
  EXPECT_EQ(t->GetField(7), Value::Memo("novi zadnji"));
}

}  // namespace
}  // namespace kv::xb
