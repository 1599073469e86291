// Reading every golden table and comparing every field and memo with its manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/golden_kupci.h"

namespace kv::xb {
namespace {

using testing::KupciRecords;

std::string Padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

struct KupciSet {
  const char* set;
  const char* memo_file;
  std::string (*memo)(int);
};

class KupciGolden : public ::testing::TestWithParam<KupciSet> {};

TEST_P(KupciGolden, StructureMatchesTheManifest) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden(GetParam().set, dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  EXPECT_EQ(t->alias(), "KUPCI");
  EXPECT_EQ(t->memo_path(), dir / GetParam().memo_file);
  ASSERT_EQ(t->FieldCount(), 7);
  struct F {
    const char* name;
    char type;
    int len, dec;
  };
  const F expected[] = {{"SIFRA", 'N', 5, 0},    {"NAZIV", 'C', 20, 0}, {"GRAD", 'C', 12, 0},
                        {"IZNOS", 'N', 10, 2},   {"DATUM", 'D', 8, 0},  {"AKTIVAN", 'L', 1, 0},
                        {"NAPOMENA", 'M', 10, 0}};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(t->FieldName(i + 1), expected[i].name);
    EXPECT_EQ(t->FieldType(i + 1), expected[i].type);
    EXPECT_EQ(t->FieldLen(i + 1), expected[i].len);
    EXPECT_EQ(t->FieldDec(i + 1), expected[i].dec);
    EXPECT_EQ(t->FieldPos(expected[i].name), i + 1);
  }
  EXPECT_EQ(t->FieldPos("NEMA"), 0);
  EXPECT_EQ(t->RecCount(), 22u);
}

TEST_P(KupciGolden, EveryFieldAndMemoReadsAsTheManifestSays) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden(GetParam().set, dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  t->GoTop();
  for (const auto& r : KupciRecords()) {
    SCOPED_TRACE(r.recno);
    ASSERT_FALSE(t->Eof());
    EXPECT_EQ(t->RecNo(), static_cast<uint32_t>(r.recno));
    EXPECT_EQ(t->Deleted(), testing::KupciDeleted(r.recno));
    EXPECT_EQ(t->GetField(1), Value::Num(10.0 * r.recno));
    EXPECT_EQ(t->GetField(1).width(), 5);
    EXPECT_EQ(t->GetField(2), Value::Char(Padded(r.naziv, 20)));
    EXPECT_EQ(t->GetField(3), Value::Char(Padded(r.grad, 12)));
    const Value iznos = t->GetField(4);
    ASSERT_TRUE(iznos.IsNumber());
    EXPECT_DOUBLE_EQ(iznos.num(), r.iznos);
    EXPECT_EQ(iznos.width(), 10);
    EXPECT_EQ(iznos.decimals(), 2);
    EXPECT_EQ(t->GetField(5), Value::Dat(Date::FromDtos(r.datum)));
    EXPECT_EQ(t->GetField(5).date().Dtos(), r.datum);
    EXPECT_EQ(t->GetField(6), Value::Log(r.aktivan == 'T'));
    EXPECT_EQ(t->RawField(6), std::string(1, r.aktivan));
    EXPECT_EQ(t->GetField(7), Value::Memo(GetParam().memo(r.recno)));
    t->Skip();
  }
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 23u);
}

INSTANTIATE_TEST_SUITE_P(Sets, KupciGolden,
                         ::testing::Values(KupciSet{"cp437", "KUPCI.DBT", testing::KupciDbtMemo},
                                           KupciSet{"cp852", "KUPCI.DBT", testing::KupciDbtMemo},
                                           KupciSet{"fpt", "KUPCI.FPT", testing::KupciFptMemo}),
                         [](const auto& info) { return std::string(info.param.set); });

TEST(FptGolden, MemoBlocksAreTheStoredOnes) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("fpt", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    const uint32_t block = testing::KupciFptBlock(static_cast<int>(t->RecNo()));
    const std::string expected = block == 0 ? std::string(10, ' ') : std::string(10 - std::to_string(block).size(), ' ') + std::to_string(block);
    EXPECT_EQ(t->RawField(7), expected) << t->RecNo();
  }
}

TEST(LongGolden, FieldsAbove255BytesReadWhole) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("long", dir.path());
  auto t = Table::Open(dir / "DUGI.DBF", std::nullopt);
  EXPECT_EQ(t->memo_path(), "");
  ASSERT_EQ(t->FieldCount(), 3);
  EXPECT_EQ(t->FieldLen(2), 300);
  EXPECT_EQ(t->FieldType(2), 'C');
  EXPECT_EQ(t->FieldDec(2), 0);
  EXPECT_EQ(t->RecCount(), 6u);
  const char* tails[] = {"zadnjih pedeset: Zagreb", "zadnjih pedeset: \x5B\x75\x6D\x61 7-bit",
                         "zadnjih pedeset: \xE6\x75\x6D\x61 852", "ZADNJIH PEDESET: velika slova", "",
                         "zadnjih pedeset: Zagreb"};
  int i = 1;
  for (t->GoTop(); !t->Eof(); t->Skip(), ++i) {
    SCOPED_TRACE(i);
    std::string tekst(1, static_cast<char>(0x40 + i));
    tekst += std::string(249, '-');
    tekst += Padded(tails[i - 1], 49);
    tekst += static_cast<char>('0' + i);
    EXPECT_EQ(t->GetField(1), Value::Num(i));
    EXPECT_EQ(t->GetField(2), Value::Char(tekst));
    EXPECT_EQ(t->RawField(2), tekst);
    EXPECT_EQ(t->GetField(3), Value::Char(Padded(std::string("K").append(std::to_string(i)), 5)));
    EXPECT_EQ(t->Deleted(), i == 5);
  }
  EXPECT_EQ(i, 7);
}

// The NAZIV walk holds every record's NAZIV bytes as its key, an independent
// statement of every record's text.
TEST(BigGolden, EveryRecordReadsAsItsIndexWalkSays) {
  kv::testing::TempDir dir;
  kv::testing::CopyGolden("big", dir.path());
  std::map<uint32_t, std::string> naziv;
  std::ifstream walk(kv::testing::GoldenDir("big") + "/VELIKA_NA.walk");
  std::string line;
  while (std::getline(walk, line)) {
    std::istringstream in(line);
    uint32_t recno = 0;
    std::string hex;
    in >> recno >> hex;
    std::string bytes;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    naziv[recno] = bytes;
  }
  ASSERT_EQ(naziv.size(), 5000u);
  auto t = Table::Open(dir / "VELIKA.DBF", std::nullopt);
  ASSERT_EQ(t->RecCount(), 5000u);
  uint32_t seen = 0;
  int negative = 0;
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    const uint32_t r = t->RecNo();
    ASSERT_EQ(r, ++seen);
    EXPECT_EQ(t->GetField(1), Value::Num(r)) << r;
    EXPECT_EQ(t->GetField(2), Value::Char(naziv[r])) << r;
    EXPECT_EQ(t->Deleted(), r % 97 == 0) << r;
    const double iznos = t->GetField(3).num();
    EXPECT_GE(iznos, -9999.19);
    EXPECT_LE(iznos, 9998.10);
    negative += iznos < 0;
  }
  EXPECT_EQ(seen, 5000u);
  EXPECT_EQ(negative, 2584);
}

}  // namespace
}  // namespace kv::xb
