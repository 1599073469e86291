// The evaluator: one recursive walk over the compiled nodes. Values are moved
// along the walk and changed in place, so that a key like UPPER(NAME) costs
// the field read and nothing more.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/base/ascii.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/expr_errors.h"
#include "platform/xbase/expr/expr_internal.h"

namespace kv::xb::expr {

namespace {

using CaseTable = std::array<unsigned char, 256>;

struct CaseTables {
  CaseTable upper[2];
  CaseTable lower[2];
};

const CaseTables& Tables() {
  static const CaseTables tables = [] {
    CaseTables t{};
    const cp::CodePage pages[2] = {cp::CodePage::k437, cp::CodePage::k852};
    for (int p = 0; p < 2; ++p) {
      for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        t.upper[p][static_cast<size_t>(b)] = cp::UpperByte(static_cast<unsigned char>(b), pages[p]);
        t.lower[p][static_cast<size_t>(b)] =
            static_cast<unsigned char>(cp::Lower(std::string_view(&c, 1), pages[p])[0]);
      }
    }
    return t;
  }();
  return tables;
}

int PageIndex() { return cp::Current() == cp::CodePage::k852 ? 1 : 0; }

void MapInPlace(std::string& text, const CaseTable& table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

int Decimals(const Value& v) { return std::max(0, v.decimals()); }

int32_t MinJulian() {
  static const int32_t jd = Date::FromYmd(1, 1, 1).julian();
  return jd;
}
int32_t MaxJulian() {
  static const int32_t jd = Date::FromYmd(9999, 12, 31).julian();
  return jd;
}

// Date arithmetic stays within the calendar the dates can be written in; a
// result outside it, or any sum on the empty date, is the empty date.
Value DatePlus(Date d, double days) {
  const double jd = static_cast<double>(d.julian()) + std::trunc(days);
  if (d.empty() || !(jd >= MinJulian() && jd <= MaxJulian())) return Value::Dat(Date());
  return Value::Dat(Date::FromJulian(static_cast<int32_t>(jd)));
}

[[noreturn]] void BinaryError(std::string_view op, int sub, const Value& a, const Value& b) {
  ThrowArgError(op, sub, {a, b});
}

Value TakeChar(Value&& v) {
  if (v.type() == Type::kCharacter) return std::move(v);
  return Value::Char(std::move(v.mutable_str()));
}

Value Add(Value a, Value b) {
  if (a.IsNumber() && b.IsNumber()) {
    return NumberOf(a.num() + b.num(), std::max(Decimals(a), Decimals(b)));
  }
  if (a.IsString() && b.IsString()) {
    if (a.str().size() + b.str().size() > kMaxString) ThrowStringOverflow("+", kSubPlus, {a, b});
    Value r = TakeChar(std::move(a));
    r.mutable_str() += b.str();
    return r;
  }
  if (a.IsDate() && b.IsNumber()) return DatePlus(a.date(), b.num());
  if (a.IsNumber() && b.IsDate()) return DatePlus(b.date(), a.num());
  BinaryError("+", kSubPlus, a, b);
}

Value Subtract(Value a, Value b) {
  if (a.IsNumber() && b.IsNumber()) {
    return NumberOf(a.num() - b.num(), std::max(Decimals(a), Decimals(b)));
  }
  if (a.IsString() && b.IsString()) {
    // The left operand's trailing blanks move to the end of the result.
    if (a.str().size() + b.str().size() > kMaxString) ThrowStringOverflow("-", kSubMinus, {a, b});
    Value r = TakeChar(std::move(a));
    std::string& s = r.mutable_str();
    const size_t kept = s.find_last_not_of(' ') + 1;  // npos + 1 == 0
    const size_t blanks = s.size() - kept;
    s.resize(kept);
    s += b.str();
    s.append(blanks, ' ');
    return r;
  }
  if (a.IsDate() && b.IsNumber()) return DatePlus(a.date(), -b.num());
  if (a.IsDate() && b.IsDate()) {
    const int64_t days = static_cast<int64_t>(a.date().julian()) - b.date().julian();
    return NumberOf(static_cast<double>(days), 0);
  }
  BinaryError("-", kSubMinus, a, b);
}


// The comparison with SET EXACT OFF: only as many bytes as the right operand
// has count, so "" matches everything; the order is the current code page's.
int CompareText(std::string_view a, std::string_view b) {
  if (b.empty()) return 0;
  if (a.size() > b.size()) a = a.substr(0, b.size());
  return cp::CompareKeys(a, b, cp::Current());
}

struct OpInfo {
  std::string_view text;
  int sub;
};

OpInfo InfoOf(Op op) {
  switch (op) {
    case Op::kEqual: return {"=", kSubEqual};
    case Op::kExactEqual: return {"==", kSubExactEqual};
    case Op::kNotEqual: return {"!=", kSubNotEqual};
    case Op::kLess: return {"<", kSubLess};
    case Op::kLessEqual: return {"<=", kSubLessEqual};
    case Op::kGreater: return {">", kSubGreater};
    default: return {">=", kSubGreaterEqual};
  }
}

bool Compare(Op op, const Value& a, const Value& b) {
  const bool equality = op == Op::kEqual || op == Op::kExactEqual || op == Op::kNotEqual;
  int c = 0;
  if (a.IsString() && b.IsString()) {
    if (op == Op::kExactEqual) return a.str() == b.str();
    c = CompareText(a.str(), b.str());
  } else if (a.IsNumber() && b.IsNumber()) {
    c = a.num() < b.num() ? -1 : (a.num() > b.num() ? 1 : 0);
  } else if (a.IsDate() && b.IsDate()) {
    c = a.date().julian() < b.date().julian() ? -1 : (a.date().julian() > b.date().julian() ? 1 : 0);
  } else if (a.IsLogical() && b.IsLogical()) {
    c = static_cast<int>(a.log()) - static_cast<int>(b.log());
  } else if (equality && (a.IsNil() || b.IsNil())) {
    c = a.IsNil() && b.IsNil() ? 0 : 1;
  } else {
    const OpInfo info = InfoOf(op);
    BinaryError(info.text, info.sub, a, b);
  }
  switch (op) {
    case Op::kEqual:
    case Op::kExactEqual: return c == 0;
    case Op::kNotEqual: return c != 0;
    case Op::kLess: return c < 0;
    case Op::kLessEqual: return c <= 0;
    case Op::kGreater: return c > 0;
    default: return c >= 0;
  }
}

bool SameAlias(std::string_view upper_alias, std::string_view table_alias) {
  if (upper_alias.size() != table_alias.size()) return false;
  for (size_t i = 0; i < upper_alias.size(); ++i) {
    if (base::AsciiUpper(table_alias[i]) != upper_alias[i]) return false;
  }
  return true;
}

bool Logical(const Value& v, bool& out) {
  if (!v.IsLogical()) return false;
  out = v.log();
  return true;
}

}  // namespace

Value Arithmetic(Op op, const Value& a, const Value& b) {
  static constexpr int kSetDecimals = 2;  // the decimals quotients and powers are shown with
  switch (op) {
    case Op::kMultiply:
      if (!a.IsNumber() || !b.IsNumber()) BinaryError("*", kSubMultiply, a, b);
      return NumberOf(a.num() * b.num(), std::min(Decimals(a) + Decimals(b), 255));
    case Op::kDivide:
      if (!a.IsNumber() || !b.IsNumber()) BinaryError("/", kSubDivide, a, b);
      if (b.num() == 0) ThrowZeroDivide("/", kSubZeroDivide, {a, b});
      return NumberOf(a.num() / b.num(), std::max({kSetDecimals, Decimals(a), Decimals(b)}));
    case Op::kModulo:
      if (!a.IsNumber() || !b.IsNumber()) BinaryError("%", kSubModulo, a, b);
      if (b.num() == 0) ThrowZeroDivide("%", kSubZeroModulo, {a, b});
      return NumberOf(std::fmod(a.num(), b.num()), std::max(Decimals(a), Decimals(b)));
    default:
      if (!a.IsNumber() || !b.IsNumber()) BinaryError("^", kSubPower, a, b);
      return NumberOf(std::pow(a.num(), b.num()), std::max(kSetDecimals, Decimals(a)));
  }
}

int ToInt(double n) {
  if (!(n == n)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = -kMax;
  if (n >= kMax) return std::numeric_limits<int>::max();
  if (n <= kMin) return -std::numeric_limits<int>::max();
  return static_cast<int>(n);
}

Value NumberOf(double n, int decimals) { return Value::Num(n, -1, decimals); }

void UpperInPlace(std::string& text) { MapInPlace(text, Tables().upper[PageIndex()]); }
void LowerInPlace(std::string& text) { MapInPlace(text, Tables().lower[PageIndex()]); }

std::string_view StringOf(const Value& v) { return v.str(); }

int ResolveField(const Node& node, const EvalContext& ctx) {
  if (!node.alias.empty() && !SameAlias(node.alias, ctx.Alias())) {
    throw NoAlias(node.alias);
  }
  const int pos = ctx.FieldPos(node.name);
  if (pos <= 0) throw NoVariable(node.name);
  return pos;
}

Value Eval(const Program& program, int32_t index, const EvalContext& ctx) {
  const Node& node = program.nodes[static_cast<size_t>(index)];
  switch (node.op) {
    case Op::kConst: return node.constant;
    case Op::kField: return ctx.FieldGet(node.field_pos > 0 ? node.field_pos : ResolveField(node, ctx));
    case Op::kNegate: {
      Value v = Eval(program, node.lhs, ctx);
      if (!v.IsNumber()) ThrowArgError("-", kSubNegate, {v});
      return Value::Num(-v.num(), v.width(), v.decimals());
    }
    case Op::kUnaryPlus: {
      Value v = Eval(program, node.lhs, ctx);
      if (!v.IsNumber()) ThrowArgError("+", kSubPlus, {v});
      return v;
    }
    case Op::kNot: {
      Value v = Eval(program, node.lhs, ctx);
      if (!v.IsLogical()) ThrowArgError(".NOT.", kSubNot, {v});
      return Value::Log(!v.log());
    }
    case Op::kAnd:
    case Op::kOr: {
      const bool is_and = node.op == Op::kAnd;
      Value a = Eval(program, node.lhs, ctx);
      bool la = false;
      if (Logical(a, la) && la != is_and) return Value::Log(la);  // decided by the left
      Value b = Eval(program, node.rhs, ctx);
      bool lb = false;
      if (!a.IsLogical() || !Logical(b, lb)) {
        BinaryError(is_and ? ".AND." : ".OR.", is_and ? kSubAnd : kSubOr, a, b);
      }
      return Value::Log(lb);
    }
    case Op::kAdd: return Add(Eval(program, node.lhs, ctx), Eval(program, node.rhs, ctx));
    case Op::kSubtract: return Subtract(Eval(program, node.lhs, ctx), Eval(program, node.rhs, ctx));
    case Op::kMultiply:
    case Op::kDivide:
    case Op::kModulo:
    case Op::kPower: {
      const Value a = Eval(program, node.lhs, ctx);
      const Value b = Eval(program, node.rhs, ctx);
      return Arithmetic(node.op, a, b);
    }
    case Op::kContains: {
      const Value a = Eval(program, node.lhs, ctx);
      const Value b = Eval(program, node.rhs, ctx);
      if (!a.IsString() || !b.IsString()) BinaryError("$", kSubContains, a, b);
      return Value::Log(!a.str().empty() && b.str().find(a.str()) != std::string::npos);
    }
    case Op::kEqual:
    case Op::kExactEqual:
    case Op::kNotEqual:
    case Op::kLess:
    case Op::kLessEqual:
    case Op::kGreater:
    case Op::kGreaterEqual: {
      const Value a = Eval(program, node.lhs, ctx);
      const Value b = Eval(program, node.rhs, ctx);
      return Value::Log(Compare(node.op, a, b));
    }
    case Op::kCall: {
      const StdFunction& fn = *node.std_fn;
      const int given = static_cast<int>(node.args.size());
      if (fn.fn == Fn::kIif) {
        Value cond = given > 0 ? Eval(program, node.args[0], ctx) : Value();
        if (!cond.IsLogical()) ThrowArgError(node.name, kSubCondition, {cond});
        const int branch = cond.log() ? 1 : 2;
        return branch < given ? Eval(program, node.args[static_cast<size_t>(branch)], ctx) : Value();
      }
      Value args[kMaxCallArgs];
      const int count = std::min({given, fn.max_args, kMaxCallArgs});
      for (int i = 0; i < count; ++i) args[i] = Eval(program, node.args[static_cast<size_t>(i)], ctx);
      return CallStandard(fn, args, count, ctx);
    }
    case Op::kPublicCall: {
      std::vector<Value> args;
      args.reserve(node.args.size());
      for (int32_t a : node.args) args.push_back(Eval(program, a, ctx));
      if (!*node.public_fn) {
        throw NoFunction(node.name);
      }
      return (*node.public_fn)(args);
    }
  }
  return Value();
}

}  // namespace kv::xb::expr
