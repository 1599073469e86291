// Writing fields and memos: round trips through close and reopen, the memo
// rules for rewriting in place, and what a write that changes nothing leaves.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/base/coding.h"
#include "platform/testing/locale.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/fixed_clock.h"
#include "platform/xbase/dbf/testing/golden_kupci.h"
#include "platform/xbase/dbf/testing/make_table.h"

namespace kv::xb {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using testing::Fd;
using testing::FixedClock;
using testing::kClockDate;


// Offsets at which two files differ (sizes may differ: the longer one's tail counts).
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(i);
  }
  return out;
}

std::string Repeat(const std::string& unit, size_t n) {
  std::string out;
  while (out.size() < n) out += unit;
  return out.substr(0, n);
}

struct GoldenTable {
  const char* set;
  const char* table;
  const char* memo;  // "" for none
};

const GoldenTable kGoldenTables[] = {
    {"cp437", "KUPCI.DBF", "KUPCI.DBT"},
    {"fpt", "KUPCI.DBF", "KUPCI.FPT"},
    {"long", "DUGI.DBF", ""},
    {"big", "VELIKA.DBF", ""},
};

class GoldenUnchanged : public ::testing::TestWithParam<GoldenTable> {};

// The check job opens and closes tables: reading must leave every byte, the
// header's date included.
TEST_P(GoldenUnchanged, ReadingEverythingLeavesEveryByte) {
  const GoldenTable& g = GetParam();
  TempDir dir;
  kv::testing::CopyGolden(g.set, dir.path());
  const std::string dbf = ReadFile(dir / g.table);
  const std::string memo = *g.memo ? ReadFile(dir / g.memo) : "";
  auto t = Table::Open(dir / g.table, std::nullopt);
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    for (int f = 1; f <= t->FieldCount(); ++f) t->GetField(f);
  }
  t->Close();
  EXPECT_EQ(ReadFile(dir / g.table), dbf);
  if (*g.memo) {
    EXPECT_EQ(ReadFile(dir / g.memo), memo);
  }
}

// Writing back every field's own value, deleted records included, changes no
// record byte and no memo byte; only the header's date of last update moves.
TEST_P(GoldenUnchanged, WritingBackEveryValueChangesOnlyTheDate) {
  const GoldenTable& g = GetParam();
  const FixedClock clock;
  TempDir dir;
  kv::testing::CopyGolden(g.set, dir.path());
  const std::string dbf = ReadFile(dir / g.table);
  const std::string memo = *g.memo ? ReadFile(dir / g.memo) : "";
  auto t = Table::Open(dir / g.table, std::nullopt);
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    for (int f = 1; f <= t->FieldCount(); ++f) t->PutField(f, t->GetField(f));
  }
  t->Close();
  std::string expected = dbf;
  expected.replace(1, 3, kClockDate);
  EXPECT_EQ(ReadFile(dir / g.table), expected);
  if (*g.memo) {
    EXPECT_EQ(ReadFile(dir / g.memo), memo);
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, GoldenUnchanged, ::testing::ValuesIn(kGoldenTables),
                         [](const auto& info) { return std::string(info.param.set); });

struct CharCase {
  const char* name;
  const char* set;
  const char* table;
  uint32_t recno;
  int field;
  std::string value;
  std::string stored;
};

const CharCase kCharCases[] = {
    {"Shorter", "cp437", "KUPCI.DBF", 2, 2, "Zub", "Zub" + std::string(17, ' ')},
    {"Same", "cp437", "KUPCI.DBF", 2, 2, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
    {"Longer", "cp437", "KUPCI.DBF", 2, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
    {"Empty", "cp437", "KUPCI.DBF", 22, 3, "", std::string(12, ' ')},
    {"ZeroBytes", "cp437", "KUPCI.DBF", 9, 3, std::string("a\0b", 3), std::string("a\0b", 3) + std::string(9, ' ')},
    {"DeletedRecord", "cp437", "KUPCI.DBF", 14, 2, "\xAC\x61\x9F", "\xAC\x61\x9F" + std::string(17, ' ')},
    {"LongField", "long", "DUGI.DBF", 3, 2, Repeat("0123456789", 300), Repeat("0123456789", 300)},
    {"LongFieldShort", "long", "DUGI.DBF", 6, 2, "kraj", "kraj" + std::string(296, ' ')},
};

class CharRoundTrip : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharRoundTrip, StoresTheValueCutOrPaddedAndNothingElse) {
  const CharCase& c = GetParam();
  const FixedClock clock;
  TempDir dir;
  kv::testing::CopyGolden(c.set, dir.path());
  const std::string before = ReadFile(dir / c.table);
  size_t field_at = 0;
  {
    auto t = Table::Open(dir / c.table, std::nullopt);
    t->GoTo(c.recno);
    field_at = t->header().header_len + (c.recno - 1) * t->header().record_len +
               t->header().fields[c.field - 1].offset;
    t->PutField(c.field, Value::Char(c.value));
    EXPECT_EQ(t->RawField(c.field), c.stored);
    t->Close();
  }
  auto t = Table::Open(dir / c.table, std::nullopt);
  t->GoTo(c.recno);
  EXPECT_EQ(t->GetField(c.field), Value::Char(c.stored));
  std::string expected = before;
  expected.replace(1, 3, kClockDate);
  expected.replace(field_at, c.stored.size(), c.stored);
  EXPECT_EQ(ReadFile(dir / c.table), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CharRoundTrip, ::testing::ValuesIn(kCharCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MemoCase {
  const char* name;
  const char* set;
  uint32_t recno;
  std::string value;
  std::string reads;       // what reading it back gives
  uint64_t block;          // where it is stored (0: nowhere)
  uint64_t next_free;      // the header's next free block afterwards
};

const std::string k511 = Repeat("zyxwvutsrq", 511);
const MemoCase kMemoCases[] = {
    // DBT: 512-byte blocks, room for ceil((old length + 1) / 512) blocks; next free 17.
    {"DbtSame511In511", "cp437", 6, k511, k511, 5, 17},
    {"Dbt510To511", "cp437", 5, Repeat("9876543210", 511), Repeat("9876543210", 511), 4, 17},
    {"Dbt510To509", "cp437", 5, Repeat("AB", 509), Repeat("AB", 509), 4, 17},
    {"Dbt511To512", "cp437", 6, Repeat("q", 512), Repeat("q", 512), 17, 19},
    {"Dbt512To1023", "cp437", 8, Repeat("w", 1023), Repeat("w", 1023), 7, 17},
    {"Dbt512To1024", "cp437", 8, Repeat("w", 1024), Repeat("w", 1024), 17, 20},
    {"Dbt14ToEmpty", "cp437", 1, "", "", 0, 17},
    {"DbtNoneToNew", "cp437", 2, "novi memo", "novi memo", 17, 18},
    {"DbtEndByteInside", "cp437", 3, std::string("ab\x1A" "cd", 5), "ab", 2, 17},
    {"DbtZeroBytes", "cp437", 12, std::string("\0\0\0", 3), std::string("\0\0\0", 3), 13, 17},
    {"DbtLastValueGrows", "cp437", 20, Repeat("z", 100), Repeat("z", 100), 16, 17},
    {"DbtDeletedRecord", "cp437", 14, "jo\xE7 jedan", "jo\xE7 jedan", 14, 17},
    // FPT: 64-byte blocks, a value needs ceil((8 + length) / 64); next free 61.
    {"FptSame56", "fpt", 5, Repeat("x", 56), Repeat("x", 56), 19, 61},
    {"Fpt56To57", "fpt", 5, Repeat("x", 57), Repeat("x", 57), 61, 63},
    {"Fpt57To120", "fpt", 6, Repeat("y", 120), Repeat("y", 120), 20, 61},
    {"Fpt57To121", "fpt", 6, Repeat("y", 121), Repeat("y", 121), 61, 64},
    {"FptEndByteInside", "fpt", 4, std::string("\x1A\0\x1A", 3), std::string("\x1A\0\x1A", 3), 18, 61},
    {"FptNoneToNew", "fpt", 2, "x", "x", 61, 62},
    {"FptToEmpty", "fpt", 10, "", "", 0, 61},
};

class MemoRoundTrip : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoRoundTrip, InPlaceOnlyWithinTheOldBlocksElseAtTheNextFreeBlock) {
  const MemoCase& c = GetParam();
  const bool fpt = std::string(c.set) == "fpt";
  const char* memo_name = fpt ? "KUPCI.FPT" : "KUPCI.DBT";
  auto golden_memo = fpt ? testing::KupciFptMemo : testing::KupciDbtMemo;
  const uint64_t bs = fpt ? 64 : 512;
  TempDir dir;
  kv::testing::CopyGolden(c.set, dir.path());
  const std::string memo_before = ReadFile(dir / memo_name);
  uint64_t old_block = 0;
  {
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    t->GoTo(c.recno);
    dbf::ParseBlock(t->RawField(7), old_block);
    t->PutField(7, Value::Memo(c.value));
    EXPECT_EQ(t->GetField(7), Value::Memo(c.reads));
    t->Close();
  }
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    const int r = static_cast<int>(t->RecNo());
    EXPECT_EQ(t->GetField(7), Value::Memo(r == static_cast<int>(c.recno) ? c.reads : golden_memo(r))) << r;
  }
  t->GoTo(c.recno);
  uint64_t block = 99;
  ASSERT_TRUE(dbf::ParseBlock(t->RawField(7), block));
  EXPECT_EQ(block, c.block);
  t->Close();

  const std::string memo_after = ReadFile(dir / memo_name);
  const uint64_t next_free = fpt ? base::DecodeBe32(memo_after, 0) : base::DecodeLe32(memo_after, 0);
  EXPECT_EQ(next_free, c.next_free);
  if (fpt) {
    EXPECT_EQ(memo_after.size(), next_free * bs);
  }

  // Every changed byte lies in the header's next-free word, in the blocks the
  // old value was given (when rewritten in place), or past the old end.
  const std::string old_value = golden_memo(static_cast<int>(c.recno));
  const uint64_t old_room =
      fpt ? (8 + old_value.size() + bs - 1) / bs * bs : (old_value.size() + 1 + bs - 1) / bs * bs;
  const uint64_t old_next = fpt ? 61 : 17;
  for (size_t at : Differences(memo_before, memo_after)) {
    const bool header = at < 4;
    const bool in_old = c.block != 0 && c.block == old_block && at >= old_block * bs && at < old_block * bs + old_room;
    const bool appended = at >= std::min<uint64_t>(old_next * bs, memo_before.size());
    EXPECT_TRUE(header || in_old || appended) << "byte " << at << " changed";
  }
  if (fpt && c.block != 0) {
    // The value's last block ends in AF unless the value reaches that byte.
    const uint64_t end = (c.block * bs + 8 + c.reads.size() + bs - 1) / bs * bs;
    if (c.block * bs + 8 + c.reads.size() < end) {
      EXPECT_EQ(static_cast<unsigned char>(memo_after[end - 1]), 0xAF);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoRoundTrip, ::testing::ValuesIn(kMemoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 511-byte value of record 6 ends with a single 1A in its block; the second
// lies in the first byte of record 7's block. A rewrite of the same length must
// leave that byte, and so record 7's memo, alone.
TEST(DbtInPlace, RewritingAFullBlockLeavesTheNextValueIntact) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  const std::string before = ReadFile(dir / "KUPCI.DBT");
  {
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    t->GoTo(6);
    t->PutField(7, Value::Memo(k511));
  }
  const std::string after = ReadFile(dir / "KUPCI.DBT");
  EXPECT_EQ(after.substr(5 * 512, 512), k511.substr(0, 511) + "\x1A");
  EXPECT_EQ(after.substr(6 * 512), before.substr(6 * 512));
  EXPECT_EQ(after.substr(0, 5 * 512), before.substr(0, 5 * 512));
}

TEST(DbtAppend, NewValuesFollowTheFilesOwnLayout) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  const std::string before = ReadFile(dir / "KUPCI.DBT");
  {
    auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
    t->GoTo(2);
    t->PutField(7, Value::Memo(Repeat("a", 511)));  // block 17, its second 1A in block 18
    t->GoTo(9);
    t->PutField(7, Value::Memo("b"));  // block 18, over that 1A
  }
  std::string expected = before;
  expected.resize(17 * 512, '\0');
  expected[0] = 19;
  expected += Repeat("a", 511) + "\x1A" + "b\x1A\x1A";
  EXPECT_EQ(ReadFile(dir / "KUPCI.DBT"), expected);
}

// The memo header's next free block is 32 bits: a value that would end past
// the last block it can name is refused before anything is written, rather
// than stored with a header that wraps round to blocks in use.
TEST(MemoAppend, PastTheLastBlockTheHeaderCanNameIsRefused) {
  const struct {
    const char* set;
    const char* memo;
    std::string next_free;  // bytes 0-3 of the header
  } cases[] = {
      {"cp437", "KUPCI.DBT", std::string(4, '\xFF')},             // LE
      {"fpt", "KUPCI.FPT", std::string("\xFF\xFF\xFF\xFE", 4)},  // BE
  };
  for (const auto& c : cases) {
    TempDir dir;
    kv::testing::CopyGolden(c.set, dir.path());
    std::string memo = ReadFile(dir / c.memo);
    memo.replace(0, 4, c.next_free);
    kv::testing::WriteFile(dir / c.memo, memo);
    const std::string table = ReadFile(dir / "KUPCI.DBF");
    {
      auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
      t->GoTo(2);
      try {
        t->PutField(7, Value::Memo(Repeat("a", 2000)));
        FAIL() << c.set << ": stored";
      } catch (const Error& e) {
        EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kTooLarge)) << c.set;
        EXPECT_EQ(e.filename, dir / c.memo);
      }
    }
    EXPECT_EQ(ReadFile(dir / c.memo), memo) << c.set;
    EXPECT_EQ(ReadFile(dir / "KUPCI.DBF"), table) << c.set;
  }
}

TEST(Fields, NumbersDatesAndLogicalsAreWrittenAsTheFilesHoldThem) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  struct Case {
    int field;
    Value value;
    std::string stored;
  };
  const Case cases[] = {
      {4, Value::Num(1234.5), "   1234.50"},   {4, Value::Num(-12.5), "    -12.50"},
      {4, Value::Num(0), "      0.00"},       {4, Value::Num(9999999.99), "9999999.99"},
      {4, Value::Num(-999999.99), "-999999.99"}, {4, Value::Num(-0.001), "      0.00"},
      {4, Value::Num(2.345), "      2.35"},   {1, Value::Num(77), "   77"},
      // Half away from zero on the digits as written (2.675 is 2.67499... in binary).
      {4, Value::Num(2.675), "      2.68"},   {4, Value::Num(-0.125), "     -0.13"},
      {1, Value::Num(-2.5), "   -3"},         {1, Value::Num(0.5), "    1"},
      {5, Value::Dat(Date::FromYmd(2024, 2, 29)), "20240229"}, {5, Value::Dat(Date()), "        "},
      {6, Value::Log(true), "T"},              {6, Value::Log(false), "F"},
  };
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->GoTo(1);
  kv::testing::InEachLocale([&] {
    for (const auto& c : cases) {
      t->PutField(c.field, c.value);
      EXPECT_EQ(t->RawField(c.field), c.stored) << c.stored;
    }
    t->PutField(4, Value::Num(-1234.5));
    EXPECT_EQ(t->GetField(4), Value::Num(-1234.5, 10, 2));
  });
  // A blank, never-assigned logical reads false and stays blank when false is written.
  t->GoTo(6);
  t->PutField(6, Value::Log(false));
  EXPECT_EQ(t->RawField(6), " ");
  t->PutField(6, Value::Log(true));
  EXPECT_EQ(t->RawField(6), "T");
}

TEST(Fields, WrongTypesAndNumbersTooWideAreRefused) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  struct Case {
    int field;
    Value value;
    int gen;
  };
  const Case cases[] = {
      {2, Value::Num(1), kEgDataType},         {2, Value(), kEgDataType},
      {7, Value::Log(true), kEgDataType},      {4, Value::Char("12"), kEgDataType},
      {5, Value::Char("20240101"), kEgDataType}, {6, Value::Num(1), kEgDataType},
      {4, Value::Num(10000000), kEgDataWidth}, {4, Value::Num(-1000000), kEgDataWidth},
      {1, Value::Num(123456), kEgDataWidth},
  };
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->GoTo(3);
  const std::string record(t->RawField(1).data(), 67 - 1);
  for (const auto& c : cases) {
    try {
      t->PutField(c.field, c.value);
      ADD_FAILURE() << "accepted, field " << c.field;
    } catch (const Error& e) {
      EXPECT_EQ(e.gen_code, c.gen) << c.field;
      EXPECT_EQ(e.subsystem, "DBFNTX");
    }
  }
  EXPECT_EQ(std::string(t->RawField(1).data(), 67 - 1), record);
}

TEST(Fields, UnknownTypesAreCarriedAsRawBytes) {
  TempDir dir;
  testing::MakeTable(dir / "T.DBF", dbf::kVersionPlain, {Fd("B", 'B', 8), Fd("C", 'C', 2)},
                     {std::string("\x01\x02\0\0\0\0\xF0\x3F", 8) + "ab"});
  auto t = Table::Open(dir / "T.DBF", std::nullopt);
  EXPECT_EQ(t->GetField(1), Value::Char(std::string("\x01\x02\0\0\0\0\xF0\x3F", 8)));
  EXPECT_THROW(t->PutField(1, Value::Char("x")), Error);
}

TEST(Navigation, TheEndOfFileRecordIsBlankAndCannotBeWritten) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  for (const uint32_t to : {23u, 0u, 1000u}) {
    t->GoTo(to);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecNo(), 23u);
    EXPECT_FALSE(t->Deleted());
    EXPECT_EQ(t->GetField(1), Value::Num(0));
    EXPECT_EQ(t->GetField(2), Value::Char(std::string(20, ' ')));
    EXPECT_EQ(t->GetField(5), Value::Dat(Date()));
    EXPECT_EQ(t->GetField(6), Value::Log(false));
    EXPECT_EQ(t->GetField(7), Value::Memo(""));
    EXPECT_EQ(t->RawField(3), std::string(12, ' '));
    for (int f : {2, 7}) {
      try {
        t->PutField(f, Value::Char("x"));
        ADD_FAILURE() << "written at end of file";
      } catch (const Error& e) {
        EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kNoRecord));
      }
    }
  }
  t->GoTo(22);
  t->Skip();
  EXPECT_TRUE(t->Eof());
  t->Skip();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 23u);
  t->Skip(-1);
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->RecNo(), 22u);
  t->GoTo(3);
  t->Skip(-5);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 1u);
  t->Skip(2);
  EXPECT_FALSE(t->Bof());
  EXPECT_EQ(t->RecNo(), 3u);
  t->Skip(100);
  EXPECT_TRUE(t->Eof());
}

TEST(Navigation, AnEmptyTableIsAtBothEnds) {
  TempDir dir;
  testing::MakeTable(dir / "PRAZNA.DBF", dbf::kVersionDbt, {Fd("IME", 'C', 5), Fd("MEMO", 'M', 10)}, {});
  auto t = Table::Open(dir / "PRAZNA.DBF", std::nullopt);
  EXPECT_EQ(t->RecCount(), 0u);
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 1u);
  EXPECT_EQ(t->GetField(1), Value::Char("     "));
  EXPECT_EQ(t->GetField(2), Value::Memo(""));
  t->Skip();
  EXPECT_TRUE(t->Eof());
  t->Skip(-1);
  EXPECT_TRUE(t->Bof());
  EXPECT_NO_THROW(t->Close());
}

TEST(Close, AWriteRestoresTheHeaderAndTheEndOfFileByte) {
  const FixedClock clock;
  TempDir dir;
  kv::testing::CopyGolden("long", dir.path());
  std::string bytes = ReadFile(dir / "DUGI.DBF");
  bytes.pop_back();  // no end-of-file byte
  bytes[1] = 99;
  kv::testing::WriteFile(dir / "DUGI.DBF", bytes);
  {
    auto t = Table::Open(dir / "DUGI.DBF", std::nullopt);
    t->GoTo(6);
    t->PutField(3, Value::Char("K6"));
  }
  const std::string after = ReadFile(dir / "DUGI.DBF");
  ASSERT_EQ(after.size(), 130u + 6 * 309 + 1);
  EXPECT_EQ(after.back(), '\x1A');
  EXPECT_EQ(after.substr(1, 3), kClockDate);
  EXPECT_EQ(after.substr(4, 4), std::string("\x06\0\0\0", 4));
}

// Many records, more than one chunk: random jumps, skips and writes against a
// model of what every record must hold, checked again after a reopen.
class ChunkedWrites : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ChunkedWrites, EveryWriteLandsInItsRecordAndNowhereElse) {
  TempDir dir;
  const uint8_t version = GetParam();
  const uint32_t n = 6000;
  std::vector<std::string> records;
  for (uint32_t r = 1; r <= n; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%8u", r);
    records.push_back(Repeat(std::to_string(r) + ";", 100) + num + std::string(10, ' '));
  }
  testing::MakeTable(dir / "VELIKA.DBF", version, {Fd("TEKST", 'C', 100), Fd("RB", 'N', 8), Fd("OPIS", 'M', 10)},
                     records);
  std::map<uint32_t, std::string> text;
  std::map<uint32_t, std::string> memo;
  for (uint32_t r = 1; r <= n; ++r) text[r] = records[r - 1].substr(0, 100);
  std::mt19937 rng(12345);
  {
    auto t = Table::Open(dir / "VELIKA.DBF", std::nullopt);
    for (int step = 0; step < 20000; ++step) {
      switch (rng() % 4) {
        case 0: t->GoTo(1 + rng() % n); break;
        case 1: t->Skip(static_cast<int>(rng() % 700) - 300); break;
        case 2: t->Skip(); break;
        default: break;
      }
      if (t->Eof()) continue;
      const uint32_t r = t->RecNo();
      ASSERT_EQ(t->GetField(1), Value::Char(text[r])) << r;
      ASSERT_EQ(t->GetField(2), Value::Num(r)) << r;
      ASSERT_EQ(t->GetField(3), Value::Memo(memo[r])) << r;
      if (rng() % 2) {
        text[r] = Repeat("s" + std::to_string(step) + "/", 100);
        t->PutField(1, Value::Char(text[r]));
      }
      if (rng() % 3 == 0) {
        memo[r] = Repeat("m" + std::to_string(step), rng() % 1500);
        t->PutField(3, Value::Memo(memo[r]));
      }
    }
  }
  auto t = Table::Open(dir / "VELIKA.DBF", std::nullopt);
  uint32_t seen = 0;
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    const uint32_t r = t->RecNo();
    ASSERT_EQ(r, ++seen);
    ASSERT_EQ(t->GetField(1), Value::Char(text[r])) << r;
    ASSERT_EQ(t->GetField(2), Value::Num(r)) << r;
    ASSERT_EQ(t->GetField(3), Value::Memo(memo[r])) << r;
  }
  EXPECT_EQ(seen, n);
}

INSTANTIATE_TEST_SUITE_P(MemoKinds, ChunkedWrites, ::testing::Values(dbf::kVersionDbt, dbf::kVersionFpt),
                         [](const auto& info) { return info.param == dbf::kVersionDbt ? "Dbt" : "Fpt"; });

}  // namespace
}  // namespace kv::xb
