// One call of a standard function as the functions see it: its arguments,
// typed access to them, and the function's own argument error. Shared by the
// files that hold the standard functions.
#pragma once

#include <string>

#include "platform/xbase/expr/expr_errors.h"
#include "platform/xbase/expr/expr_internal.h"

namespace kv::xb::expr {

class Call {
 public:
  static constexpr int kCapacity = kMaxCallArgs;

  Call(const StdFunction& fn, Value* args, int count) : fn_(fn), args_(args), count_(count) {}

  [[noreturn]] void Fail() const { ThrowArgError(fn_.name, fn_.sub_code, Array(args_, args_ + count_)); }
  [[noreturn]] void Overflow() const {
    ThrowStringOverflow(fn_.name, fn_.sub_code, Array(args_, args_ + count_));
  }

  // The evaluator's argument buffer always holds kCapacity values, NIL past
  // those given.
  Value& Arg(int i) const { return args_[i]; }
  bool Given(int i) const { return i < count_ && !args_[i].IsNil(); }

  Value TakeString(int i) const {
    Value& v = Arg(i);
    if (!v.IsString()) Fail();
    if (v.type() == Type::kCharacter) return std::move(v);
    return Value::Char(std::move(v.mutable_str()));
  }
  const std::string& String(int i) const {
    if (!Arg(i).IsString()) Fail();
    return Arg(i).str();
  }
  double Number(int i) const {
    if (!Arg(i).IsNumber()) Fail();
    return Arg(i).num();
  }
  // An optional number: `fallback` when left out (NIL), a failure when of another type.
  int OptionalInt(int i, int fallback) const { return Given(i) ? ToInt(Number(i)) : fallback; }
  Date DateArg(int i) const {
    if (!Arg(i).IsDate()) Fail();
    return Arg(i).date();
  }
  size_t Length(long n) const {
    if (n <= 0) return 0;
    if (static_cast<unsigned long>(n) > kMaxString) Overflow();
    return static_cast<size_t>(n);
  }

 private:
  const StdFunction& fn_;
  Value* args_;
  int count_;
};

inline Value Text(std::string s) { return Value::Char(std::move(s)); }

// A number as STR() writes it without a width: in its own width and decimals
// (a field's), or with ten places before its decimals.
std::string DefaultNumberText(const Value& n);

// The standard functions that live in files of their own.
Value Transform(const Call& c);                  // transform.cpp
Value StrTran(const Call& c);                    // text_functions.cpp
Value Stuff(const Call& c);
Value Rat(const Call& c);
Value CharClass(const Call& c, Fn fn);           // ISALPHA ISDIGIT ISUPPER ISLOWER
Value Soundex(const Call& c);
Value DayOfWeek(const Call& c);                  // calendar_functions.cpp
Value DayName(const Call& c);
Value MonthName(const Call& c);
Value TimeOfDay();

}  // namespace kv::xb::expr
