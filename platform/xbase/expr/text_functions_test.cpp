// STRTRAN, STUFF, RAT, the character tests and SOUNDEX: normal, edge and
// wrong-type cases.
#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/testing/case_table.h"

namespace kv::xb {
namespace {

using kv::testing::Case;
using kv::testing::Evaluate;
using kv::testing::Failure;
using kv::testing::FakeContext;
using kv::testing::Show;

class TextFunctionTest : public kv::testing::CaseTest {};

TEST_P(TextFunctionTest, Evaluates) { ExpectCase(); }

INSTANTIATE_TEST_SUITE_P(
    StrTran, TextFunctionTest,
    ::testing::Values(Case{"STRTRAN('a-b-c', '-', '+')", "C:a+b+c"}, Case{"STRTRAN('a-b-c', '-')", "C:abc"},
                      Case{"STRTRAN('a-b-c', '-', NIL)", "C:abc"}, Case{"STRTRAN('a-b-c', '-', '--')", "C:a--b--c"},
                      Case{"STRTRAN('aaaa', 'aa', 'b')", "C:bb"}, Case{"STRTRAN('aaa', 'aa', 'b')", "C:ba"},
                      // from the second occurrence on; at most one
                      Case{"STRTRAN('x.x.x.x', '.', '/', 2)", "C:x.x/x/x"},
                      Case{"STRTRAN('x.x.x.x', '.', '/', 2, 1)", "C:x.x/x.x"},
                      Case{"STRTRAN('x.x.x.x', '.', '/', NIL, 2)", "C:x/x/x.x"},
                      Case{"STRTRAN('x.x', '.', '/', 0)", "C:x/x"}, Case{"STRTRAN('x.x', '.', '/', 5)", "C:x.x"},
                      Case{"STRTRAN('x.x', '.', '/', 1, 0)", "C:x.x"}, Case{"STRTRAN('x.x', '.', '/', 1, -1)", "C:x.x"},
                      Case{"STRTRAN('abc', '', 'x')", "C:abc"}, Case{"STRTRAN('', 'a', 'x')", "C:"},
                      Case{"STRTRAN('abc', 'abcd', 'x')", "C:abc"}, Case{"STRTRAN(NAPOMENA, 'memo ', '')", "C:text"},
                      Case{"STRTRAN(NAZIV, ' ')", "C:Car"}));

INSTANTIATE_TEST_SUITE_P(
    Stuff, TextFunctionTest,
    ::testing::Values(Case{"STUFF('My dog has fleas.', 12, 0, 'no ')", "C:My dog has no fleas."},
                      Case{"STUFF('My dog has fleas.', 12, 5, 'bones')", "C:My dog has bones."},
                      Case{"STUFF('My dog has fleas.', 1, 3, '')", "C:dog has fleas."},
                      Case{"STUFF('My dog has fleas.', 1, 2, 'Your')", "C:Your dog has fleas."},
                      Case{"STUFF('abc', 2, 99, 'X')", "C:aX"}, Case{"STUFF('abc', 4, 0, 'X')", "C:abcX"},
                      Case{"STUFF('abc', 9, 2, 'X')", "C:abcX"}, Case{"STUFF('abc', 0, 1, 'X')", "C:Xbc"},
                      Case{"STUFF('abc', -5, 1, 'X')", "C:Xbc"}, Case{"STUFF('abc', 2, -1, 'X')", "C:aXbc"},
                      Case{"STUFF('', 1, 1, 'X')", "C:X"}, Case{"STUFF(NAPOMENA, 1, 4, 'MEMO')", "C:MEMO text"},
                      // the wrong types give the empty text
                      Case{"STUFF(1, 1, 1, 'X')", "C:"}, Case{"STUFF('abc', '1', 1, 'X')", "C:"},
                      Case{"STUFF('abc', 1, NIL, 'X')", "C:"}, Case{"STUFF('abc', 1, 1)", "C:"}));

INSTANTIATE_TEST_SUITE_P(
    Rat, TextFunctionTest,
    ::testing::Values(Case{"RAT('b', 'abcb')", "N:4/0"}, Case{"RAT('bc', 'abcbc')", "N:4/0"},
                      Case{"RAT('x', 'abc')", "N:0/0"}, Case{"RAT('', 'abc')", "N:0/0"}, Case{"RAT('a', '')", "N:0/0"},
                      Case{"RAT('abcd', 'abc')", "N:0/0"}, Case{"RAT('e', NAPOMENA)", "N:7/0"},
                      Case{"RAT(1, 'a1')", "N:0/0"}, Case{"RAT('a', NIL)", "N:0/0"}));

// 437 current: only ASCII letters are letters.
INSTANTIATE_TEST_SUITE_P(
    CharacterTests437, TextFunctionTest,
    ::testing::Values(Case{"ISALPHA('a1')", "L:T"}, Case{"ISALPHA('Z')", "L:T"}, Case{"ISALPHA('1a')", "L:F"},
                      Case{"ISALPHA(' a')", "L:F"}, Case{"ISALPHA('')", "L:F"}, Case{"ISALPHA('\x9F')", "L:F"},
                      Case{"ISALPHA('[')", "L:F"}, Case{"ISALPHA(65)", "L:F"}, Case{"ISALPHA()", "L:F"},
                      Case{"ISDIGIT('7x')", "L:T"}, Case{"ISDIGIT('x7')", "L:F"}, Case{"ISDIGIT('')", "L:F"},
                      Case{"ISDIGIT(7)", "L:F"}, Case{"ISUPPER('Ab')", "L:T"}, Case{"ISUPPER('aB')", "L:F"},
                      Case{"ISUPPER('1')", "L:F"}, Case{"ISUPPER('\xAC')", "L:F"}, Case{"ISLOWER('aB')", "L:T"},
                      Case{"ISLOWER('Ab')", "L:F"}, Case{"ISLOWER('\x9F')", "L:F"}, Case{"ISLOWER(DATUM)", "L:F"},
                      Case{"ISUPPER(NAZIV)", "L:T"}));

INSTANTIATE_TEST_SUITE_P(
    Soundex, TextFunctionTest,
    ::testing::Values(Case{"SOUNDEX('Smith')", "C:S530"}, Case{"SOUNDEX('Smythe')", "C:S530"},
                      Case{"SOUNDEX('Silver')", "C:S416"}, Case{"SOUNDEX('Slevor')", "C:S416"},
                      Case{"SOUNDEX('Rettig')", "C:R320"}, Case{"SOUNDEX('Robert')", "C:R163"},
                      Case{"SOUNDEX('Rupert')", "C:R163"}, Case{"SOUNDEX('Rubin')", "C:R150"},
                      // a run of one digit counts once, also across H and W and with the first letter
                      Case{"SOUNDEX('Ashcraft')", "C:A261"}, Case{"SOUNDEX('Tymczak')", "C:T522"},
                      Case{"SOUNDEX('Pfister')", "C:P236"}, Case{"SOUNDEX('Honeyman')", "C:H555"},
                      Case{"SOUNDEX('lee')", "C:L000"}, Case{"SOUNDEX([  o'Hara ])", "C:O600"},
                      Case{"SOUNDEX(NAZIV)", "C:C600"}, Case{"SOUNDEX('Tutankhamun')", "C:T352"},
                      // no letter: zeros, so that a key keeps its length; the wrong type: empty
                      Case{"SOUNDEX('')", "C:0000"}, Case{"SOUNDEX('   ')", "C:0000"}, Case{"SOUNDEX('12')", "C:0000"},
                      Case{"SOUNDEX('\x9F" "a')", "C:A000"}, Case{"SOUNDEX(12)", "C:"}, Case{"SOUNDEX()", "C:"}));

TEST(CharacterTests852, TheCroatianLettersAreLettersOf852) {
  FakeContext ctx;
  cp::SetCurrent(cp::CodePage::k852);
  struct Case {
    const char* letter;
    bool upper;
  } cases[] = {{"\xAC", true}, {"\x8F", true}, {"\xD1", true}, {"\xE6", true}, {"\xA6", true},
               {"\x9F", false}, {"\x86", false}, {"\xD0", false}, {"\xE7", false}, {"\xA7", false}};
  for (const Case& c : cases) {
    const std::string arg = std::string("('") + c.letter + "')";
    EXPECT_EQ(Show(Evaluate("ISALPHA" + arg, ctx)), "L:T") << int(uint8_t(c.letter[0]));
    EXPECT_EQ(Show(Evaluate("ISUPPER" + arg, ctx)), c.upper ? "L:T" : "L:F") << int(uint8_t(c.letter[0]));
    EXPECT_EQ(Show(Evaluate("ISLOWER" + arg, ctx)), c.upper ? "L:F" : "L:T") << int(uint8_t(c.letter[0]));
  }
  // The other accented letters of 852 are no letters here: the upper-casing leaves them.
  EXPECT_EQ(Show(Evaluate("ISALPHA('\x84')", ctx)), "L:F");
  cp::SetCurrent(cp::CodePage::k437);
}

TEST(StrTranErrors, TextArgumentsThatAreNoTextAreArgumentErrors) {
  FakeContext ctx;
  for (const char* text : {"STRTRAN(1, 'a')", "STRTRAN('a')", "STRTRAN('a', 1)", "STRTRAN('a', 'a', 1)",
                           "STRTRAN('a', 'a', 'b', 'c')", "STRTRAN('a', 'a', 'b', 1, DATUM)"}) {
    const Error e = Failure(text, ctx);
    EXPECT_EQ(e.gen_code, kEgArg) << text;
    EXPECT_EQ(e.sub_code, 1126) << text;
    EXPECT_EQ(e.operation, "STRTRAN") << text;
  }
}

TEST(StrTranErrors, AResultPastTheLongestTextIsAStringOverflow) {
  FakeContext ctx;
  const Error e = Failure("STRTRAN(SPACE(1000), ' ', SPACE(5000))", ctx);
  EXPECT_EQ(e.gen_code, kEgStrOverflow);
  EXPECT_EQ(e.operation, "STRTRAN");
}

}  // namespace
}  // namespace kv::xb
