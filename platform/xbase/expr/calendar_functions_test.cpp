// DOW, CDOW, CMONTH and TIME.
#include <gtest/gtest.h>

#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/testing/case_table.h"

namespace kv::xb {
namespace {

using kv::testing::Evaluate;
using kv::testing::Failure;
using kv::testing::FakeContext;
using kv::testing::Show;

// 2024-01-28 was a Sunday; the Croatian names in code page 852 bytes.
TEST(Calendar, DaysOfTheWeekFromSunday) {
  FakeContext ctx;
  const char* names[] = {"Nedjelja", "Ponedjeljak", "Utorak", "Srijeda", "\xAC" "etvrtak", "Petak", "Subota"};
  for (int i = 0; i < 7; ++i) {
    ctx.Set("DATUM", Value::Dat(Date::FromJulian(Date::FromYmd(2024, 1, 28).julian() + i)));
    EXPECT_EQ(Show(Evaluate("DOW(DATUM)", ctx)), "N:" + std::to_string(i + 1) + "/0") << i;
    EXPECT_EQ(Show(Evaluate("CDOW(DATUM)", ctx)), std::string("C:") + names[i]) << i;
  }
  ctx.Set("DATUM", Value::Dat(Date::FromYmd(1, 1, 1)));  // a Monday, long before the tables
  EXPECT_EQ(Show(Evaluate("DOW(DATUM)", ctx)), "N:2/0");
  EXPECT_EQ(Show(Evaluate("DOW(CTOD('29.02.2000'))", ctx)), "N:3/0");
}

TEST(Calendar, MonthNames) {
  FakeContext ctx;
  const char* names[] = {"Sije\x9F" "anj", "Velja\x9F" "a", "O\xA7ujak", "Travanj", "Svibanj", "Lipanj",
                         "Srpanj",         "Kolovoz",       "Rujan",    "Listopad", "Studeni", "Prosinac"};
  for (int m = 1; m <= 12; ++m) {
    ctx.Set("DATUM", Value::Dat(Date::FromYmd(2023, m, 15)));
    EXPECT_EQ(Show(Evaluate("CMONTH(DATUM)", ctx)), std::string("C:") + names[m - 1]) << m;
  }
}

TEST(Calendar, TheEmptyDateHasNoDayAndNoNames) {
  FakeContext ctx;  // PRAZAN is the empty date
  EXPECT_EQ(Show(Evaluate("DOW(PRAZAN)", ctx)), "N:0/0");
  EXPECT_EQ(Show(Evaluate("CDOW(PRAZAN)", ctx)), "C:");
  EXPECT_EQ(Show(Evaluate("CMONTH(PRAZAN)", ctx)), "C:");
  EXPECT_EQ(Show(Evaluate("CDOW(CTOD(''))", ctx)), "C:");
}

TEST(Calendar, ValuesThatAreNoDatesAreArgumentErrors) {
  FakeContext ctx;
  const std::pair<const char*, int> cases[] = {{"DOW('31.01.24')", 1115}, {"DOW()", 1115}, {"CDOW(1)", 1117},
                                               {"CMONTH(NIL)", 1116},     {"CMONTH(.T.)", 1116}};
  for (const auto& [text, sub] : cases) {
    const Error e = Failure(text, ctx);
    EXPECT_EQ(e.gen_code, kEgArg) << text;
    EXPECT_EQ(e.sub_code, sub) << text;
  }
}

TEST(Calendar, TimeIsHoursMinutesSeconds) {
  FakeContext ctx;
  const Value t = Evaluate("TIME()", ctx);
  ASSERT_EQ(t.type(), Type::kCharacter);
  const std::string& s = t.str();
  ASSERT_EQ(s.size(), 8u) << s;
  EXPECT_EQ(s[2], ':');
  EXPECT_EQ(s[5], ':');
  const int h = std::stoi(s.substr(0, 2)), m = std::stoi(s.substr(3, 2)), sec = std::stoi(s.substr(6, 2));
  EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 61) << s;
}

}  // namespace
}  // namespace kv::xb
