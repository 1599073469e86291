// The standard functions, one case table each group, with the xBase edge cases.
#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/expression.h"
#include "platform/xbase/expr/testing/case_table.h"

namespace kv::xb {
namespace {

using kv::testing::Case;
using kv::testing::Evaluate;
using kv::testing::Failure;
using kv::testing::FakeContext;
using kv::testing::Show;

class FunctionTest : public kv::testing::CaseTest {};

TEST_P(FunctionTest, Evaluates) { ExpectCase(); }

INSTANTIATE_TEST_SUITE_P(
    Str, FunctionTest,
    ::testing::Values(
        // a field keeps its width and decimals
        Case{"STR(IZNOS)", "C:   1234.50"}, Case{"STR(SIFRA)", "C:   70"}, Case{"STR(-IZNOS)", "C:  -1234.50"},
        Case{"STR(IZNOS,10,2)", "C:   1234.50"}, Case{"STR(IZNOS,8)", "C:    1235"},
        Case{"STR(IZNOS,10,1)", "C:    1234.5"}, Case{"STR(IZNOS,4)", "C:1235"},
        Case{"STR(IZNOS,3)", "C:***"}, Case{"STR(IZNOS,6,2)", "C:******"},
        // without a width of its own: ten places before the decimals
        Case{"STR(5)", "C:         5"}, Case{"STR(1.5)", "C:         1.5"}, Case{"STR(-1.25)", "C:        -1.25"},
        Case{"STR(12345678901)", "C:**********"}, Case{"STR(1234567890)", "C:1234567890"},
        Case{"STR(3.14159,10,2)", "C:      3.14"}, Case{"STR(2.5,3)", "C:  3"}, Case{"STR(-2.5,3)", "C: -3"},
        Case{"STR(1.005,6,2)", "C:  1.01"}, Case{"STR(0.285,5,2)", "C: 0.29"}, Case{"STR(-0.001,6,2)", "C:  0.00"},
        Case{"STR(0.5,4,2)", "C:0.50"}, Case{"STR(0.5,3,2)", "C:***"}, Case{"STR(9.999,5,2)", "C:10.00"},
        Case{"STR(99.999,5,2)", "C:*****"}, Case{"STR(5,0)", "C:         5"}, Case{"STR(7,3,-1)", "C:  7"},
        Case{"STR(10/4)", "C:         2.50"}, Case{"STR(5,NIL,1)", "C:         5.0"},
        Case{"STR(IZNOS,NIL,0)", "C:      1235"},
        // Widths and decimals are clamped to the widest number before formatting.
        Case{"STR(1,1000000000)", "C:" + std::string(254, ' ') + "1"},
        Case{"STR(IZNOS,10,2147483640)", "C:**********"}, Case{"STR(IZNOS,NIL,2147483640)", "C:" + std::string(255, '*')},
        Case{"LEN(STR(IZNOS,300,2))", "N:255/0"}, Case{"STR(-1,-2147483647,-2147483647)", "C:        -1"}));

INSTANTIATE_TEST_SUITE_P(
    StrZeroVal, FunctionTest,
    ::testing::Values(Case{"STRZERO(5,4)", "C:0005"}, Case{"STRZERO(-5,4)", "C:-005"},
                      Case{"STRZERO(-1.5,6,1)", "C:-001.5"}, Case{"STRZERO(SIFRA)", "C:00070"},
                      Case{"STRZERO(12345,3)", "C:***"}, Case{"STRZERO(123,3)", "C:123"},
                      Case{"VAL('12')", "N:12/0"}, Case{"VAL('  -12.50')", "N:-12.5/2"}, Case{"VAL('12abc')", "N:12/0"},
                      Case{"VAL('1.5.3')", "N:1.5/1"}, Case{"VAL('abc')", "N:0/0"}, Case{"VAL('')", "N:0/0"},
                      Case{"VAL('-')", "N:0/0"}, Case{"VAL('.5')", "N:0.5/1"}, Case{"VAL('+7')", "N:7/0"},
                      Case{"VAL('1 2')", "N:1/0"}, Case{"VAL('1e3')", "N:1/0"}));

INSTANTIATE_TEST_SUITE_P(
    Substrings, FunctionTest,
    ::testing::Values(Case{"SUBSTR('abcde',2,3)", "C:bcd"}, Case{"SUBSTR('abcde',2)", "C:bcde"},
                      Case{"SUBSTR('abcde',4,10)", "C:de"}, Case{"SUBSTR('abcde',6)", "C:"},
                      Case{"SUBSTR('abcde',99,2)", "C:"}, Case{"SUBSTR('abcde',0,2)", "C:ab"},
                      Case{"SUBSTR('abcde',-2)", "C:de"}, Case{"SUBSTR('abcde',-9,2)", "C:ab"},
                      Case{"SUBSTR('abcde',2,0)", "C:"}, Case{"SUBSTR('abcde',2,-1)", "C:"},
                      Case{"SUBSTR('abcde',1.9,1)", "C:a"}, Case{"SUBSTR(NAPOMENA,6)", "C:text"},
                      Case{"SUBSTR(TEKST,251,8)", "C:zadnjih "}, Case{"SUBSTR(TEKST,300,50)", "C:1"},
                      Case{"LEN(SUBSTR(TEKST,251,50))", "N:50/0"}, Case{"LEFT('abc',2)", "C:ab"},
                      Case{"LEFT('abc',5)", "C:abc"}, Case{"LEFT('abc',0)", "C:"}, Case{"LEFT('abc',-1)", "C:"},
                      Case{"RIGHT('abc',2)", "C:bc"}, Case{"RIGHT('abc',9)", "C:abc"}, Case{"RIGHT('abc',-1)", "C:"},
                      Case{"AT('b','abcb')", "N:2/0"}, Case{"AT('x','abc')", "N:0/0"}, Case{"AT('','abc')", "N:0/0"}));

INSTANTIATE_TEST_SUITE_P(
    TrimAndPad, FunctionTest,
    ::testing::Values(Case{"TRIM('  a b  ')", "C:  a b"}, Case{"RTRIM('a  ')", "C:a"}, Case{"LTRIM('  a ')", "C:a "},
                      Case{"ALLTRIM('  a b  ')", "C:a b"}, Case{"ALLTRIM('   ')", "C:"}, Case{"TRIM('')", "C:"},
                      Case{"TRIM(NAPOMENA)", "C:memo text"}, Case{"TRIM('a\t')", "C:a\t"},
                      Case{"PADR('ab',5)", "C:ab   "}, Case{"PADL('ab',5)", "C:   ab"}, Case{"PADC('ab',5)", "C: ab  "},
                      Case{"PADC('ab',6)", "C:  ab  "}, Case{"PADC('abc',6)", "C: abc  "}, Case{"PADC('a',4,'*')", "C:*a**"},
                      Case{"PADR('abcdef',3)", "C:abc"}, Case{"PADL('abcdef',3)", "C:abc"}, Case{"PADC('abcdef',3)", "C:abc"},
                      Case{"PADR('ab',4,'xy')", "C:abxx"}, Case{"PADR('ab',4,'')", "C:ab  "}, Case{"PADR('ab',0)", "C:"},
                      Case{"PADR('ab',-3)", "C:"}, Case{"PADL(SIFRA,4)", "C:  70"}, Case{"PADR(1.5,5)", "C:1.5  "},
                      Case{"PADR(DATUM,9)", "C:31.01.24 "}, Case{"SPACE(3)", "C:   "}, Case{"SPACE(0)", "C:"},
                      Case{"SPACE(-2)", "C:"}, Case{"REPLICATE('ab',3)", "C:ababab"}, Case{"REPLICATE('ab',0)", "C:"},
                      Case{"REPLICATE('',1000000000)", "C:"}, Case{"LEN('abc')", "N:3/0"}, Case{"LEN('')", "N:0/0"},
                      Case{"LEN(NAPOMENA)", "N:9/0"}, Case{"LEN(TEKST)", "N:300/0"}));

INSTANTIATE_TEST_SUITE_P(
    Case_, FunctionTest,
    ::testing::Values(Case{"UPPER('abc XYZ 1')", "C:ABC XYZ 1"}, Case{"LOWER('ABC xyz 1')", "C:abc xyz 1"},
                      Case{"UPPER(NAPOMENA)", "C:MEMO TEXT"}, Case{"UPPER('')", "C:"},
                      Case{"UPPER('\x9F\x86\xD0\xE7\xA7\x84')", "C:\x9F\x86\xD0\xE7\xA7\x84"},  // 437: a-z only
                      Case{"CHR(65)", "C:A"}, Case{"CHR(321)", "C:A"}, Case{"CHR(-191)", "C:A"},
                      Case{"LEN(CHR(0))", "N:1/0"}, Case{"ASC('AB')", "N:65/0"}, Case{"ASC('')", "N:0/0"},
                      Case{"ASC('\xE6')", "N:230/0"}));

INSTANTIATE_TEST_SUITE_P(
    Dates, FunctionTest,
    ::testing::Values(Case{"DTOS(DATUM)", "C:20240131"}, Case{"DTOS(PRAZAN)", "C:        "},
                      Case{"DTOC(DATUM)", "C:31.01.24"}, Case{"DTOC(PRAZAN)", "C:  .  .  "},
                      Case{"CTOD('31.01.24')", "D:19240131"}, Case{"CTOD('31.01.2024')", "D:20240131"},
                      Case{"CTOD('29.02.2023')", "D:        "}, Case{"CTOD('')", "D:        "},
                      Case{"CTOD('  .  .  ')", "D:        "}, Case{"CTOD('1.2.99')", "D:19990201"},
                      Case{"CTOD('31.01')", "D:        "}, Case{"CTOD(DTOC(DATUM))", "D:19240131"},
                      Case{"YEAR(DATUM)", "N:2024/0"}, Case{"MONTH(DATUM)", "N:1/0"}, Case{"DAY(DATUM)", "N:31/0"},
                      Case{"YEAR(PRAZAN)", "N:0/0"}, Case{"DTOS(DATUM)+STR(IZNOS,10,2)", "C:20240131   1234.50"},
                      Case{"STR(IZNOS,10,2)+DTOS(DATUM)", "C:   1234.5020240131"}));

INSTANTIATE_TEST_SUITE_P(
    Logic, FunctionTest,
    ::testing::Values(Case{"IIF(IZNOS > 0, 'plus', 'minus')", "C:plus"}, Case{"IF(.F., 1, 2)", "N:2/0"},
                      Case{"IIF(.F., 1)", "U"}, Case{"EMPTY('')", "L:T"}, Case{"EMPTY(' \t\r\n')", "L:T"},
                      Case{"EMPTY(' a')", "L:F"}, Case{"EMPTY(0)", "L:T"}, Case{"EMPTY(0.01)", "L:F"},
                      Case{"EMPTY(PRAZAN)", "L:T"}, Case{"EMPTY(DATUM)", "L:F"}, Case{"EMPTY(.F.)", "L:T"},
                      Case{"EMPTY(AKTIVAN)", "L:F"}, Case{"EMPTY(NIL)", "L:T"}, Case{"EMPTY()", "L:T"},
                      Case{"DELETED()", "L:F"}, Case{"RECNO()", "N:7/0"}, Case{"RECCOUNT()", "N:22/0"},
                      Case{"LASTREC()", "N:22/0"}, Case{"RECNO(5)", "N:7/0"}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, FunctionTest,
    ::testing::Values(Case{"ABS(-IZNOS)", "N:1234.5/2"}, Case{"ABS(3)", "N:3/0"}, Case{"INT(7.9)", "N:7/0"},
                      Case{"INT(-7.9)", "N:-7/0"}, Case{"ROUND(2.5,0)", "N:3/0"}, Case{"ROUND(-2.5,0)", "N:-3/0"},
                      Case{"ROUND(1.005,2)", "N:1.01/2"}, Case{"ROUND(1234.5,-2)", "N:1200/0"},
                      Case{"ROUND(1250,-2)", "N:1300/0"}, Case{"ROUND(0.4,0)", "N:0/0"},
                      Case{"MAX(1,2)", "N:2/0"}, Case{"MIN(1,2)", "N:1/0"}, Case{"MAX(IZNOS,5)", "N:1234.5/2"},
                      Case{"MIN(DATUM,CTOD('01.01.2024'))", "D:20240101"}, Case{"MAX(DATUM,PRAZAN)", "D:20240131"}));

INSTANTIATE_TEST_SUITE_P(
    Descend, FunctionTest,
    ::testing::Values(Case{"DESCEND('AB')", "C:\xBF\xBE"}, Case{"DESCEND(CHR(0))", std::string("C:\0", 3)},
                      Case{"DESCEND(CHR(1)+CHR(255))", "C:\xFF\x01"}, Case{"DESCEND(DESCEND('xyz'))", "C:xyz"},
                      Case{"DESCEND(IZNOS)", "N:-1234.5/2"}, Case{"DESCEND(.T.)", "L:F"},
                      Case{"DESCEND(CTOD('01.01.2000'))", "N:-2451545/0"}, Case{"DESCEND(PRAZAN)", "N:0/0"}));

INSTANTIATE_TEST_SUITE_P(
    ValuesAndFields, FunctionTest,
    ::testing::Values(Case{"VALTYPE('a')", "C:C"}, Case{"VALTYPE(NAPOMENA)", "C:M"}, Case{"VALTYPE(TRIM(NAPOMENA))", "C:C"},
                      Case{"VALTYPE(IZNOS)", "C:N"}, Case{"VALTYPE(DATUM)", "C:D"}, Case{"VALTYPE(PRAZAN)", "C:D"},
                      Case{"VALTYPE(.F.)", "C:L"}, Case{"VALTYPE(NIL)", "C:U"}, Case{"VALTYPE()", "C:U"},
                      Case{"FIELDGET(1)", "C:Car       "}, Case{"FIELDGET(3)", "N:1234.5/2"}, Case{"FIELDGET(2.9)", "C:Zagreb      "},
                      Case{"LEN(FIELDGET(9))", "N:300/0"}, Case{"FIELDGET(10)", "U"},
                      Case{"FIELDGET(0)", "U"}, Case{"FIELDGET(-1)", "U"}, Case{"FIELDGET('1')", "U"}, Case{"FIELDGET()", "U"},
                      Case{"PAD('ab',4)", "C:ab  "}, Case{"PAD('ab',4,'*')", "C:ab**"}, Case{"PAD(SIFRA,4)", "C:70  "}));

// The dBASE remainder takes the divisor's sign, where % keeps the dividend's.
INSTANTIATE_TEST_SUITE_P(
    Mod, FunctionTest,
    ::testing::Values(Case{"MOD(7,3)", "N:1/0"}, Case{"MOD(6,3)", "N:0/0"}, Case{"MOD(-6,3)", "N:0/0"},
                      Case{"MOD(3,-2)", "N:-1/0"}, Case{"MOD(-3,2)", "N:1/0"}, Case{"MOD(-1,3)", "N:2/0"},
                      Case{"MOD(-2,3)", "N:1/0"}, Case{"MOD(2,-3)", "N:-1/0"}, Case{"MOD(1,-3)", "N:-2/0"},
                      Case{"MOD(-3,-2)", "N:-1/0"}, Case{"MOD(5.5,2)", "N:1.5/1"}, Case{"MOD(-5.5,2)", "N:0.5/1"},
                      Case{"MOD(IZNOS,1000)", "N:234.5/2"}));

TEST(FunctionTest852, UpperAndLowerFollowTheCurrentCodePage) {
  FakeContext ctx;
  cp::SetCurrent(cp::CodePage::k852);
  EXPECT_EQ(Show(Evaluate("UPPER('\x9F" "a\x9F" "ak\x84')", ctx)), "C:\xAC" "A\xAC" "AK\x84");
  EXPECT_EQ(Show(Evaluate("LOWER('\xAC\x8F\xD1\xE6\xA6Z')", ctx)), "C:\x9F\x86\xD0\xE7\xA7z");
  cp::SetCurrent(cp::CodePage::k437);
  EXPECT_EQ(Show(Evaluate("UPPER('\x9F" "a')", ctx)), "C:\x9F" "A");
}

TEST(FunctionTest852, ResultsOfTextFunctionsAreCharacterEvenForMemos) {
  FakeContext ctx;
  for (const char* text : {"UPPER(NAPOMENA)", "TRIM(NAPOMENA)", "SUBSTR(NAPOMENA,1)", "LEFT(NAPOMENA,2)",
                           "DESCEND(NAPOMENA)", "NAPOMENA+''"}) {
    EXPECT_EQ(Evaluate(text, ctx).type(), Type::kCharacter) << text;
  }
}

struct ArgCase {
  const char* text;
  const char* operation;
  int sub_code;
};

std::ostream& operator<<(std::ostream& os, const ArgCase& c) { return os << c.text; }

class FunctionArgTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(FunctionArgTest, WrongTypeIsAnArgumentError) {
  FakeContext ctx;
  const ArgCase& c = GetParam();
  try {
    Evaluate(c.text, ctx);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.gen_code, kEgArg);
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(e.sub_code, c.sub_code);
    EXPECT_TRUE(e.has_args);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, FunctionArgTest,
    ::testing::Values(ArgCase{"UPPER(1)", "UPPER", 1102}, ArgCase{"UPPER()", "UPPER", 1102},
                      ArgCase{"LOWER(DATUM)", "LOWER", 1103}, ArgCase{"STR('1')", "STR", 1099},
                      ArgCase{"STR(1,'2')", "STR", 1099}, ArgCase{"STRZERO(NIL)", "STRZERO", 1133},
                      ArgCase{"VAL(1)", "VAL", 1098}, ArgCase{"LEFT(1,1)", "LEFT", 1124}, ArgCase{"LEFT('a')", "LEFT", 1124},
                      ArgCase{"RIGHT('a','b')", "RIGHT", 1125}, ArgCase{"SUBSTR(1,1)", "SUBSTR", 1110},
                      ArgCase{"SUBSTR('a')", "SUBSTR", 1110}, ArgCase{"SUBSTR('a',1,'x')", "SUBSTR", 1110},
                      ArgCase{"TRIM(1)", "TRIM", 1100}, ArgCase{"RTRIM(.T.)", "RTRIM", 1100},
                      ArgCase{"LTRIM(1)", "LTRIM", 1101}, ArgCase{"ALLTRIM(1)", "ALLTRIM", 2022},
                      ArgCase{"PADR(.T.,3)", "PADR", 1130}, ArgCase{"PADL('a')", "PADL", 1131},
                      ArgCase{"PADC('a',3,1)", "PADC", 1132}, ArgCase{"SPACE('3')", "SPACE", 1105},
                      ArgCase{"REPLICATE(1,2)", "REPLICATE", 1106}, ArgCase{"LEN(5)", "LEN", 1111},
                      ArgCase{"DTOS('20240101')", "DTOS", 1120}, ArgCase{"DTOC(1)", "DTOC", 1118},
                      ArgCase{"CTOD(DATUM)", "CTOD", 1119}, ArgCase{"YEAR('x')", "YEAR", 1112},
                      ArgCase{"MONTH(1)", "MONTH", 1113}, ArgCase{"DAY(NIL)", "DAY", 1114},
                      ArgCase{"DESCEND(NIL)", "DESCEND", 1134}, ArgCase{"ABS('1')", "ABS", 1089},
                      ArgCase{"INT(DATUM)", "INT", 1090}, ArgCase{"ROUND(1)", "ROUND", 1094},
                      ArgCase{"MAX(1,DATUM)", "MAX", 1093}, ArgCase{"MIN('a','b')", "MIN", 1092},
                      ArgCase{"CHR('A')", "CHR", 1104}, ArgCase{"ASC(65)", "ASC", 1107}, ArgCase{"AT('a',1)", "AT", 1108},
                      ArgCase{"PAD(.T.,3)", "PAD", 1130}, ArgCase{"MOD('7',3)", "%", 1085},
                      ArgCase{"MOD(7)", "%", 1085}));

TEST(FunctionArgTest, ModByZeroIsTheDivisionByZeroOfItsRemainder) {
  FakeContext ctx;
  const Error e = Failure("MOD(3,0)", ctx);
  EXPECT_EQ(e.gen_code, kEgZeroDiv);
  EXPECT_EQ(e.sub_code, 1341);
  EXPECT_EQ(e.operation, "%");
}

TEST(FunctionLimitTest, HugeTextsAreAStringOverflowNotAnAllocation) {
  FakeContext ctx;
  for (const char* text : {"SPACE(1000000000)", "REPLICATE('ab', 1000000000)", "PADR('a', 1000000000)",
                           "REPLICATE(SPACE(1000), 5000)"}) {
    try {
      Evaluate(text, ctx);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.gen_code, kEgStrOverflow) << text;
    }
  }
}

}  // namespace
}  // namespace kv::xb
