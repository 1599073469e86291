// The in-place text conversion: Table::MapText against reading, mapping and
// writing back every value.
#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/dbf/testing/byte_tables.h"

namespace kv::xb {
namespace {

using dbf::ByteMap;
using testing::Identity;
using testing::LetterSwap;
using testing::Map;
using kv::testing::ReadFile;
using kv::testing::TempDir;

struct GoldenCase {
  const char* set;
  const char* table;
  const char* memo;
};

const GoldenCase kGolden[] = {
    {"cp437", "KUPCI.DBF", "KUPCI.DBT"},
    {"cp852", "KUPCI.DBF", "KUPCI.DBT"},
    {"fpt", "KUPCI.DBF", "KUPCI.FPT"},
    {"long", "DUGI.DBF", ""},
};

class MapTextTest : public ::testing::TestWithParam<GoldenCase> {};

// MapText leaves the same files as GetField, map, PutField on every C and M
// field of every record, deleted ones included, for a map that changes text
// (memos longer than their blocks never result: the map keeps the length) and
// for one that changes nothing.
TEST_P(MapTextTest, LeavesWhatReadingMappingAndWritingBackLeaves) {
  const GoldenCase& g = GetParam();
  for (const std::string& table : {LetterSwap(), Identity()}) {
    TempDir slow, fast;
    kv::testing::CopyGolden(g.set, slow.path());
    kv::testing::CopyGolden(g.set, fast.path());
    {
      auto t = Table::Open(slow / g.table, std::nullopt);
      for (t->GoTop(); !t->Eof(); t->Skip()) {
        for (int f = 1; f <= t->FieldCount(); ++f) {
          const char type = t->FieldType(f);
          if (type != 'C' && type != 'M') continue;
          const std::string text = Map(table, t->GetField(f).str());
          t->PutField(f, type == 'M' ? Value::Memo(text) : Value::Char(text));
        }
      }
      t->Close();
    }
    {
      const ByteMap map(table);
      auto t = Table::Open(fast / g.table, std::nullopt);
      for (t->GoTop(); !t->Eof(); t->Skip()) {
        for (int f = 1; f <= t->FieldCount(); ++f) {
          if (t->FieldType(f) == 'C' || t->FieldType(f) == 'M') t->MapText(f, map);
        }
      }
      t->Close();
    }
    EXPECT_EQ(ReadFile(fast / g.table), ReadFile(slow / g.table));
    if (*g.memo) {
      EXPECT_EQ(ReadFile(fast / g.memo), ReadFile(slow / g.memo));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, MapTextTest, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.set); });

TEST(MapTextErrors, OtherTypesAndTheEndOfFileAreRefused) {
  TempDir dir;
  kv::testing::CopyGolden("cp437", dir.path());
  auto t = Table::Open(dir / "KUPCI.DBF", std::nullopt);
  const ByteMap map(LetterSwap());
  int numeric = 0, character = 0, memo = 0;
  for (int f = 1; f <= t->FieldCount(); ++f) {
    if (t->FieldType(f) == 'N' && !numeric) numeric = f;
    if (t->FieldType(f) == 'C' && !character) character = f;
    if (t->FieldType(f) == 'M' && !memo) memo = f;
  }
  ASSERT_TRUE(numeric && character && memo);
  try {
    t->MapText(numeric, map);
    FAIL() << "a numeric field was mapped";
  } catch (const Error& e) {
    EXPECT_EQ(e.gen_code, kEgDataType);
  }
  t->GoTo(t->RecCount() + 1);
  EXPECT_THROW(t->MapText(character, map), Error);
  EXPECT_THROW(t->MapText(memo, map), Error);
}

}  // namespace
}  // namespace kv::xb
