// The standard functions of the expression language.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/number_text.h"
#include "platform/xbase/expr/expr_call.h"
#include "platform/xbase/expr/expr_errors.h"
#include "platform/xbase/expr/expr_internal.h"

namespace kv::xb::expr {

namespace {

// Name, function, arguments used, sub code of its argument errors (0: it
// raises none, a value of the wrong type gives its empty result).
constexpr StdFunction kFunctions[] = {
    {"ABS", Fn::kAbs, 1, 1089},        {"ALLTRIM", Fn::kAllTrim, 1, 2022}, {"ASC", Fn::kAsc, 1, 1107},
    {"AT", Fn::kAt, 2, 1108},          {"CHR", Fn::kChr, 1, 1104},         {"CTOD", Fn::kCtod, 1, 1119},
    {"DATE", Fn::kDate, 0, 0},         {"DAY", Fn::kDay, 1, 1114},         {"DELETED", Fn::kDeleted, 0, 0},
    {"DESCEND", Fn::kDescend, 1, 1134}, {"DTOC", Fn::kDtoc, 1, 1118},      {"DTOS", Fn::kDtos, 1, 1120},
    {"EMPTY", Fn::kEmpty, 1, 0},       {"IF", Fn::kIif, 3, kSubCondition}, {"IIF", Fn::kIif, 3, kSubCondition},
    {"INT", Fn::kInt, 1, 1090},        {"LASTREC", Fn::kRecCount, 0, 0},   {"LEFT", Fn::kLeft, 2, 1124},
    {"LEN", Fn::kLen, 1, 1111},        {"LOWER", Fn::kLower, 1, 1103},     {"LTRIM", Fn::kLTrim, 1, 1101},
    {"MAX", Fn::kMax, 2, 1093},        {"MIN", Fn::kMin, 2, 1092},         {"MONTH", Fn::kMonth, 1, 1113},
    {"PADC", Fn::kPadC, 3, 1132},      {"PADL", Fn::kPadL, 3, 1131},       {"PADR", Fn::kPadR, 3, 1130},
    {"RECCOUNT", Fn::kRecCount, 0, 0}, {"RECNO", Fn::kRecNo, 0, 0},        {"REPLICATE", Fn::kReplicate, 2, 1106},
    {"RIGHT", Fn::kRight, 2, 1125},    {"ROUND", Fn::kRound, 2, 1094},     {"RTRIM", Fn::kRTrim, 1, 1100},
    {"SPACE", Fn::kSpace, 1, 1105},    {"STR", Fn::kStr, 3, 1099},         {"STRZERO", Fn::kStrZero, 3, 1133},
    {"SUBSTR", Fn::kSubstr, 3, 1110},  {"TRIM", Fn::kTrim, 1, 1100},       {"UPPER", Fn::kUpper, 1, kSubUpper},
    {"VAL", Fn::kVal, 1, 1098},        {"YEAR", Fn::kYear, 1, 1112},
    // Text
    {"TRANSFORM", Fn::kTransform, 2, 1122}, {"STRTRAN", Fn::kStrTran, 5, 1126}, {"STUFF", Fn::kStuff, 4, 0},
    {"RAT", Fn::kRat, 2, 0},           {"PAD", Fn::kPadR, 3, 1130},        {"SOUNDEX", Fn::kSoundex, 1, 0},
    {"ISALPHA", Fn::kIsAlpha, 1, 0},   {"ISDIGIT", Fn::kIsDigit, 1, 0},    {"ISUPPER", Fn::kIsUpper, 1, 0},
    {"ISLOWER", Fn::kIsLower, 1, 0},
    // Calendar and clock
    {"DOW", Fn::kDow, 1, 1115},        {"CDOW", Fn::kCdow, 1, 1117},       {"CMONTH", Fn::kCmonth, 1, 1116},
    {"TIME", Fn::kTime, 0, 0},
    // Values and fields; MOD fails as the % it is made of
    {"VALTYPE", Fn::kValType, 1, 0},   {"MOD", Fn::kMod, 2, kSubModulo},   {"FIELDGET", Fn::kFieldGet, 1, 0},
};

std::string Str(const Call& c) {
  const Value& n = c.Arg(0);
  if (!n.IsNumber()) c.Fail();
  int decimals;
  int width;
  if (c.Given(1)) {
    width = ToInt(c.Number(1));
    decimals = c.OptionalInt(2, 0);
  } else {
    decimals = c.Given(2) ? ToInt(c.Number(2)) : n.decimals();
    width = -1;
  }
  // Past the widest number more decimals only turn the text into asterisks;
  // clamped here, the default width below cannot overflow either.
  decimals = std::clamp(decimals, 0, base::kMaxNumberDecimals);
  if (width < 1) {
    // A number without a width of its own gets ten places before the decimals.
    width = !c.Given(2) && n.width() > 0 ? n.width() : 10 + (decimals > 0 ? decimals + 1 : 0);
  }
  return base::FormatFixed(n.num(), width, decimals);
}

std::string StrZero(const Call& c) {
  std::string s = Str(c);
  const size_t blanks = s.find_first_not_of(' ');
  if (blanks == std::string::npos || blanks == 0) return s;
  if (s[blanks] == '-') {
    std::string out(1, '-');
    out.append(blanks, '0');
    out.append(s, blanks + 1, std::string::npos);
    return out;
  }
  std::fill(s.begin(), s.begin() + static_cast<long>(blanks), '0');
  return s;
}

Value Val(const std::string& s) {
  const base::ParsedNumber p = base::ParseNumber(s);
  return NumberOf(p.value, std::min(p.decimals, base::kMaxNumberDecimals));
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

Value Trim(Value v, bool left, bool right) {
  std::string& s = v.mutable_str();
  if (right) s.erase(s.find_last_not_of(' ') + 1);
  if (left) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return v;
}

// PADR/PADL/PADC take numbers and dates as they are written.
std::string PadSource(const Call& c) {
  const Value& v = c.Arg(0);
  if (v.IsString()) return v.str();
  if (v.IsNumber()) {
    std::string s = DefaultNumberText(v);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
  }
  if (v.IsDate()) return v.date().ToDdMmYy();
  c.Fail();
}

Value Pad(const Call& c, Fn fn) {
  std::string s = PadSource(c);
  if (!c.Given(1)) c.Fail();
  const size_t width = c.Length(ToInt(c.Number(1)));
  char fill = ' ';
  if (c.Given(2)) {
    const std::string& f = c.String(2);
    if (!f.empty()) fill = f[0];
  }
  if (s.size() >= width) {
    s.resize(width);
    return Text(std::move(s));
  }
  const size_t missing = width - s.size();
  size_t before = 0;
  if (fn == Fn::kPadL) before = missing;
  if (fn == Fn::kPadC) before = missing / 2;
  std::string out;
  out.reserve(width);
  out.append(before, fill);
  out += s;
  out.append(missing - before, fill);
  return Text(std::move(out));
}

Value Substr(const Call& c) {
  Value v = c.TakeString(0);
  const long start = ToInt(c.Number(1));
  std::string& s = v.mutable_str();
  const long size = static_cast<long>(s.size());
  long from = start > 0 ? start - 1 : (start == 0 ? 0 : size + start);
  if (from < 0) from = 0;
  if (from >= size) return Text(std::string());
  long count = size - from;
  if (c.Given(2)) count = std::min<long>(count, ToInt(c.Number(2)));
  if (count <= 0) return Text(std::string());
  s.erase(static_cast<size_t>(from + count));
  s.erase(0, static_cast<size_t>(from));
  return v;
}

// Day, month and year in the program's date format, dd.mm.yy; a two-digit
// year is of the 1900s.
Value Ctod(const std::string& s) {
  long parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  size_t i = 0;
  while (i < s.size() && part < 3) {
    while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) ++i;
    if (i >= s.size()) break;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (parts[part] < 100000) parts[part] = parts[part] * 10 + (s[i] - '0');
      ++digits[part];
      ++i;
    }
    ++part;
  }
  if (part < 3) return Value::Dat(Date());
  long year = parts[2];
  if (digits[2] <= 2) year += 1900;
  if (year > 9999) return Value::Dat(Date());
  return Value::Dat(Date::FromYmd(static_cast<int>(year), static_cast<int>(parts[1]), static_cast<int>(parts[0])));
}

Value DatePart(const Call& c, Fn fn) {
  int y, m, d;
  c.DateArg(0).ToYmd(y, m, d);
  return NumberOf(fn == Fn::kYear ? y : (fn == Fn::kMonth ? m : d), 0);
}

Value Empty(const Value& v) {
  switch (v.type()) {
    case Type::kNil: return Value::Log(true);
    case Type::kCharacter:
    case Type::kMemo: return Value::Log(std::all_of(v.str().begin(), v.str().end(), IsBlank));
    case Type::kNumeric: return Value::Log(v.num() == 0);
    case Type::kDate: return Value::Log(v.date().empty());
    case Type::kLogical: return Value::Log(!v.log());
    case Type::kArray: return Value::Log(v.arr().empty());
  }
  return Value::Log(true);
}

Value Descend(const Call& c) {
  Value& v = c.Arg(0);
  if (v.IsString()) {
    Value r = c.TakeString(0);
    for (char& ch : r.mutable_str()) ch = static_cast<char>((256 - static_cast<unsigned char>(ch)) & 0xFF);
    return r;
  }
  if (v.IsNumber()) return Value::Num(-v.num(), v.width(), v.decimals());
  if (v.IsDate()) return NumberOf(static_cast<double>(-static_cast<int64_t>(v.date().julian())), 0);
  if (v.IsLogical()) return Value::Log(!v.log());
  c.Fail();
}

Value MaxMin(const Call& c, bool max) {
  Value& a = c.Arg(0);
  Value& b = c.Arg(1);
  if (a.IsNumber() && b.IsNumber()) {
    const bool first = max ? a.num() >= b.num() : a.num() <= b.num();
    return first ? std::move(a) : std::move(b);
  }
  if (a.IsDate() && b.IsDate()) {
    const bool first = max ? a.date().julian() >= b.date().julian() : a.date().julian() <= b.date().julian();
    return first ? std::move(a) : std::move(b);
  }
  c.Fail();
}

// MOD: the remainder of %, moved to the divisor's sign as dBASE gives it
// (and a zero without a sign).
Value Mod(const Value& a, const Value& b) {
  const Value r = Arithmetic(Op::kModulo, a, b);
  double n = r.num();
  if (n == 0) n = 0;
  if (n != 0 && (n < 0) != (b.num() < 0)) n += b.num();
  return Value::Num(n, r.width(), r.decimals());
}

// A position that is no field of the table gives NIL, as does a position that
// is no number.
Value FieldGet(const Value& pos, const EvalContext& ctx) {
  if (!pos.IsNumber()) return Value();
  const int n = ToInt(pos.num());
  if (n < 1 || n > ctx.FieldCount()) return Value();
  return ctx.FieldGet(n);
}

Value Today() {
  const std::tm local = base::LocalNow();
  return Value::Dat(Date::FromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

}  // namespace

std::string DefaultNumberText(const Value& n) {
  const int decimals = std::clamp(n.decimals(), 0, base::kMaxNumberDecimals);
  const int width = n.width() > 0 ? n.width() : 10 + (decimals > 0 ? decimals + 1 : 0);
  return base::FormatFixed(n.num(), width, decimals);
}

const StdFunction* FindStandard(std::string_view upper_name) {
  for (const StdFunction& f : kFunctions) {
    if (f.name == upper_name) return &f;
  }
  return nullptr;
}

Value CallStandard(const StdFunction& fn, Value* args, int count, const EvalContext& ctx) {
  const Call c(fn, args, count);
  switch (fn.fn) {
    case Fn::kUpper: {
      Value v = c.TakeString(0);
      UpperInPlace(v.mutable_str());
      return v;
    }
    case Fn::kLower: {
      Value v = c.TakeString(0);
      LowerInPlace(v.mutable_str());
      return v;
    }
    case Fn::kStr: return Text(Str(c));
    case Fn::kStrZero: return Text(StrZero(c));
    case Fn::kVal: return Val(c.String(0));
    case Fn::kLeft:
    case Fn::kRight: {
      Value v = c.TakeString(0);
      const long n = ToInt(c.Number(1));
      std::string& s = v.mutable_str();
      if (n <= 0) return Text(std::string());
      if (static_cast<size_t>(n) < s.size()) {
        if (fn.fn == Fn::kLeft) {
          s.resize(static_cast<size_t>(n));
        } else {
          s.erase(0, s.size() - static_cast<size_t>(n));
        }
      }
      return v;
    }
    case Fn::kSubstr: return Substr(c);
    case Fn::kTrim:
    case Fn::kRTrim: return Trim(c.TakeString(0), false, true);
    case Fn::kLTrim: return Trim(c.TakeString(0), true, false);
    case Fn::kAllTrim: return Trim(c.TakeString(0), true, true);
    case Fn::kPadR:
    case Fn::kPadL:
    case Fn::kPadC: return Pad(c, fn.fn);
    case Fn::kSpace: return Text(std::string(c.Length(ToInt(c.Number(0))), ' '));
    case Fn::kReplicate: {
      const std::string& s = c.String(0);
      const long times = ToInt(c.Number(1));
      if (s.empty() || times <= 0) return Text(std::string());
      if (static_cast<unsigned long>(times) > kMaxString / s.size()) c.Overflow();
      std::string out;
      out.reserve(s.size() * static_cast<size_t>(times));
      for (long i = 0; i < times; ++i) out += s;
      return Text(std::move(out));
    }
    case Fn::kLen: {
      const Value& v = c.Arg(0);
      if (v.IsString()) return NumberOf(static_cast<double>(v.str().size()), 0);
      if (v.IsArray()) return NumberOf(static_cast<double>(v.arr().size()), 0);
      c.Fail();
    }
    case Fn::kDtos: return Text(c.DateArg(0).Dtos());
    case Fn::kDtoc: return Text(c.DateArg(0).ToDdMmYy());
    case Fn::kCtod: return Ctod(c.String(0));
    case Fn::kYear:
    case Fn::kMonth:
    case Fn::kDay: return DatePart(c, fn.fn);
    case Fn::kEmpty: return Empty(c.Arg(0));
    case Fn::kDeleted: return Value::Log(ctx.Deleted());
    case Fn::kRecNo: return NumberOf(ctx.RecNo(), 0);
    case Fn::kRecCount: return NumberOf(ctx.RecCount(), 0);
    case Fn::kDescend: return Descend(c);
    case Fn::kAbs: {
      const Value& v = c.Arg(0);
      if (!v.IsNumber()) c.Fail();
      return Value::Num(std::fabs(v.num()), v.width(), v.decimals());
    }
    case Fn::kInt: return NumberOf(std::trunc(c.Number(0)), 0);
    case Fn::kRound: {
      const double n = c.Number(0);
      const int decimals = ToInt(c.Number(1));
      return NumberOf(base::RoundHalfAway(n, decimals), std::clamp(decimals, 0, base::kMaxNumberDecimals));
    }
    case Fn::kMax: return MaxMin(c, true);
    case Fn::kMin: return MaxMin(c, false);
    case Fn::kChr: {
      const int n = ToInt(c.Number(0));
      return Text(std::string(1, static_cast<char>(((n % 256) + 256) % 256)));
    }
    case Fn::kAsc: {
      const std::string& s = c.String(0);
      return NumberOf(s.empty() ? 0 : static_cast<unsigned char>(s[0]), 0);
    }
    case Fn::kAt: {
      const std::string& needle = c.String(0);
      const std::string& hay = c.String(1);
      const size_t at = needle.empty() ? std::string::npos : hay.find(needle);
      return NumberOf(at == std::string::npos ? 0 : static_cast<double>(at + 1), 0);
    }
    case Fn::kDate: return Today();
    case Fn::kTransform: return Transform(c);
    case Fn::kStrTran: return StrTran(c);
    case Fn::kStuff: return Stuff(c);
    case Fn::kRat: return Rat(c);
    case Fn::kIsAlpha:
    case Fn::kIsDigit:
    case Fn::kIsUpper:
    case Fn::kIsLower: return CharClass(c, fn.fn);
    case Fn::kSoundex: return Soundex(c);
    case Fn::kDow: return DayOfWeek(c);
    case Fn::kCdow: return DayName(c);
    case Fn::kCmonth: return MonthName(c);
    case Fn::kTime: return TimeOfDay();
    case Fn::kValType: return Text(std::string(1, static_cast<char>(c.Arg(0).type())));
    case Fn::kMod: return Mod(c.Arg(0), c.Arg(1));
    case Fn::kFieldGet: return FieldGet(c.Arg(0), ctx);
    case Fn::kIif: break;  // the evaluator chooses the branch itself
  }
  return Value();
}

}  // namespace kv::xb::expr
