#include "platform/xbase/expr/expression.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/core/function_registry.h"
#include "platform/xbase/expr/expr_errors.h"
#include "platform/xbase/expr/testing/case_table.h"

namespace kv::xb {
namespace {

using kv::testing::Case;
using kv::testing::Evaluate;
using kv::testing::Failure;
using kv::testing::FakeContext;
using kv::testing::Show;

class EvalTest : public kv::testing::CaseTest {};

TEST_P(EvalTest, Evaluates) { ExpectCase(); }

INSTANTIATE_TEST_SUITE_P(Literals, EvalTest,
                         ::testing::Values(Case{"123", "N:123/0"}, Case{"1.50", "N:1.5/2"},
                                           Case{".5", "N:0.5/1"}, Case{"7.", "N:7/0"},
                                           Case{"\"dvo\"", "C:dvo"}, Case{"'jed'", "C:jed"},
                                           Case{"[ugl]", "C:ugl"}, Case{"\"it's\"", "C:it's"},
                                           Case{"['\"]", "C:'\""}, Case{"\"\"", "C:"},
                                           Case{".T.", "L:T"}, Case{".t.", "L:T"}, Case{".Y.", "L:T"},
                                           Case{".F.", "L:F"}, Case{".n.", "L:F"}, Case{"NIL", "U"},
                                           Case{"  \t42\r\n", "N:42/0"}));

INSTANTIATE_TEST_SUITE_P(
    Precedence, EvalTest,
    ::testing::Values(Case{"1+2*3", "N:7/0"}, Case{"(1+2)*3", "N:9/0"}, Case{"2^3^2", "N:64/2"},
                      Case{"2**3", "N:8/2"}, Case{"-2^2", "N:-4/2"}, Case{"2^-1", "N:0.5/2"},
                      Case{"10-4-3", "N:3/0"}, Case{"2*3%4", "N:2/0"}, Case{"7%3*2", "N:2/0"},
                      Case{"--3", "N:3/0"}, Case{"+3", "N:3/0"}, Case{"1+2=3", "L:T"},
                      Case{"1<2 .AND. 2<1 .OR. .T.", "L:T"}, Case{".T. .OR. .F. .AND. .F.", "L:T"},
                      Case{".NOT. .T. .OR. .T.", "L:T"}, Case{".NOT. 1 = 2", "L:T"},
                      Case{"!.T. .AND. .F.", "L:F"}, Case{"! .F.", "L:T"},
                      Case{"\"a\"+\"b\" $ \"xaby\"", "L:T"}, Case{"1=1.AND.2=2", "L:T"},
                      Case{"IZNOS > 0 .and. aktivan", "L:T"}, Case{"10/4", "N:2.5/2"}));

INSTANTIATE_TEST_SUITE_P(
    Fields, EvalTest,
    ::testing::Values(Case{"NAZIV", "C:Car       "}, Case{"naziv", "C:Car       "},
                      Case{"FIELD->NAZIV", "C:Car       "}, Case{"_FIELD->Naziv", "C:Car       "},
                      Case{"field -> naziv", "C:Car       "}, Case{"KUPCI->SIFRA", "N:70/0"},
                      Case{"kupci->SIFRA+1", "N:71/0"}, Case{"IZNOS", "N:1234.5/2"},
                      Case{"NAPOMENA", "M:memo text"}, Case{"AKTIVAN", "L:T"}, Case{"DATUM", "D:20240131"}));

INSTANTIATE_TEST_SUITE_P(
    MixedTypes, EvalTest,
    ::testing::Values(Case{"\"ab\"+\"cd\"", "C:abcd"}, Case{"NAPOMENA+\"!\"", "C:memo text!"},
                      Case{"\"ab  \"-\"cd\"", "C:abcd  "}, Case{"\"  \"-\"x \"", "C:x   "},
                      Case{"\"ab\"-\"\"", "C:ab"}, Case{"DATUM+1", "D:20240201"},
                      Case{"30+DATUM", "D:20240301"}, Case{"DATUM-31", "D:20231231"},
                      Case{"DATUM-CTOD('01.01.2024')", "N:30/0"}, Case{"CTOD('01.01.2024')-DATUM", "N:-30/0"},
                      Case{"DATUM+1.9", "D:20240201"}, Case{"PRAZAN+1", "D:        "},
                      Case{"DATUM+9999999", "D:        "}, Case{"IZNOS*2", "N:2469/2"},
                      Case{"IZNOS*1.5", "N:1851.75/3"}, Case{"IZNOS-0.5", "N:1234/2"},
                      Case{"-IZNOS", "N:-1234.5/2"}, Case{"7%-3", "N:1/0"}, Case{"-7%3", "N:-1/0"}));

INSTANTIATE_TEST_SUITE_P(
    Comparisons, EvalTest,
    ::testing::Values(Case{"\"abc\" = \"ab\"", "L:T"}, Case{"\"ab\" = \"abc\"", "L:F"},
                      Case{"\"abc\" = \"\"", "L:T"}, Case{"\"\" = \"abc\"", "L:F"},
                      Case{"\"abc\" == \"ab\"", "L:F"}, Case{"\"ab \" == \"ab\"", "L:F"},
                      Case{"\"ab\" == \"ab\"", "L:T"}, Case{"\"abc\" != \"ab\"", "L:F"},
                      Case{"\"abc\" <> \"abd\"", "L:T"}, Case{"\"abc\" # \"abd\"", "L:T"},
                      Case{"\"abc\" > \"ab\"", "L:F"}, Case{"\"abc\" >= \"ab\"", "L:T"},
                      Case{"\"ab\" < \"abc\"", "L:T"}, Case{"\"B\" < \"a\"", "L:T"},
                      Case{"NAZIV = \"Car\"", "L:T"}, Case{"NAZIV == \"Car\"", "L:F"},
                      Case{"1 < 2", "L:T"}, Case{"2 <= 2", "L:T"}, Case{"3 > 2.5", "L:T"},
                      Case{"1 >= 2", "L:F"}, Case{"1 = 1.0", "L:T"}, Case{"1 != 1", "L:F"},
                      Case{"DATUM > CTOD('30.01.2024')", "L:T"}, Case{"PRAZAN < DATUM", "L:T"},
                      Case{".F. < .T.", "L:T"}, Case{".T. = .T.", "L:T"}, Case{"NIL == NIL", "L:T"},
                      Case{"NIL = 1", "L:F"}, Case{"1 != NIL", "L:T"}, Case{"\"ar\" $ NAZIV", "L:T"},
                      Case{"\"\" $ \"abc\"", "L:F"}, Case{"\"x\" $ \"\"", "L:F"},
                      Case{"\"memo\" $ NAPOMENA", "L:T"}));

TEST(CompareTest, StringOrderFollowsTheCurrentCodePage) {
  FakeContext ctx;
  // Č (AC) sorts right after C in 852 and after every ASCII letter in 437.
  const std::string text = "\"\xAC\" < \"D\"";
  cp::SetCurrent(cp::CodePage::k852);
  EXPECT_EQ(Show(Evaluate(text, ctx)), "L:T");
  cp::SetCurrent(cp::CodePage::k437);
  EXPECT_EQ(Show(Evaluate(text, ctx)), "L:F");
}

TEST(CompareTest, ShortCircuitSkipsTheRightOperand) {
  FakeContext ctx;
  // The right operands would fail (a number is no logical value).
  EXPECT_EQ(Show(Evaluate(".F. .AND. 1", ctx)), "L:F");
  EXPECT_EQ(Show(Evaluate(".T. .OR. 1", ctx)), "L:T");
  EXPECT_EQ(Show(Evaluate("IIF(.T., 1, 1/0)", ctx)), "N:1/0");
  EXPECT_EQ(Show(Evaluate("IIF(.F., 1/0, 'b')", ctx)), "C:b");
}

// --- errors --------------------------------------------------------------------

struct ErrorCase {
  const char* text;
  int gen_code;
  int sub_code;
  const char* operation;
  int arg_count;  // -1: no argument list
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.text; }

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, Fails) {
  FakeContext ctx;
  const ErrorCase& c = GetParam();
  const Error e = Failure(c.text, ctx);
  EXPECT_EQ(e.subsystem, "BASE");
  EXPECT_EQ(e.gen_code, c.gen_code);
  EXPECT_EQ(e.sub_code, c.sub_code);
  EXPECT_EQ(e.operation, c.operation);
  EXPECT_EQ(e.has_args, c.arg_count >= 0);
  if (c.arg_count >= 0) {
    EXPECT_EQ(static_cast<int>(e.args.size()), c.arg_count);
  }
  EXPECT_TRUE(e.filename.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ErrorTest,
    ::testing::Values(ErrorCase{"", kEgSyntax, 1449, "", 1}, ErrorCase{"   ", kEgSyntax, 1449, "", 1},
                      ErrorCase{"1 +", kEgSyntax, 1449, "", 1}, ErrorCase{"(1", kEgSyntax, 1449, "", 1},
                      ErrorCase{"1)", kEgSyntax, 1449, "", 1}, ErrorCase{"1 2", kEgSyntax, 1449, "", 1},
                      ErrorCase{"\"abc", kEgSyntax, 1449, "", 1}, ErrorCase{"[abc", kEgSyntax, 1449, "", 1},
                      ErrorCase{".X.", kEgSyntax, 1449, "", 1}, ErrorCase{".T", kEgSyntax, 1449, "", 1},
                      ErrorCase{"NAZIV->", kEgSyntax, 1449, "", 1}, ErrorCase{"->NAZIV", kEgSyntax, 1449, "", 1},
                      ErrorCase{"UPPER(NAZIV", kEgSyntax, 1449, "", 1},
                      ErrorCase{"UPPER(NAZIV GRAD)", kEgSyntax, 1449, "", 1},
                      ErrorCase{"1 @ 2", kEgSyntax, 1449, "", 1}, ErrorCase{"a := 1", kEgSyntax, 1449, "", 1},
                      ErrorCase{"1.5.3", kEgSyntax, 1449, "", 1}));

INSTANTIATE_TEST_SUITE_P(
    Names, ErrorTest,
    ::testing::Values(ErrorCase{"NEMA(1)", kEgNoFunc, 1001, "NEMA", -1},
                      ErrorCase{"nema_funkcije()", kEgNoFunc, 1001, "NEMA_FUNKCIJE", -1},
                      ErrorCase{"NEPOZNATO", kEgNoVar, 1003, "NEPOZNATO", -1},
                      ErrorCase{"UPPER(NEPOZNATO)", kEgNoVar, 1003, "NEPOZNATO", -1},
                      ErrorCase{"DRUGA->NAZIV", kEgNoAlias, 1002, "DRUGA", -1},
                      ErrorCase{"M->NAZIV", kEgNoAlias, 1002, "M", -1}));

INSTANTIATE_TEST_SUITE_P(
    Types, ErrorTest,
    ::testing::Values(ErrorCase{"1+\"a\"", kEgArg, 1081, "+", 2}, ErrorCase{"\"a\"+1", kEgArg, 1081, "+", 2},
                      ErrorCase{"DATUM+DATUM", kEgArg, 1081, "+", 2}, ErrorCase{".T.+1", kEgArg, 1081, "+", 2},
                      ErrorCase{"NIL+1", kEgArg, 1081, "+", 2}, ErrorCase{"1-\"a\"", kEgArg, 1082, "-", 2},
                      ErrorCase{"1-DATUM", kEgArg, 1082, "-", 2}, ErrorCase{"\"a\"*2", kEgArg, 1083, "*", 2},
                      ErrorCase{"\"a\"/2", kEgArg, 1084, "/", 2}, ErrorCase{"DATUM%2", kEgArg, 1085, "%", 2},
                      ErrorCase{"\"2\"^2", kEgArg, 1088, "^", 2}, ErrorCase{"-\"a\"", kEgArg, 1080, "-", 1},
                      ErrorCase{"+\"a\"", kEgArg, 1081, "+", 1}, ErrorCase{".NOT. 1", kEgArg, 1077, ".NOT.", 1},
                      ErrorCase{"1 .AND. .T.", kEgArg, 1078, ".AND.", 2},
                      ErrorCase{".T. .AND. 1", kEgArg, 1078, ".AND.", 2},
                      ErrorCase{".F. .OR. 'x'", kEgArg, 1079, ".OR.", 2}, ErrorCase{"1 = 'a'", kEgArg, 1071, "=", 2},
                      ErrorCase{"1 == 'a'", kEgArg, 1070, "==", 2}, ErrorCase{"1 != 'a'", kEgArg, 1072, "!=", 2},
                      ErrorCase{"1 < 'a'", kEgArg, 1073, "<", 2}, ErrorCase{"1 <= DATUM", kEgArg, 1074, "<=", 2},
                      ErrorCase{"NIL > 1", kEgArg, 1075, ">", 2}, ErrorCase{"NIL >= NIL", kEgArg, 1076, ">=", 2},
                      ErrorCase{"1 $ 'a'", kEgArg, 1109, "$", 2}, ErrorCase{"IIF(1, 2, 3)", kEgArg, 1066, "IIF", 1},
                      ErrorCase{"IF(NIL, 2, 3)", kEgArg, 1066, "IF", 1},
                      ErrorCase{"1/0", kEgZeroDiv, 1340, "/", 2}, ErrorCase{"IZNOS/(SIFRA-70)", kEgZeroDiv, 1340, "/", 2},
                      ErrorCase{"5%0", kEgZeroDiv, 1341, "%", 2},
                      ErrorCase{"SPACE(3000000)+SPACE(3000000)", kEgStrOverflow, 1081, "+", 2}));

TEST(ErrorTest, ArgumentValuesAndDescriptionAreCarried) {
  FakeContext ctx;
  const Error e = Failure("IZNOS + NAZIV", ctx);
  ASSERT_EQ(e.args.size(), 2u);
  EXPECT_EQ(Show(e.args[0]), "N:1234.5/2");
  EXPECT_EQ(Show(e.args[1]), "C:Car       ");
  EXPECT_EQ(e.description, Msg852("Greška argumenta"));
  EXPECT_EQ(e.description, "Gre\xE7ka argumenta");  // š is E7 in 852
  EXPECT_EQ(Failure("1/0", ctx).description, Msg852("Dijeljenje s nulom"));
  EXPECT_EQ(Failure("1 +", ctx).description, Msg852("Sintaksna greška"));
  EXPECT_EQ(Failure("NEMA()", ctx).description, Msg852("Nedefinirana funkcija"));
  EXPECT_EQ(Failure("NEMA", ctx).description, Msg852("Varijabla ne postoji"));
}

TEST(ErrorTest, SyntaxErrorCarriesTheText) {
  FakeContext ctx;
  const Error e = Failure("STR(IZNOS,10,", ctx);
  ASSERT_EQ(e.args.size(), 1u);
  EXPECT_EQ(Show(e.args[0]), "C:STR(IZNOS,10,");
}

TEST(CompileTest, OnlySyntaxAndUnknownFunctionsFailAtCompile) {
  // Unknown fields, foreign aliases and type errors are the table's business.
  EXPECT_NO_THROW(Expression::Compile("NEPOZNATO + 1"));
  EXPECT_NO_THROW(Expression::Compile("DRUGA->X"));
  EXPECT_NO_THROW(Expression::Compile("1 + 'a'"));
  EXPECT_THROW(Expression::Compile("NEMA(1)"), Error);
  EXPECT_EQ(Expression::Compile(" UPPER( naziv ) ").text(), " UPPER( naziv ) ");
}

TEST(CompileTest, NestingIsBounded) {
  FakeContext ctx;
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // A modest depth works; an absurd one is a complexity error, not a stack overflow.
  EXPECT_EQ(Show(Evaluate(nested(30, "(", ")"), ctx)), "N:1/0");
  EXPECT_EQ(Show(Evaluate(nested(20, "ABS(", ")"), ctx)), "N:1/0");
  std::string chain = "1";
  for (int i = 0; i < 60; ++i) chain += "+1";
  EXPECT_EQ(Show(Evaluate(chain, ctx)), "N:61/0");
  for (const std::string& deep : {nested(20000, "(", ")"), nested(20000, "ABS(", ")"), nested(20000, "-", ""),
                                   nested(20000, ".NOT. ", ""), std::string(40000, '!') + ".T."}) {
    try {
      Expression::Compile(deep);
      ADD_FAILURE() << "no complexity error";
    } catch (const Error& e) {
      EXPECT_EQ(e.gen_code, kEgComplexity);
      EXPECT_EQ(e.sub_code, 1450);
    }
  }
  std::string long_chain = "1";
  for (int i = 0; i < 20000; ++i) long_chain += "+1";
  EXPECT_THROW(Expression::Compile(long_chain), Error);
}

// --- binding -------------------------------------------------------------------

TEST(BindTest, ResolvesFieldsOnceAndKeepsWorkingWithoutBind) {
  FakeContext ctx;
  Expression e = Expression::Compile("UPPER(NAZIV)+GRAD+NAZIV");
  e.Bind(ctx);
  const int after_bind = ctx.lookups;
  EXPECT_EQ(Show(e.Evaluate(ctx)), "C:CAR       Zagreb      Car       ");
  EXPECT_EQ(Show(e.Evaluate(ctx)), "C:CAR       Zagreb      Car       ");
  EXPECT_EQ(ctx.lookups, after_bind);

  Expression unbound = Expression::Compile("NAZIV");
  EXPECT_EQ(Show(unbound.Evaluate(ctx)), "C:Car       ");
}

TEST(BindTest, FailedBindLeavesTheEarlierBinding) {
  FakeContext ctx;
  Expression e = Expression::Compile("SIFRA");
  e.Bind(ctx);
  FakeContext other;
  other.alias = "DRUGA";
  Expression aliased = Expression::Compile("KUPCI->SIFRA");
  aliased.Bind(ctx);
  EXPECT_THROW(aliased.Bind(other), Error);
  EXPECT_EQ(Show(aliased.Evaluate(ctx)), "N:70/0");
}

TEST(BindTest, CopiesAreIndependent) {
  FakeContext ctx;
  Expression a = Expression::Compile("NAZIV");
  Expression b = a;
  a.Bind(ctx);
  EXPECT_EQ(b.text(), "NAZIV");
  EXPECT_EQ(Show(b.Evaluate(ctx)), "C:Car       ");
  Expression moved = std::move(a);
  EXPECT_EQ(Show(moved.Evaluate(ctx)), "C:Car       ");
}

// --- keys taken from the record bytes ------------------------------------------

// A rebuild takes a key that AsFieldMap maps straight from the field's bytes;
// on every record that must be exactly what the evaluator gives, and the
// functions that are no byte maps must not be taken for one.
TEST(FieldMapTest, ATakenKeyIsTheEvaluatedKeyOnEveryRecord) {
  const char* keys[] = {
      "NAZIV", "UPPER(NAZIV)", "LOWER(NAZIV)", "TRANSFORM(NAZIV,'@!')", "TRANSFORM(NAZIV,'@R X-XXXXXXXX')",
      "TRANSFORM(NAZIV,'!XXXXXXXXX')", "TRANSFORM(NAZIV,'XXXXXXXXXX')", "STRTRAN(NAZIV,'a','b')",
      "STRTRAN(NAZIV,' ','')", "STUFF(NAZIV,1,1,'x')", "PAD(NAZIV,10)", "PADL(NAZIV,10,'*')", "SOUNDEX(NAZIV)",
      "SUBSTR(NAZIV,1)", "LEFT(NAZIV,10)", "RIGHT(NAZIV,10)", "DESCEND(NAZIV)", "ALLTRIM(NAZIV)",
      "IIF(ISLOWER(NAZIV),UPPER(NAZIV),NAZIV)", "FIELDGET(1)", "VALTYPE(NAZIV)+NAZIV"};
  // NAZIV is C 10: capitals, small letters, the 852 and the 7-bit Croatian letters.
  const char* values[] = {"Car       ", "" "a" "ak    ", "zebra Zeb ", "  ^a~ak[\\]", "a a a a a "};
  std::set<std::string> taken;
  for (cp::CodePage page : {cp::CodePage::k437, cp::CodePage::k852}) {
    cp::SetCurrent(page);
    for (const char* key : keys) {
      FakeContext ctx;
      Expression e = Expression::Compile(key);
      e.Bind(ctx);
      const Expression::FieldMap map = e.AsFieldMap();
      if (map.field_pos == 0) continue;
      taken.insert(key);
      EXPECT_EQ(map.field_pos, 1) << key;
      for (const char* v : values) {
        ctx.Set("NAZIV", Value::Char(v));
        std::string mapped(v);
        for (char& c : mapped) c = static_cast<char>(map.map[static_cast<uint8_t>(c)]);
        EXPECT_EQ(Show(e.Evaluate(ctx)), "C:" + mapped) << key << " on " << v;
      }
    }
  }
  cp::SetCurrent(cp::CodePage::k437);
  // The test means something only if the fast path is taken at all.
  EXPECT_EQ(taken, (std::set<std::string>{"NAZIV", "UPPER(NAZIV)"}));
}

// --- the function registry -----------------------------------------------------

TEST(RegistryTest, RegisteredFunctionIsCalledWithItsArguments) {
  RegisterFunction("KV_TEST_JOIN", [](const std::vector<Value>& args) {
    std::string out;
    for (const Value& v : args) out += v.IsString() ? v.str() : "?";
    out += std::to_string(args.size());
    return Value::Char(out);
  });
  FakeContext ctx;
  EXPECT_EQ(Show(Evaluate("kv_test_join(TRIM(NAZIV), 'x', 1)", ctx)), "C:Carx?3");
  EXPECT_EQ(Show(Evaluate("KV_TEST_JOIN()", ctx)), "C:0");
}

TEST(RegistryTest, StandardFunctionsComeFirst) {
  RegisterFunction("UPPER", [](const std::vector<Value>&) { return Value::Char("registered"); });
  FakeContext ctx;
  EXPECT_EQ(Show(Evaluate("UPPER('a')", ctx)), "C:A");
}

TEST(RegistryTest, LookupHappensAtCompileTime) {
  EXPECT_THROW(Expression::Compile("KV_TEST_LATE(1)"), Error);
  RegisterFunction("KV_TEST_LATE", [](const std::vector<Value>& args) { return args.at(0); });
  Expression e = Expression::Compile("KV_TEST_LATE(5)");
  FakeContext ctx;
  EXPECT_EQ(Show(e.Evaluate(ctx)), "N:5/0");
}

TEST(RegistryTest, ErrorsOfARegisteredFunctionPassThrough) {
  RegisterFunction("KV_TEST_FAIL", [](const std::vector<Value>& args) -> Value {
    expr::ThrowArgError("UPPER", expr::kSubUpper, args);
  });
  FakeContext ctx;
  const Error e = Failure("KV_TEST_FAIL(1)", ctx);
  EXPECT_EQ(e.gen_code, kEgArg);
  EXPECT_EQ(e.sub_code, 1102);
  EXPECT_EQ(e.operation, "UPPER");
}

}  // namespace
}  // namespace kv::xb
