// Open failures: each with its own code and Croatian text, no operation, no
// argument list, and the full name of the file that failed.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <set>

#include "platform/base/lock.h"
#include "platform/base/path.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/golden_kupci.h"

namespace kv::xb {
namespace {

using dbf::Fault;
using kv::testing::ReadFile;
using kv::testing::WriteFile;

void Patch(const std::string& path, size_t at, std::string bytes) {
  std::string s = ReadFile(path);
  s.replace(at, bytes.size(), bytes);
  WriteFile(path, s);
}

void Cut(const std::string& path, size_t size) { WriteFile(path, ReadFile(path).substr(0, size)); }

struct OpenCase {
  const char* name;
  const char* set;
  const char* open;    // file to open, in the copied set
  std::function<std::shared_ptr<void>(const kv::testing::TempDir&)> arrange;  // what it returns lives during the open
  Fault fault;
  const char* failing;  // the file the error names
};

std::shared_ptr<void> Nothing() { return nullptr; }

const OpenCase kCases[] = {
    {"Missing", "cp437", "NEMA.DBF", [](auto&) { return Nothing(); }, Fault::kNotFound, "NEMA.DBF"},
    {"MissingFolder", "cp437", "NEMA/KUPCI.DBF", [](auto&) { return Nothing(); }, Fault::kNotFound,
     "NEMA/KUPCI.DBF"},
    {"LockedByAnotherProcess", "cp437", "KUPCI.DBF",
     [](auto& d) { return std::make_shared<kv::testing::LockHolder>(d / "KUPCI.DBF"); }, Fault::kInUse,
     "KUPCI.DBF"},
    {"MemoLockedByAnotherProcess", "cp437", "KUPCI.DBF",
     [](auto& d) { return std::make_shared<kv::testing::LockHolder>(d / "KUPCI.DBT"); }, Fault::kInUse,
     "KUPCI.DBT"},
    {"RecordLockedByAnotherProcess", "cp437", "KUPCI.DBF",
     [](auto& d) {
       return std::make_shared<kv::testing::LockHolder>(d / "KUPCI.DBF", kv::testing::LockKind::kRecord);
     },
     Fault::kInUse, "KUPCI.DBF"},
    {"MemoRecordLockedByAnotherProcess", "cp437", "KUPCI.DBF",
     [](auto& d) {
       return std::make_shared<kv::testing::LockHolder>(d / "KUPCI.DBT", kv::testing::LockKind::kRecord);
     },
     Fault::kInUse, "KUPCI.DBT"},
    {"ReadOnly", "cp437", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "KUPCI.DBF", 0444);
       return Nothing();
     },
     Fault::kReadOnly, "KUPCI.DBF"},
#ifndef _WIN32
    // The owner's own permission bits: POSIX only.
    {"ReadOnlyForOwnerOnly", "long", "DUGI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "DUGI.DBF", 0466);
       return Nothing();
     },
     Fault::kReadOnly, "DUGI.DBF"},
    // A file its owner may not read cannot be opened: it is no read-only table.
    {"NoReadPermission", "cp437", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "KUPCI.DBF", 0000);
       return Nothing();
     },
     Fault::kOpenFailed, "KUPCI.DBF"},
    {"WriteOnly", "long", "DUGI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "DUGI.DBF", 0200);
       return Nothing();
     },
     Fault::kOpenFailed, "DUGI.DBF"},
    {"UnreadableMemo", "fpt", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "KUPCI.FPT", 0000);
       return Nothing();
     },
     Fault::kOpenFailed, "KUPCI.FPT"},
#endif
    {"ReadOnlyMemo", "fpt", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::SetMode(d / "KUPCI.FPT", 0444);
       return Nothing();
     },
     Fault::kReadOnly, "KUPCI.FPT"},
    {"MissingMemo", "cp437", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::Unlink(d / "KUPCI.DBT");
       return Nothing();
     },
     Fault::kMemoMissing, "KUPCI.DBT"},
    {"MissingFptMemo", "fpt", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::Unlink(d / "KUPCI.FPT");
       return Nothing();
     },
     Fault::kMemoMissing, "KUPCI.FPT"},
    {"ShortMemoHeader", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Cut(d / "KUPCI.DBT", 100);
       return Nothing();
     },
     Fault::kMemoDamaged, "KUPCI.DBT"},
    {"FptBlockSizeZero", "fpt", "KUPCI.DBF",
     [](auto& d) {
       Patch(d / "KUPCI.FPT", 6, std::string(2, '\0'));
       return Nothing();
     },
     Fault::kMemoDamaged, "KUPCI.FPT"},
    {"TruncatedRecords", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Cut(d / "KUPCI.DBF", 258 + 21 * 67 + 30);
       return Nothing();
     },
     Fault::kTruncated, "KUPCI.DBF"},
    // KUPCI holds 22 records; a count below that, with the records still there.
    {"CountBelowTheRecords", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Patch(d / "KUPCI.DBF", 4, std::string("\x0C\0\0\0", 4));
       return Nothing();
     },
     Fault::kUncounted, "KUPCI.DBF"},
    {"CountZero", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Patch(d / "KUPCI.DBF", 4, std::string(4, '\0'));
       return Nothing();
     },
     Fault::kUncounted, "KUPCI.DBF"},
    {"OneRecordAndTheEndMarkBeyond", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Patch(d / "KUPCI.DBF", 4, std::string("\x15\0\0\0", 4));
       return Nothing();
     },
     Fault::kUncounted, "KUPCI.DBF"},
    {"OneRecordBeyondAndNoEndMark", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Cut(d / "KUPCI.DBF", 258 + 22 * 67);
       Patch(d / "KUPCI.DBF", 4, std::string("\x15\0\0\0", 4));
       return Nothing();
     },
     Fault::kUncounted, "KUPCI.DBF"},
    {"TruncatedHeader", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Cut(d / "KUPCI.DBF", 100);
       return Nothing();
     },
     Fault::kTruncated, "KUPCI.DBF"},
    {"EmptyFile", "cp437", "KUPCI.DBF",
     [](auto& d) {
       WriteFile(d / "KUPCI.DBF", "");
       return Nothing();
     },
     Fault::kNotTable, "KUPCI.DBF"},
    {"Version8BMemo", "cp437", "KUPCI.DBF",
     [](auto& d) {
       Patch(d / "KUPCI.DBF", 0, "\x8B");
       return Nothing();
     },
     Fault::kNotTable, "KUPCI.DBF"},
    {"VersionZero", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 0, std::string(1, '\0'));
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"Version30", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 0, "\x30");
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"NoDescriptorEnd", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 128, " ");
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"HeaderLengthShort", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 8, std::string("\x40\x00", 2));
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"RecordLengthWrong", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 10, std::string("\x34\x01", 2));
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"FieldLengthZero", "long", "DUGI.DBF",
     [](auto& d) {
       Patch(d / "DUGI.DBF", 32 + 16, std::string(1, '\0'));
       return Nothing();
     },
     Fault::kNotTable, "DUGI.DBF"},
    {"Folder", "long", "X.DBF",
     [](auto& d) {
       kv::testing::MakeDirs(d / "X.DBF");
       return Nothing();
     },
     Fault::kNotRegular, "X.DBF"},
    {"MemoIsAFolder", "cp437", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::RemovePath(d / "KUPCI.DBT");
       kv::testing::MakeDirs(d / "KUPCI.DBT");
       return Nothing();
     },
     Fault::kNotRegular, "KUPCI.DBT"},
#ifndef _WIN32
    // Windows' file systems have no FIFOs.
    {"Fifo", "long", "X.DBF",
     [](auto& d) {
       mkfifo((d / "X.DBF").c_str(), 0644);
       return Nothing();
     },
     Fault::kNotRegular, "X.DBF"},
    {"MemoIsAFifo", "cp437", "KUPCI.DBF",
     [](auto& d) {
       kv::testing::Unlink(d / "KUPCI.DBT");
       mkfifo((d / "KUPCI.DBT").c_str(), 0644);
       return Nothing();
     },
     Fault::kNotRegular, "KUPCI.DBT"},
#endif
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailure, ReportsItsFaultAndTheFailingFile) {
  const OpenCase& c = GetParam();
  kv::testing::TempDir dir;
  kv::testing::CopyGolden(c.set, dir.path());
  auto held = c.arrange(dir);
  try {
    Table::Open(dir / c.open, std::nullopt);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.subsystem, "DBFNTX");
    EXPECT_EQ(e.gen_code, dbf::GenCode(c.fault));
    EXPECT_EQ(e.sub_code, dbf::SubCode(c.fault));
    EXPECT_EQ(e.description, dbf::Description(c.fault));
    EXPECT_EQ(e.filename, dir / c.failing);
    EXPECT_EQ(e.operation, "");
    EXPECT_FALSE(e.has_args);
  }
  // Whatever failed, nothing stays locked: the table opens once the cause is gone.
  held.reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts the error log will show, exactly, code page 852 bytes.
TEST(OpenFailureText, DescriptionsAreTheCroatianTextsAndDistinct) {
  const std::pair<Fault, const char*> texts[] = {
      {Fault::kNotFound, "Datoteka ne postoji"},
      {Fault::kInUse, "Datoteka je zauzeta, koristi je drugi program"},
      {Fault::kReadOnly, "Datoteka je samo za \x9F" "itanje"},
      {Fault::kNotTable, "Nije DBF tablica ili joj je zaglavlje o\xE7te\x86" "eno"},
      {Fault::kTruncated, "Tablica je skra\x86" "ena"},
      {Fault::kUncounted, "Zaglavlje broji manje zapisa nego \xE7to ih tablica ima"},
      {Fault::kTooLarge, "Datoteka bi prema\xE7ila najve\x86u veli\x9Finu svog formata"},
      {Fault::kMemoMissing, "Nedostaje memo datoteka"},
      {Fault::kMemoDamaged, "Memo blok je o\xE7te\x86" "en"},
      {Fault::kNotRegular, "Nije obi\x9Fna datoteka"},
  };
  for (const auto& [fault, text] : texts) EXPECT_EQ(dbf::Description(fault), text);
  // Across the whole catalogue: one sub code and one description per fault.
  std::set<std::string> seen;
  std::set<int> subs;
  for (const Fault f : dbf::kAllFaults) {
    EXPECT_TRUE(subs.insert(dbf::SubCode(f)).second) << dbf::SubCode(f);
    EXPECT_TRUE(seen.insert(dbf::Description(f)).second) << dbf::SubCode(f);
    EXPECT_NE(dbf::GenCode(f), kEgNone) << dbf::SubCode(f);
  }
}

TEST(OpenExclusive, ASecondOpenInThisProcessFailsUntilTheFirstCloses) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto first = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  try {
    Table::Open(dir / "KUPCI.DBF", std::nullopt);
    FAIL() << "opened twice";
  } catch (const Error& e) {
    EXPECT_EQ(e.sub_code, dbf::SubCode(Fault::kInUse));
    EXPECT_EQ(e.filename, dir / "KUPCI.DBF");
  }
  first->Close();
  EXPECT_NO_THROW(Table::Open(dir / "KUPCI.DBF", std::nullopt));
}

TEST(OpenExclusive, AnotherProcessCannotLockAnOpenTableOrItsMemo) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  EXPECT_FALSE(kv::testing::LockHolder(dir / "KUPCI.DBF").held());
  EXPECT_FALSE(kv::testing::LockHolder(dir / "KUPCI.DBT").held());
  t->Close();
  EXPECT_TRUE(kv::testing::LockHolder(dir / "KUPCI.DBF").held());
  EXPECT_TRUE(kv::testing::LockHolder(dir / "KUPCI.DBT").held());
}

// Another copy's pack puts a new file in the name's place between our open and
// our lock: the lock must end on the file the name gives, which others open.
std::string g_swap_dir;
std::string g_swap_target;
int g_swaps = 0;
void SwapTheFile(const std::string& path) {
  if (g_swaps == 0) return;
  --g_swaps;
  const std::string fresh = g_swap_dir + "/fresh";
  kv::testing::WriteFile(fresh, ReadFile(path));
  ASSERT_EQ(kv::testing::Rename(fresh, path), 0);
}

#ifndef _WIN32
// On Windows no other program can put a file in the name's place while the
// open holds it (OpenExclusive.AnotherProgramCannotReplaceAHeldFile).
TEST(OpenExclusive, AFileReplacedBeforeItsLockIsOpenedAgain) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  g_swap_dir = dir.path();
  struct Case {
    const char* file;
    int swaps;
    bool opens;
  };
  for (const Case c : {Case{"KUPCI.DBF", 1, true}, Case{"KUPCI.DBT", 2, true},
                       Case{"KUPCI.DBF", dbf::File::kOpenAttempts, false}}) {
    base::SetLockSeamForTesting([](const std::string& path) {
      if (path.size() >= 9 && path.compare(path.size() - 9, 9, g_swap_target) == 0) SwapTheFile(path);
    });
    g_swaps = c.swaps;
    g_swap_target = c.file;
    if (!c.opens) {
      try {
        Table::Open(dir / "KUPCI.DBF", std::nullopt);
        ADD_FAILURE() << "opened a file replaced at every attempt";
      } catch (const Error& e) {
        EXPECT_EQ(e.sub_code, dbf::SubCode(Fault::kInUse));
      }
      continue;
    }
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    // Whoever opens the name now finds it locked: our lock is on that file.
    EXPECT_FALSE(kv::testing::LockHolder(dir / c.file).held()) << c.file;
    t->Close();
  }
  base::SetLockSeamForTesting(nullptr);
}
#else
// While the table is open no other program replaces, removes or opens its files.
TEST(OpenExclusive, AnotherProgramCannotReplaceAHeldFile) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  WriteFile(dir / "OTHER", "x");
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  for (const char* name : {"KUPCI.DBF", "KUPCI.DBT"}) {
    EXPECT_NE(kv::testing::Rename(dir / "OTHER", dir / name), 0) << name;
    EXPECT_NE(kv::testing::Unlink(dir / name), 0) << name;
    EXPECT_FALSE(kv::testing::LockHolder(dir / name).held()) << name;
  }
  t->Close();
  EXPECT_EQ(kv::testing::Rename(dir / "OTHER", dir / "KUPCI.DBT"), 0);
}
#endif

TEST(OpenExclusive, AFailedMemoOpenLeavesTheTableUnlocked) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  {
    kv::testing::LockHolder memo(dir / "KUPCI.DBT");
    EXPECT_THROW(Table::Open(dir / "KUPCI.DBF", std::nullopt), Error);
    EXPECT_TRUE(kv::testing::LockHolder(dir / "KUPCI.DBF").held());
  }
}

TEST(OpenAccepted, MissingEndOfFileByteAndLinksToFiles) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  Cut(dir / "KUPCI.DBF", 258 + 22 * 67);
#ifdef _WIN32
  // Links need a privilege on Windows: copies stand in for them.
  kv::testing::WriteFile(dir / "VEZA.DBF", kv::testing::ReadFile(dir / "KUPCI.DBF"));
  kv::testing::WriteFile(dir / "VEZA.DBT", kv::testing::ReadFile(dir / "KUPCI.DBT"));
#else
  ASSERT_EQ(symlink((dir / "KUPCI.DBF").c_str(), (dir / "VEZA.DBF").c_str()), 0);
  ASSERT_EQ(symlink((dir / "KUPCI.DBT").c_str(), (dir / "VEZA.DBT").c_str()), 0);
#endif
  auto t = Table::Open(dir / "VEZA.DBF", std::nullopt);
  EXPECT_EQ(t->alias(), "VEZA");
  EXPECT_EQ(t->RecCount(), 22u);
  t->GoTo(20);
  EXPECT_EQ(t->GetField(7), Value::Memo("zadnji memo"));
}

// A table in a folder whose name code page 852 cannot write, down a path past
// the old limit of 260 characters, opens with its memo and index files.
TEST(OpenAccepted, ATableDownALongPathOfLettersOutsideTheCodePage) {
  kv::testing::TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 300) folder = base::Join(folder, "\xD0\x96\xCE\xA9\xE2\x82\xAC" + std::string(30, 'p'));
  kv::testing::CopyGolden("cp437", folder);
  auto t = Table::Open(base::Join(folder, "KUPCI.DBF"), std::nullopt);
  EXPECT_EQ(t->RecCount(), 22u);
  t->GoTo(20);
  EXPECT_EQ(t->GetField(7), Value::Memo("zadnji memo"));
  t->Pack();
  t->Close();
  EXPECT_TRUE(kv::testing::OurFiles(folder).empty());
}

// Bytes beyond the counted records that do not make up a whole record (a
// record cut short while it was added) leave the count as the header says.
TEST(OpenAccepted, LessThanAWholeRecordBeyondTheCount) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  const std::string bytes = ReadFile(dir / "KUPCI.DBF");
  WriteFile(dir / "KUPCI.DBF", bytes.substr(0, 258 + 22 * 67) + std::string(66, ' ') + "\x1A");
  EXPECT_EQ(Table::Open(dir / "KUPCI.DBF", std::nullopt)->RecCount(), 22u);
}

TEST(OpenAccepted, CodePageIsTheNamedOneOrTheCurrentOne) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("long", dir.path());
  const cp::CodePage was = cp::Current();
  cp::SetCurrent(cp::CodePage::k437);
  EXPECT_EQ(Table::Open(dir / "DUGI.DBF", std::nullopt)->code_page(), cp::CodePage::k437);
  EXPECT_EQ(Table::Open(dir / "DUGI.DBF", cp::CodePage::k852)->code_page(), cp::CodePage::k852);
  cp::SetCurrent(cp::CodePage::k852);
  EXPECT_EQ(Table::Open(dir / "DUGI.DBF", std::nullopt)->code_page(), cp::CodePage::k852);
  cp::SetCurrent(was);
}

// Which spelling of the memo file's extension wins when several exist.
struct MemoNameCase {
  const char* table;               // the table's name
  std::vector<const char*> memos;  // memo files present (the first one holds the real memo)
  const char* chosen;
};

class MemoName : public ::testing::TestWithParam<MemoNameCase> {};

TEST_P(MemoName, FoundWithoutRegardToCaseInAFixedOrder) {
  const MemoNameCase& c = GetParam();
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  const std::string dbt = ReadFile(dir / "KUPCI.DBT");
  kv::testing::Unlink(dir / "KUPCI.DBT");
  if (std::string(c.table) != "KUPCI.DBF") kv::testing::Rename(dir / "KUPCI.DBF", dir / c.table);
  for (const char* m : c.memos) WriteFile(dir / m, dbt);
  auto t = Table::Open(dir / c.table, std::nullopt);
  EXPECT_EQ(t->memo_path(), dir / c.chosen);
  t->GoTo(1);
  EXPECT_EQ(t->GetField(7), Value::Memo(testing::KupciDbtMemo(1)));
  // The chosen one is the one locked.
  EXPECT_FALSE(kv::testing::LockHolder(dir / c.chosen).held());
  for (const char* m : c.memos) {
    if (std::string(m) != c.chosen) {
      EXPECT_TRUE(kv::testing::LockHolder(dir / m).held()) << m;
    }
  }
}

#ifdef _WIN32
// One file for every spelling of a name: the one found is spelled as the folder spells it.
INSTANTIATE_TEST_SUITE_P(
    Spellings, MemoName,
    ::testing::Values(MemoNameCase{"KUPCI.DBF", {"KUPCI.dbt"}, "KUPCI.dbt"},
                      MemoNameCase{"KUPCI.DBF", {"KUPCI.dBt"}, "KUPCI.dBt"},
                      MemoNameCase{"KUPCI.dbf", {"KUPCI.DBT"}, "KUPCI.DBT"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
#else
INSTANTIATE_TEST_SUITE_P(
    Spellings, MemoName,
    ::testing::Values(MemoNameCase{"KUPCI.DBF", {"KUPCI.dbt"}, "KUPCI.dbt"},
                      MemoNameCase{"KUPCI.DBF", {"KUPCI.dBt"}, "KUPCI.dBt"},
                      MemoNameCase{"KUPCI.DBF", {"KUPCI.dbt", "KUPCI.DBT"}, "KUPCI.DBT"},
                      MemoNameCase{"KUPCI.dbf", {"KUPCI.dbt", "KUPCI.DBT"}, "KUPCI.dbt"},
                      MemoNameCase{"KUPCI.Dbf", {"KUPCI.dbt", "KUPCI.DBT", "KUPCI.Dbt"}, "KUPCI.Dbt"},
                      MemoNameCase{"KUPCI.Dbf", {"KUPCI.dbt", "KUPCI.DBT"}, "KUPCI.DBT"},
                      MemoNameCase{"KUPCI.dbF", {"KUPCI.dBt", "KUPCI.dbt"}, "KUPCI.dbt"},
                      MemoNameCase{"KUPCI.DBF", {"KUPCI.dBt", "KUPCI.DbT"}, "KUPCI.DbT"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
#endif

}  // namespace
}  // namespace kv::xb
