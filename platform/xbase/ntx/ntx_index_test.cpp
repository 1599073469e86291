// Indexes opened on golden tables: opening, positioning, failures, and
// rebuilds that must give the engine's own files.
#include "platform/xbase/ntx/ntx_index.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "platform/testing/locale.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/ntx/key_encoding.h"
#include "platform/xbase/ntx/ntx_builder.h"
#include "platform/xbase/ntx/testing/golden_ntx.h"

namespace kv::xb::ntx {
namespace {

using cp::CodePage;
using kv::testing::CopyGolden;
using kv::testing::FolderNames;
using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

// An empty index file with the given stored texts, as another program left it.
void MakeIndexFile(const std::string& path, const std::string& key, const std::string& cond = "",
                   bool unique = false, bool descending = false) {
  int fd = kv::testing::CreateEmpty(path);
  ASSERT_GE(fd, 0);
  Builder b(fd, path, NewHeader(key, cond, 10, 0, unique, descending));
  b.Finish();
  kv::testing::CloseFile(fd);
}

// Rebuilds a golden index from its table and compares with the engine's file.
void ExpectRebuildMatches(const testing::GoldenIndex& g, size_t budget = kDefaultSortBudget) {
  TempDir tmp;
  CopyGolden(g.set, tmp.path());
  const std::string ntx = tmp / (g.name + ".NTX");
  const std::string golden = ReadFile(kv::testing::GoldenDir(g.set) + "/" + g.name + ".NTX");
  // Replace the copy by an empty index with the same stored settings: the
  // rebuild must not rely on what was there.
  {
    Header gh = ParseHeader(golden, golden.size(), ntx);
    MakeIndexFile(ntx, gh.key_expr, gh.for_expr, gh.unique, gh.descending);
  }
  cp::SetCurrent(g.page);
  auto table = Table::Open(tmp / g.table, g.page);
  auto idx = Index::Open(*table, ntx);
  idx->Rebuild(budget);
  const std::string built = ReadFile(ntx);
  EXPECT_EQ(built.substr(0, kPageSize), golden.substr(0, kPageSize)) << "header";
  const auto want = testing::DumpTree(golden);
  const auto got = testing::DumpTree(built);
  EXPECT_EQ(want, got) << testing::DescribeDifference(want, got);
  EXPECT_EQ(built.size(), golden.size());
  EXPECT_EQ(testing::WalkFile(ntx), testing::ReadWalk(kv::testing::GoldenDir(g.set) + "/" + g.name + ".walk"));
  // Only the index changed in the folder: no scratch files stay behind.
  idx.reset();
  table.reset();
  std::vector<std::string> files = FolderNames(tmp.path());
  EXPECT_EQ(files, FolderNames(kv::testing::GoldenDir(g.set)));
}

std::vector<testing::GoldenIndex> PlainGolden() {
  std::vector<testing::GoldenIndex> out;
  for (const auto& g : testing::GoldenIndexes()) {
    if (!g.needs_public_functions) out.push_back(g);
  }
  return out;
}

class GoldenRebuild : public ::testing::TestWithParam<testing::GoldenIndex> {};

TEST_P(GoldenRebuild, GivesTheEnginesFile) { ExpectRebuildMatches(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Plain, GoldenRebuild, ::testing::ValuesIn(PlainGolden()),
                         [](const auto& info) { return info.param.set + "_" + info.param.name; });

// With a budget of a few kilobytes the keys go through many runs on disk.
TEST(Rebuild, ExternalSortGivesTheSameFile) {
  ExpectRebuildMatches({"big", "VELIKA_NA", "VELIKA.DBF", CodePage::k437, false}, 4096);
  ExpectRebuildMatches({"big852", "VELIKA_NA", "VELIKA.DBF", CodePage::k852, false}, 10000);
  ExpectRebuildMatches({"big", "VELIKA_IZ", "VELIKA.DBF", CodePage::k437, false}, 3000);
}

// Numbers in keys and conditions do not follow the locale: on a decimal-comma
// desktop the numeric keys and the FOR condition's literal give the engine's files.
TEST(Rebuild, NumericKeysAreTheEnginesInEveryLocale) {
  const testing::GoldenIndex numeric[] = {
      {"cp437", "KUPCI_IZ", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_SD", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_FO", "KUPCI.DBF", CodePage::k437, false},
      {"big", "VELIKA_IZ", "VELIKA.DBF", CodePage::k437, false},
  };
  kv::testing::InEachLocale([&] {
    for (const auto& g : numeric) {
      SCOPED_TRACE(g.name);
      ExpectRebuildMatches(g);
    }
  });
}

// The key order is the code page's at the rebuild, not the file's: the 852
// index rebuilt in 437 mode is the 437 index of the same table.
TEST(Rebuild, OrdersByTheCurrentCodePage) {
  TempDir tmp;
  CopyGolden("big852", tmp.path());
  cp::SetCurrent(CodePage::k437);
  auto table = Table::Open(tmp / "VELIKA.DBF", CodePage::k437);
  auto idx = Index::Open(*table, tmp / "VELIKA_NA.NTX");
  idx->Rebuild();
  EXPECT_EQ(testing::DumpTree(ReadFile(tmp / "VELIKA_NA.NTX")),
            testing::DumpTree(ReadFile(kv::testing::GoldenDir("big") + "/VELIKA_NA.NTX")));
}

TEST(Open, PositionsOnTheFirstKey) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"KUPCI_NA", 18}, {"KUPCI_IZ", 7}, {"KUPCI_DE", 8}, {"KUPCI_AK", 2}, {"KUPCI_SD", 15}};
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  cp::SetCurrent(CodePage::k437);
  for (auto [name, recno] : cases) {
    auto table = Table::Open(tmp / "KUPCI.DBF", std::nullopt);
    auto idx = Index::Open(*table, tmp / (std::string(name) + ".NTX"));
    EXPECT_EQ(table->RecNo(), recno) << name;
  }
}

TEST(Open, HoldsTheFileExclusively) {
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  cp::SetCurrent(CodePage::k437);
  auto table = Table::Open(tmp / "KUPCI.DBF", std::nullopt);
  auto idx = Index::Open(*table, tmp / "KUPCI_NA.NTX");
  kv::testing::LockHolder other(tmp / "KUPCI_NA.NTX");
  EXPECT_FALSE(other.held());
  // ... and still after a rebuild replaced the file.
  idx->Rebuild();
  kv::testing::LockHolder again(tmp / "KUPCI_NA.NTX");
  EXPECT_FALSE(again.held());
}

struct OpenFailure {
  const char* name;
  // Prepares X.NTX in `dir` (the cp437 set is there); may return a holder.
  std::function<std::unique_ptr<kv::testing::LockHolder>(const std::string& dir)> prepare;
  int gen_code;
  const char* description;  // UTF-8; empty: not compared
  bool leaves_a_file = true;  // X.NTX exists after the failed open (and can be locked)
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

const OpenFailure kOpenFailures[] = {
    {"Missing", [](const std::string&) { return nullptr; }, kEgOpen, "", false},
    {"Locked",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NAZIV");
       return std::make_unique<kv::testing::LockHolder>(d + "/X.NTX");
     },
     kEgOpen, ""},
    {"ReadOnly",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NAZIV");
       kv::testing::SetMode(d + "/X.NTX", 0444);
       return nullptr;
     },
     kEgReadOnly, ""},
    {"DamagedHeader",
     [](const std::string& d) {
       WriteFile(d + "/X.NTX", std::string(3000, 'x'));
       return nullptr;
     },
     kEgCorruption, "Indeksna datoteka je oštećena"},
    {"KeyDoesNotCompile",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NAZIV +");
       return nullptr;
     },
     kEgCorruption, ""},
    {"UnknownFunction",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NEMA_TE(NAZIV)");
       return nullptr;
     },
     kEgNoFunc, "Nedefinirana funkcija"},
    {"ConditionDoesNotCompile",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NAZIV", "IZNOS >");
       return nullptr;
     },
     kEgCorruption, ""},
    {"UnknownField",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NEPOSTOJI");
       return nullptr;
     },
     kEgNoVar, ""},
    {"KeyFailsOnTheRecord",
     [](const std::string& d) {
       MakeIndexFile(d + "/X.NTX", "NAZIV + IZNOS");
       return nullptr;
     },
     kEgArg, ""},
};

class OpenFails : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, NamesTheIndexFile) {
  const auto& c = GetParam();
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  auto holder = c.prepare(tmp.path());
  cp::SetCurrent(CodePage::k437);
  auto table = Table::Open(tmp / "KUPCI.DBF", std::nullopt);
  try {
    Index::Open(*table, tmp / "X.NTX");
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.filename, tmp / "X.NTX");
    EXPECT_EQ(e.gen_code, c.gen_code) << e.what();
    EXPECT_FALSE(e.description.empty());
    if (*c.description) {
      EXPECT_EQ(e.description, Msg852(c.description));
    }
    if (c.gen_code == kEgCorruption || c.gen_code == kEgOpen || c.gen_code == kEgReadOnly) {
      EXPECT_EQ(e.operation, "");
      EXPECT_FALSE(e.has_args);
    }
    if (c.gen_code == kEgNoFunc) {  // the runtime's own error, naming the function
      EXPECT_EQ(e.subsystem, "BASE");
      EXPECT_EQ(e.sub_code, 1001);
      EXPECT_EQ(e.operation, "NEMA_TE");
    }
  }
  // A failed open leaves the file as it was and takes no lock with it.
  if (holder) holder->Release();
  if (c.leaves_a_file) {
    kv::testing::LockHolder after(tmp / "X.NTX");
    EXPECT_TRUE(after.held());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFails, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Stored texts we write ourselves: the key size comes from the empty record,
// conditions, unique and descending settings are kept.
struct StoredCase {
  const char* name;
  const char* key;
  const char* cond;
  bool unique, descending;
  int key_size, decimals;
  std::vector<uint32_t> order;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

const StoredCase kStored[] = {
    {"SizeFromRecordPastTheEnd", "IIF(RECNO()==23,\"abcd\",\"ab\")", "", false, false, 4, 0,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    {"NumericDecimals", "IZNOS", "IZNOS < 0", false, false, 10, 2, {7, 17, 2, 13, 10, 20, 22, 5}},
    {"NumberWithoutWidth", "ROUND(IZNOS,15)", "IZNOS < 0", false, false, 26, 15, {7, 17, 2, 13, 10, 20, 22, 5}},
    {"DescendingUnique", "GRAD", "", true, true, 12, 0, {8, 21, 7, 1, 19, 5, 2, 9, 12, 4, 17}},
    {"DeletedOnly", "SIFRA", "DELETED()", false, true, 5, 0, {14, 9, 4}},
};

class Stored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(Stored, RebuildKeepsSettingsAndTakesShape) {
  const auto& c = GetParam();
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  MakeIndexFile(tmp / "X.NTX", c.key, c.cond, c.unique, c.descending);
  kv::testing::SetMode(tmp / "X.NTX", 0640);
  cp::SetCurrent(CodePage::k437);
  auto table = Table::Open(tmp / "KUPCI.DBF", std::nullopt);
  auto idx = Index::Open(*table, tmp / "X.NTX");
  idx->Rebuild();
  const Header& h = idx->header();
  EXPECT_EQ(h.key_size, c.key_size);
  EXPECT_EQ(h.decimals, c.decimals);
  EXPECT_EQ(h.key_expr, c.key);
  EXPECT_EQ(h.for_expr, c.cond);
  EXPECT_EQ(h.unique, c.unique);
  EXPECT_EQ(h.descending, c.descending);
  EXPECT_EQ(h.signature, *c.cond ? 7 : 6);
  std::vector<uint32_t> order;
  for (const auto& e : testing::WalkFile(tmp / "X.NTX")) order.push_back(e.recno);
  EXPECT_EQ(order, c.order);
  EXPECT_EQ(table->RecNo(), c.order.empty() ? 23u : c.order.front());
#ifndef _WIN32
  // The permission bits: POSIX only.
  struct stat st;
  ASSERT_EQ(stat((tmp / "X.NTX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, Stored, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

// A rebuild that fails part way leaves the old file byte for byte, and no
// scratch file.
struct FailedRebuild {
  const char* name;
  const char* key;
  const char* cond;
  bool unique = false;
  uint32_t last_page = kLastPage;  // the pages the format can address
};

void PrintTo(const FailedRebuild& c, std::ostream* os) { *os << c.name; }

const FailedRebuild kFailedRebuilds[] = {
    {"EmptyOnTheRecordPastTheEnd", "TRIM(NAZIV)", ""},
    {"TypeChangesOnARecord", "IIF(RECNO()==5, IZNOS, NAZIV)", ""},
    {"ConditionNotLogical", "NAZIV", "IIF(RECNO()==9, 1, .T.)"},
    {"ErrorOnALaterRecord", "IIF(RECNO()==20, NAZIV+IZNOS, NAZIV)", ""},
    // An index past what the format's page offsets reach (4 GiB in a real
    // file; here the limit is lowered to a table of 22 records), whether its
    // keys are known from the records, counted under a condition, or thinned
    // out as a unique index's pages are made.
    {"PastTheLastPage", "NAZIV", "", false, 0},
    {"PastTheLastPageWithCondition", "NAZIV", "IZNOS > 0", false, 0},
    {"PastTheLastPageUnique", "NAZIV", "", true, 0},
};

class RebuildFails : public ::testing::TestWithParam<FailedRebuild> {};

TEST_P(RebuildFails, LeavesTheOldIndex) {
  const auto& c = GetParam();
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  MakeIndexFile(tmp / "X.NTX", c.key, c.cond, c.unique);
  const std::string before = ReadFile(tmp / "X.NTX");
  const auto files = FolderNames(tmp.path());
  cp::SetCurrent(CodePage::k437);
  auto table = Table::Open(tmp / "KUPCI.DBF", std::nullopt);
  auto idx = Index::Open(*table, tmp / "X.NTX");
  ScopedLastPage limit(c.last_page);
  try {
    idx->Rebuild();
    FAIL() << "rebuilt";
  } catch (const Error& e) {
    EXPECT_EQ(e.filename, tmp / "X.NTX");
    if (c.last_page != kLastPage) {
      EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kTooLarge));
    }
  }
  EXPECT_EQ(ReadFile(tmp / "X.NTX"), before);
  EXPECT_EQ(FolderNames(tmp.path()), files);
}

INSTANTIATE_TEST_SUITE_P(Cases, RebuildFails, ::testing::ValuesIn(kFailedRebuilds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::xb::ntx

namespace kv::xb::ntx {
namespace {

// A table of one C(7) field NAME holding every byte value in varied places,
// with repeats, so the code pages' capitals and key orders all matter.
void WriteByteTable(const std::string& path, uint32_t records) {
  constexpr int kLen = 7;
  const uint32_t kRecords = records;
  std::string bytes = dbf::BuildHeader(dbf::kVersionPlain, {{"NAME", 'C', kLen}}, kRecords, 2024, 1, 1);
  std::mt19937 rng(99);
  for (uint32_t r = 0; r < kRecords; ++r) {
    bytes += r % 5 == 0 ? '*' : ' ';
    std::string name(kLen, ' ');
    const int used = 1 + int(rng() % kLen);
    // Few distinct leading bytes, so equal prefixes and equal keys are common.
    for (int i = 0; i < used; ++i) name[size_t(i)] = char(i < 2 ? "aA\x9F\xAC"[rng() % 4] : rng() % 256);
    if (r % 7 == 0) name = "\x86" "a";
    name.resize(kLen, ' ');
    bytes += name;
  }
  bytes += '\x1A';
  WriteFile(path, bytes);
}

struct DirectCase {
  const char* name;
  const char* key;        // taken from the record bytes
  const char* evaluated;  // the same key through the evaluator
  CodePage page;
  bool descending;
  uint32_t records = 3000;
  unsigned threads = WorkerCount();  // for the key taken from the record bytes
  bool unwritten = false;            // records changed but not yet written back
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

const DirectCase kDirect[] = {
    {"field437", "NAME", "NAME+''", CodePage::k437, false},
    {"field852", "name", "''+NAME", CodePage::k852, false},
    {"upper437", "UPPER(NAME)", "UPPER(NAME)+''", CodePage::k437, false},
    {"upper852", "upper(FIELD->NAME)", "UPPER(NAME+'')", CodePage::k852, false},
    {"upper852desc", "UPPER(NAME)", "UPPER(NAME)+''", CodePage::k852, true},
    // Enough records to be read and sorted on several threads, against the
    // evaluator's keys sorted on one.
    {"threads437", "UPPER(NAME)", "UPPER(NAME)+''", CodePage::k437, false, 40000, 4},
    {"threads852desc", "NAME", "NAME+''", CodePage::k852, true, 40000, 3},
    {"threadsunwritten", "UPPER(NAME)", "UPPER(NAME)+''", CodePage::k852, false, 40000, 4, true},
};

class DirectKeys : public ::testing::TestWithParam<DirectCase> {};

// A key taken straight from the record bytes gives the file the evaluator's
// key gives.
TEST_P(DirectKeys, GiveTheEvaluatedKeysFile) {
  const auto& c = GetParam();
  TempDir tmp;
  WriteByteTable(tmp / "T.DBF", c.records);
  cp::SetCurrent(c.page);
  auto table = Table::Open(tmp / "T.DBF", c.page);
  if (c.unwritten) {
    // Changes that are still only in the table's memory must reach the keys.
    const int name = table->FieldPos("NAME");
    for (uint32_t rec : {c.records - 40, c.records - 3, c.records}) {
      table->GoTo(rec);
      table->PutField(name, Value::Char("zz" + std::to_string(rec % 100)));
    }
  }
  std::string files[2];
  const char* keys[2] = {c.key, c.evaluated};
  for (int i = 0; i < 2; ++i) {
    const std::string path = tmp / (i == 0 ? "A.NTX" : "B.NTX");
    MakeIndexFile(path, keys[i], "", false, c.descending);
    auto idx = Index::Open(*table, path);
    idx->Rebuild(kDefaultSortBudget, i == 0 ? c.threads : 1);
    files[i] = ReadFile(path);
  }
  ASSERT_GT(files[0].size(), 4 * kPageSize);
  // Same tree and keys; the stored key texts differ, so the headers do.
  EXPECT_EQ(files[0].substr(kPageSize), files[1].substr(kPageSize));
  if (c.unwritten) {
    const std::string changed = "ZZ" + std::to_string(c.records % 100);
    EXPECT_NE(files[0].find(changed + std::string(7 - changed.size(), ' ')), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectKeys, ::testing::ValuesIn(kDirect),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys over the standard functions business tables index on: each rebuilt
// index holds every record once, its key the key expression's value on that
// record, in the code page's order.
const char* const kFunctionKeys[] = {
    "TRANSFORM(IZNOS,'@Z 999999999.99')",
    "RIGHT(STRZERO(SIFRA,7),4)+TRANSFORM(IZNOS,'@Z 999999999.99')",
    "TRANSFORM(IZNOS,'@E( 9,999.99')",
    "TRANSFORM(NAZIV,'@! XXXXXXXX')",
    "TRANSFORM(DATUM,'@E')+TRANSFORM(AKTIVAN,'Y')",
    "STRTRAN(NAZIV,'a','4')",
    "STUFF(GRAD,1,2,'xyz')",
    "STR(RAT('a',NAZIV),2)+SUBSTR(NAZIV,-3)+LEFT(GRAD,-1)+RIGHT(GRAD,30)",
    "PAD(GRAD,14)+PADL(GRAD,14,'-')+PADC(GRAD,14,'*')",
    "IIF(ISALPHA(NAZIV),'A','-')+IIF(ISDIGIT(GRAD),'9','-')+IIF(ISUPPER(NAZIV),'U','-')+IIF(ISLOWER(NAZIV),'L','-')",
    "SOUNDEX(NAZIV)+SOUNDEX(GRAD)",
    "DOW(DATUM)",
    "PADR(CDOW(DATUM),11)+PADR(CMONTH(DATUM),9)",
    "VALTYPE(NAPOMENA)+VALTYPE(IZNOS)",
    "MOD(SIFRA,7)",
    "FIELDGET(3)",
};

struct FunctionKeyCase {
  const char* key;
  CodePage page;
};

void PrintTo(const FunctionKeyCase& c, std::ostream* os) { *os << c.key << " in " << int(c.page); }

class FunctionKeys : public ::testing::TestWithParam<FunctionKeyCase> {};

TEST_P(FunctionKeys, RebuildToTheEvaluatedKeys) {
  const auto& c = GetParam();
  TempDir tmp;
  CopyGolden("cp437", tmp.path());
  cp::SetCurrent(c.page);
  auto table = Table::Open(tmp / "KUPCI.DBF", c.page);
  MakeIndexFile(tmp / "X.NTX", c.key);
  auto idx = Index::Open(*table, tmp / "X.NTX");
  idx->Rebuild();
  const Header h = idx->header();
  const auto walk = testing::WalkFile(tmp / "X.NTX");
  ASSERT_EQ(walk.size(), table->RecCount());
  Expression key = Expression::Compile(c.key);
  TableContext ctx(*table);
  key.Bind(ctx);
  std::vector<bool> seen(table->RecCount() + 1, false);
  for (size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    ASSERT_TRUE(e.recno >= 1 && e.recno <= table->RecCount() && !seen[e.recno]) << e.recno;
    seen[e.recno] = true;
    table->GoTo(e.recno);
    const Value v = key.Evaluate(ctx);
    KeyShape shape{v.IsString() ? Type::kCharacter : v.type(), h.key_size, h.decimals};
    std::string want;
    EncodeKey(v, shape, want, tmp / "X.NTX");
    EXPECT_EQ(e.key, want) << "record " << e.recno;
    if (i > 0) {
      EXPECT_LE(cp::CompareKeys(walk[i - 1].key, e.key, c.page), 0) << "record " << e.recno;
    }
  }
}

std::vector<FunctionKeyCase> AllFunctionKeys() {
  std::vector<FunctionKeyCase> out;
  for (const char* key : kFunctionKeys) {
    for (CodePage page : {CodePage::k437, CodePage::k852}) out.push_back({key, page});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Standard, FunctionKeys, ::testing::ValuesIn(AllFunctionKeys()));

}  // namespace
}  // namespace kv::xb::ntx
