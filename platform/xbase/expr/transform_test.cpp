// TRANSFORM: (value, picture, expected) rows for every picture function and
// template character, on numbers, texts, dates (dd.mm.yy) and logical values.
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/testing/case_table.h"

namespace kv::xb {
namespace {

using kv::testing::Evaluate;
using kv::testing::Failure;
using kv::testing::FakeContext;
using kv::testing::Show;

struct Row {
  const char* value;    // an expression over the fake record
  const char* picture;
  std::string expected;
};

std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.value << " '" << r.picture << "'"; }

std::string Call(const Row& r) { return std::string("TRANSFORM(") + r.value + ", '" + r.picture + "')"; }

class TransformTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override { cp::SetCurrent(cp::CodePage::k437); }
  FakeContext ctx;  // IZNOS N 10,2 1234.5, NAZIV "Car       ", DATUM 2024-01-31, AKTIVAN .T.
};

// In both locales: TRANSFORM(1234.5, '9,999.99') is "1,234.50" on every desktop.
TEST_P(TransformTest, Shapes) {
  kv::testing::InEachLocale(
      [&] { EXPECT_EQ(Show(Evaluate(Call(GetParam()), ctx)), "C:" + GetParam().expected); });
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, TransformTest,
    ::testing::Values(
        // digit places, point, separators, rounding
        Row{"1234.5", "9,999.99", "1,234.50"}, Row{"1234.5", "99,999.99", " 1,234.50"},
        Row{"234.5", "9,999.99", "  234.50"}, Row{"-234.5", "9,999.99", " -234.50"},
        Row{"-1234.5", "99,999.99", "-1,234.50"}, Row{"123.456", "999.99", "123.46"}, Row{"1234.5", "9999", "1235"},
        Row{"-2.5", "999", " -3"}, Row{"1234567", "9,999,999", "1,234,567"}, Row{"12", "####", "  12"},
        Row{"0", "999.99", "  0.00"}, Row{"0.5", "9.99", "0.50"}, Row{"0.5", ".99", ".50"},
        Row{"-0.5", "99.99", "-0.50"}, Row{"-0.5", "9.99", "-.50"}, Row{"-0.001", "99.99", " 0.00"},
        Row{"IZNOS", "999999999.99", "     1234.50"}, Row{"5", "99.9.9", " 5.0.0"},
        // fills: * and $ show themselves where no digit stands, and so does a separator there
        Row{"1234.5", "$$$,$$9.99", "$$1,234.50"}, Row{"12.5", "***,**9.99", "*****12.50"},
        Row{"-12.5", "***9.99", "*-12.50"},
        // literal characters stand in the number
        Row{"123456", "999-999", "123-456"}, Row{"123456", "@R 999-999", "123-456"}, Row{"5", "Kn 99", "Kn  5"},
        // what does not fit: asterisks in every digit place and separator, the point stays
        Row{"1234.5", "999", "***"}, Row{"-1234.5", "9,999.99", "*****.**"}, Row{"-5", "9", "*"},
        Row{"-0.5", ".99", ".**"}, Row{"12345678901", "", "**********"}, Row{"1234567", "999,999", "*******"},
        // an empty picture and functions without a template: as STR() writes the value
        Row{"5", "", "         5"}, Row{"IZNOS", "", "   1234.50"}, Row{"-IZNOS", "", "  -1234.50"},
        Row{"IZNOS", "@B", "1234.50   "}, Row{"0", "@Z", "          "}, Row{"-5", "@(", "(        5)"},
        // @Z, also in lower case, and only for zero
        Row{"IZNOS", "@Z 999999999.99", "     1234.50"}, Row{"0", "@Z 999999999.99", "            "},
        Row{"0", "@z 999", "   "}, Row{"0.001", "@Z 9.99", "0.00"}, Row{"-0", "@Z 99", "  "},
        // @L and @0: leading zeros, after the sign
        Row{"12", "@L 9999", "0012"}, Row{"-12", "@L 9999", "-012"}, Row{"12", "@0 9999", "0012"},
        Row{"-1234.5", "@L 999999.99", "-01234.50"},
        // @B left aligned, the width kept
        Row{"12", "@B 9999", "12  "}, Row{"-12", "@B 9999", "-12 "},
        // @( brackets instead of the sign, @C and @X after the number
        Row{"-12", "@( 9999", "( 12)"}, Row{"12", "@( 9999", "  12"}, Row{"-1234", "@( 9999", "(1234)"},
        Row{"-12", "@(B 9999", "(12)"}, Row{"12", "@C 9999", "  12 CR"}, Row{"-12", "@C 9999", " -12"},
        Row{"0", "@C 9999", "   0"}, Row{"-12", "@X 9999", "  12 DB"}, Row{"12", "@X 9999", "  12"},
        Row{"-12", "@(X 9999", "( 12) DB"},
        // @E exchanges point and separator
        Row{"1234.5", "@E 9,999.99", "1.234,50"}, Row{"IZNOS", "@E", "   1234,50"},
        // combinations
        Row{"0", "@Z( 999.99", "      "}, Row{"-5", "@Z( 999.99", "( 5.00)"}, Row{"5", "@ZL 999", "005"},
        // letters for texts, S with its width and unknown letters change nothing in a number
        Row{"5", "@!RS10 99", " 5"}, Row{"5", "@Q 99", " 5"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, TransformTest,
    ::testing::Values(
        Row{"'abc'", "", "abc"}, Row{"'abc'", "@!", "ABC"}, Row{"'abc'", "@! XXX", "ABC"}, Row{"'abc'", "!XX", "Abc"},
        Row{"'a1b2c3'", "ANX9#L", "a1b2c3"}, Row{"'yes'", "YYY", "yes"},
        // a template is as long as the result: short values are filled with blanks, long ones cut
        Row{"'ab'", "XXXX", "ab  "}, Row{"'abcdef'", "XXX", "abc"},
        // other characters are laid over the value's, or with @R inserted between them
        Row{"'abcdef'", "XX-XX", "ab-de"}, Row{"'abcdef'", "@R XX-XX", "ab-cd"},
        Row{"'8185551212'", "@R (999)999-9999", "(818)555-1212"}, Row{"'123456'", "@R 999-999", "123-456"},
        Row{"'abcd'", "@R! X.X", "A.B"}, Row{"'ab'", "9$*.,", "a$*.,"},
        // number functions change nothing in a text
        Row{"'  ab'", "@BZ(CXLE", "  ab"}, Row{"NAZIV", "@!", "CAR       "}, Row{"NAPOMENA", "@! XXXX", "MEMO"},
        Row{"''", "XX", "  "}, Row{"''", "", ""}));

INSTANTIATE_TEST_SUITE_P(
    Dates, TransformTest,
    ::testing::Values(Row{"DATUM", "", "31.01.24"}, Row{"DATUM", "@D", "31.01.24"}, Row{"DATUM", "@E", "31/01/24"},
                      Row{"PRAZAN", "", "  .  .  "}, Row{"PRAZAN", "@E", "  /  /  "},
                      Row{"DATUM", "99/99/99", "31/01/24"}, Row{"DATUM", "@R 99-99", "31-.0"},
                      Row{"DATUM", "XXXXX", "31.01"}, Row{"DATUM", "@Z", "31.01.24"}));

INSTANTIATE_TEST_SUITE_P(
    Logicals, TransformTest,
    ::testing::Values(Row{"AKTIVAN", "", "T"}, Row{".F.", "", "F"}, Row{".T.", "Y", "Y"}, Row{".F.", "Y", "N"},
                      Row{".T.", "L", "T"}, Row{".F.", "#", "F"}, Row{".F.", "[Y]", "[N]"}, Row{".T.", "@R <Y>", "<Y>"},
                      Row{".T.", "YY", "Y "}, Row{".T.", "@!", "T"}));

TEST(TransformKey, TheKeyOfACustomerTable) {
  FakeContext ctx;  // SIFRA 70
  EXPECT_EQ(Show(Evaluate("RIGHT(STRZERO(SIFRA,7),4)+TRANSFORM(IZNOS,'@Z 999999999.99')", ctx)),
            "C:0070     1234.50");
  ctx.Set("IZNOS", Value::Num(0, 10, 2));
  EXPECT_EQ(Show(Evaluate("RIGHT(STRZERO(SIFRA,7),4)+TRANSFORM(IZNOS,'@Z 999999999.99')", ctx)),
            "C:0070            ");
}

TEST(TransformKey, UpperCaseFollowsTheCurrentCodePage) {
  FakeContext ctx;
  const std::string text = "TRANSFORM('\x9F" "a', '@!')";
  cp::SetCurrent(cp::CodePage::k852);
  EXPECT_EQ(Show(Evaluate(text, ctx)), "C:\xAC" "A");
  EXPECT_EQ(Show(Evaluate("TRANSFORM('\x9F" "a', '!X')", ctx)), "C:\xAC" "a");
  cp::SetCurrent(cp::CodePage::k437);
  EXPECT_EQ(Show(Evaluate(text, ctx)), "C:\x9F" "A");
}

TEST(TransformErrors, ValuesWithoutATextFormAndPicturesThatAreNoTextAreArgumentErrors) {
  FakeContext ctx;
  for (const char* text : {"TRANSFORM(NIL, 'X')", "TRANSFORM('a')", "TRANSFORM(1, 9)", "TRANSFORM(DATUM, NIL)",
                           "TRANSFORM()"}) {
    const Error e = Failure(text, ctx);
    EXPECT_EQ(e.gen_code, kEgArg) << text;
    EXPECT_EQ(e.sub_code, 1122) << text;
    EXPECT_EQ(e.operation, "TRANSFORM") << text;
    EXPECT_TRUE(e.has_args) << text;
  }
}

}  // namespace
}  // namespace kv::xb
