#include "platform/xbase/ntx/key_encoding.h"

#include <gtest/gtest.h>

#include "platform/testing/locale.h"

namespace kv::xb::ntx {
namespace {

struct NumCase {
  double value;
  int width, decimals;
  const char* bytes;  // as the page holds them
};

TEST(KeyEncoding, NumbersSortAsBytes) {
  const NumCase cases[] = {
      {3.25, 10, 2, "0000003.25"},
      {0, 10, 2, "0000000.00"},
      {-12.5, 10, 2, "\x2C\x2C\x2C\x2C\x2C\x2B\x2A\x2E\x27\x2C"},
      {-0.01, 10, 2, "\x2C\x2C\x2C\x2C\x2C\x2C\x2C\x2E\x2C\x2B"},
      {-999999.99, 10, 2, "\x2C\x23\x23\x23\x23\x23\x23\x2E\x23\x23"},
      {9999999.99, 10, 2, "9999999.99"},
      {50, 5, 0, "00050"},
      {-7, 5, 0, "\x2C\x2C\x2C\x2C\x25"},
      // A negative value that rounds to zero at the key's decimals is zero.
      {-0.001, 10, 2, "0000000.00"},
      // Rounded half away from zero on the written digits, both signs.
      {2.675, 5, 2, "02.68"},
      {-0.5, 3, 0, "\x2C\x2C\x2B"},
      {1234.5, 4, 0, "1235"},
      // Too wide for the key: asterisks, as STR() shows it.
      {123456, 5, 0, "*****"},
      {-99.995, 5, 2, "*****"},
  };
  kv::testing::InEachLocale([&] {
    for (const auto& c : cases) {
      KeyShape shape = ShapeOf(Value::Num(c.value, c.width, c.decimals), "x.ntx");
      EXPECT_EQ(shape.size, c.width);
      EXPECT_EQ(shape.decimals, c.decimals);
      std::string out;
      EncodeKey(Value::Num(c.value, c.width, c.decimals), shape, out, "x.ntx");
      EXPECT_EQ(out, std::string(c.bytes)) << c.value;
    }
  });
}

TEST(KeyEncoding, OtherTypes) {
  std::string out;
  KeyShape c{Type::kCharacter, 5, 0};
  EncodeKey(Value::Char("ab"), c, out, "x");
  EXPECT_EQ(out, "ab   ");
  EncodeKey(Value::Char("abcdefg"), c, out, "x");
  EXPECT_EQ(out, "abcde");
  EncodeKey(Value::Memo(std::string("a\0b", 3)), c, out, "x");
  EXPECT_EQ(out, std::string("a\0b  ", 5));

  KeyShape d = ShapeOf(Value::Dat(Date()), "x");
  EXPECT_EQ(d.size, 8);
  EncodeKey(Value::Dat(Date()), d, out, "x");
  EXPECT_EQ(out, "        ");
  EncodeKey(Value::Dat(Date::FromYmd(2024, 2, 29)), d, out, "x");
  EXPECT_EQ(out, "20240229");

  KeyShape l = ShapeOf(Value::Log(false), "x");
  EXPECT_EQ(l.size, 1);
  EncodeKey(Value::Log(true), l, out, "x");
  EXPECT_EQ(out, "T");
  EncodeKey(Value::Log(false), l, out, "x");
  EXPECT_EQ(out, "F");
}

TEST(KeyEncoding, ShapeFromTheEmptyRecord) {
  EXPECT_EQ(ShapeOf(Value::Char(std::string(20, ' ')), "x").size, 20);
  // Longer values are cut to the largest key.
  EXPECT_EQ(ShapeOf(Value::Char(std::string(300, ' ')), "x").size, 256);
  EXPECT_EQ(ShapeOf(Value::Num(0, 9, 2), "x").decimals, 2);
  // A number without a known width is as wide as STR() writes it.
  EXPECT_EQ(ShapeOf(Value::Num(0), "x").size, 10);
  EXPECT_EQ(ShapeOf(Value::Num(0, -1, 15), "x").size, 26);
  EXPECT_EQ(ShapeOf(Value::Num(0, -1, 15), "x").decimals, 15);
  // Never more decimals than places (a field of a damaged table may claim them).
  EXPECT_EQ(ShapeOf(Value::Num(0, 2, 5), "x").decimals, 2);
}

TEST(KeyEncoding, NoKeyIsTheIndexsError) {
  const Value none[] = {Value::Char(""), Value(), Value::Arr({})};
  for (const Value& v : none) {
    try {
      ShapeOf(v, "/d/X.NTX");
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.subsystem, "DBFNTX");
      EXPECT_EQ(e.gen_code, kEgDataType);
      EXPECT_EQ(e.filename, "/d/X.NTX");
    }
  }
  std::string out;
  EXPECT_THROW(EncodeKey(Value::Num(1, 5, 0), KeyShape{Type::kCharacter, 5, 0}, out, "x"), Error);
  EXPECT_THROW(EncodeKey(Value::Char("1"), KeyShape{Type::kNumeric, 5, 0}, out, "x"), Error);
}

}  // namespace
}  // namespace kv::xb::ntx
