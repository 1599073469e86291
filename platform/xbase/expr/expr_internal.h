// The compiled form of an expression, shared by the parser and the evaluator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/core/function_registry.h"
#include "platform/xbase/core/value.h"
#include "platform/xbase/expr/eval_context.h"

namespace kv::xb::expr {

enum class Op : uint8_t {
  kConst,
  kField,
  kNegate,
  kUnaryPlus,
  kNot,
  kAnd,
  kOr,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kPower,
  kContains,
  kEqual,
  kExactEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kCall,        // a standard function
  kPublicCall,  // a function of the registry
};

// The standard functions; their names, argument counts and sub codes are in
// the table of expr_functions.cpp.
enum class Fn : uint8_t {
  kUpper, kLower, kStr, kStrZero, kVal, kLeft, kRight, kSubstr, kTrim, kRTrim, kLTrim, kAllTrim,
  kPadR, kPadL, kPadC, kSpace, kReplicate, kLen, kDtos, kDtoc, kCtod, kYear, kMonth, kDay,
  kIif, kEmpty, kDeleted, kRecNo, kRecCount, kDescend, kAbs, kInt, kRound, kMax, kMin, kChr,
  kAsc, kAt, kDate,
  kTransform, kStrTran, kStuff, kRat, kIsAlpha, kIsDigit, kIsUpper, kIsLower, kSoundex, kDow, kCdow,
  kCmonth, kTime, kValType, kMod, kFieldGet,
};

struct StdFunction {
  std::string_view name;
  Fn fn;
  int max_args;  // arguments past these are not evaluated
  int sub_code;
};

// nullptr when `upper_name` is no standard function.
const StdFunction* FindStandard(std::string_view upper_name);

// No standard function uses more arguments (STRTRAN uses five).
inline constexpr int kMaxCallArgs = 5;

// Calls a standard function other than IIF (whose branches the evaluator
// chooses itself). `args` holds kMaxCallArgs values: the `count` given, then
// NIL; the function may consume them.
Value CallStandard(const StdFunction& fn, Value* args, int count, const EvalContext& ctx);

struct Node {
  Op op = Op::kConst;
  int32_t lhs = -1;
  int32_t rhs = -1;
  std::vector<int32_t> args;
  Value constant;
  std::string name;   // field or function, in capitals
  std::string alias;  // field alias in capitals; empty for none, FIELD and _FIELD
  int field_pos = 0;  // 0 until bound
  const StdFunction* std_fn = nullptr;
  const PublicFunction* public_fn = nullptr;
};

struct Program {
  std::string text;
  std::vector<Node> nodes;
  int32_t root = -1;
};

Program Parse(std::string_view text);
Value Eval(const Program& program, int32_t index, const EvalContext& ctx);
// The field's position in `ctx`, checking its alias; throws kEgNoAlias / kEgNoVar.
int ResolveField(const Node& node, const EvalContext& ctx);

[[noreturn]] void ThrowSyntax(std::string_view text);

// The arithmetic operators * / % ^ on two values, with their own errors.
Value Arithmetic(Op op, const Value& a, const Value& b);

// Shared by the evaluator and the functions.
int ToInt(double n);  // truncates; clamps to the int range, NaN gives 0
Value NumberOf(double n, int decimals);
// The current code page's capitals, one lookup per byte, in place.
void UpperInPlace(std::string& text);
void LowerInPlace(std::string& text);
std::string_view StringOf(const Value& v);

}  // namespace kv::xb::expr
