// The errors of the expression language, all of subsystem "BASE".
//
// The general code tells what went wrong, the sub code which operation it was;
// the operation text is the operator or the function name. Argument and type
// errors carry the argument values (has_args); the others carry none.
//
//   kEgSyntax      1449  the text does not parse (operation empty, the text as
//                        the one argument)
//   kEgComplexity  1450  nesting deeper than kMaxDepth
//   kEgNoFunc      1001  a called name that is no function (operation: the name)
//   kEgNoAlias     1002  an alias other than FIELD, _FIELD or the table's own
//   kEgNoVar       1003  a field the table does not have (operation: the name)
//   kEgArg         the sub code of the operator or function below
//   kEgZeroDiv     1340 "/", 1341 "%"
//   kEgStrOverflow the sub code of the operation that would build a text
//                  longer than kMaxString
//
// Operators: "==" 1070, "=" 1071, "!=" 1072, "<" 1073, "<=" 1074, ">" 1075,
// ">=" 1076, ".NOT." 1077, ".AND." 1078, ".OR." 1079, unary "-" 1080, "+" 1081,
// "-" 1082, "*" 1083, "/" 1084, "%" 1085, "^" 1088, "$" 1109; IIF/IF with a
// condition that is not logical 1066.
// Functions: the sub code in the standard function table (expr_functions.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/xbase/core/error.h"
#include "platform/xbase/core/value.h"

namespace kv::xb::expr {

// The sub codes of the fixed faults and of the operators; a function's
// argument errors carry the sub code of its entry in the function table.
enum SubCode : int {
  kSubNoFunc = 1001,
  kSubNoAlias = 1002,
  kSubNoVar = 1003,
  kSubCondition = 1066,
  kSubExactEqual = 1070,
  kSubEqual = 1071,
  kSubNotEqual = 1072,
  kSubLess = 1073,
  kSubLessEqual = 1074,
  kSubGreater = 1075,
  kSubGreaterEqual = 1076,
  kSubNot = 1077,
  kSubAnd = 1078,
  kSubOr = 1079,
  kSubNegate = 1080,
  kSubPlus = 1081,
  kSubMinus = 1082,
  kSubMultiply = 1083,
  kSubDivide = 1084,
  kSubModulo = 1085,
  kSubPower = 1088,
  kSubUpper = 1102,
  kSubContains = 1109,
  kSubStrTran = 1126,
  kSubZeroDivide = 1340,
  kSubZeroModulo = 1341,
  kSubSyntax = 1449,
  kSubComplexity = 1450,
};

// Deepest nesting of operators and calls an expression may have.
inline constexpr int kMaxDepth = 128;
// Longest text an operation may build (fields themselves may be longer).
inline constexpr size_t kMaxString = size_t{4} << 20;

// An argument or type error of `operation`, with its argument values. Also for
// the public functions, e.g. an upper-casing of a value that is not a text.
[[noreturn]] void ThrowArgError(std::string_view operation, int sub_code, Array args);
[[noreturn]] void ThrowZeroDivide(std::string_view operation, int sub_code, Array args);
[[noreturn]] void ThrowStringOverflow(std::string_view operation, int sub_code, Array args);

// The fixed faults, each with its one description.
Error NoFunction(std::string_view name);   // kEgNoFunc, the name as the operation
Error NoAlias(std::string_view alias);     // kEgNoAlias
Error NoVariable(std::string_view name);   // kEgNoVar, the field's name as the operation
Error SyntaxError(std::string_view text);  // kEgSyntax, the text as the one argument
Error TooComplex();                        // kEgComplexity

}  // namespace kv::xb::expr
