// STRTRAN, STUFF, RAT, the character tests and SOUNDEX.
//
// Only STRTRAN raises argument errors; the others give an empty text, 0 or
// .F. for arguments of the wrong type, as the runtime's own do.
#include <algorithm>
#include <climits>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/xbase/expr/expr_call.h"

namespace kv::xb::expr {

namespace {

bool IsAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The soundex digit of an ASCII letter; 0 for the letters that carry none
// (A E I O U Y H W).
char SoundexDigit(unsigned char letter) {
  static constexpr char kDigits[] = "01230120022455012623010202";  // A..Z
  return kDigits[(letter | 0x20) - 'a'];
}

}  // namespace

Value StrTran(const Call& c) {
  Value v = c.TakeString(0);
  const std::string& search = c.String(1);
  const std::string empty;
  const std::string& replace = c.Given(2) ? c.String(2) : empty;
  // The first occurrence replaced and how many are; a start below 1 is the first.
  const long first = c.OptionalInt(3, 1);
  const long count = c.Given(4) ? ToInt(c.Number(4)) : LONG_MAX;
  const std::string& s = v.str();
  if (search.empty() || count <= 0 || s.find(search) == std::string::npos) return v;
  std::string out;
  out.reserve(s.size());
  long seen = 0;
  long replaced = 0;
  size_t from = 0;
  for (size_t at = s.find(search); at != std::string::npos && replaced < count; at = s.find(search, from)) {
    ++seen;
    out.append(s, from, at - from);
    if (seen >= first) {
      out += replace;
      ++replaced;
    } else {
      out += search;
    }
    from = at + search.size();
    if (out.size() > kMaxString) c.Overflow();
  }
  out.append(s, from, std::string::npos);
  if (out.size() > kMaxString) c.Overflow();
  return Text(std::move(out));
}

Value Stuff(const Call& c) {
  const Value& target = c.Arg(0);
  const Value& start = c.Arg(1);
  const Value& remove = c.Arg(2);
  const Value& insert = c.Arg(3);
  if (!target.IsString() || !start.IsNumber() || !remove.IsNumber() || !insert.IsString()) return Text("");
  const std::string& s = target.str();
  // A start before the text is its first byte, one past its end appends.
  const size_t at = static_cast<size_t>(std::clamp<long>(ToInt(start.num()), 1, static_cast<long>(s.size()) + 1) - 1);
  const size_t removed = std::min(static_cast<size_t>(std::max(0, ToInt(remove.num()))), s.size() - at);
  if (s.size() - removed + insert.str().size() > kMaxString) c.Overflow();
  std::string out;
  out.reserve(s.size() - removed + insert.str().size());
  out.append(s, 0, at);
  out += insert.str();
  out.append(s, at + removed, std::string::npos);
  return Text(std::move(out));
}

Value Rat(const Call& c) {
  const Value& needle = c.Arg(0);
  const Value& hay = c.Arg(1);
  if (!needle.IsString() || !hay.IsString() || needle.str().empty()) return NumberOf(0, 0);
  const size_t at = hay.str().rfind(needle.str());
  return NumberOf(at == std::string::npos ? 0 : static_cast<double>(at + 1), 0);
}

// The first byte of the text by the current code page's letters: those the
// upper-casing raises are small, those it lowers are capitals.
Value CharClass(const Call& c, Fn fn) {
  const Value& v = c.Arg(0);
  if (!v.IsString() || v.str().empty()) return Value::Log(false);
  const unsigned char b = static_cast<unsigned char>(v.str()[0]);
  if (fn == Fn::kIsDigit) return Value::Log(b >= '0' && b <= '9');
  std::string one(1, static_cast<char>(b));
  UpperInPlace(one);
  const bool small = static_cast<unsigned char>(one[0]) != b;
  one[0] = static_cast<char>(b);
  LowerInPlace(one);
  const bool capital = static_cast<unsigned char>(one[0]) != b;
  if (fn == Fn::kIsUpper) return Value::Log(capital);
  if (fn == Fn::kIsLower) return Value::Log(small);
  return Value::Log(small || capital);
}

// The letter-and-three-digits code of the text's ASCII letters: the first
// letter in capitals, then the digits of the letters after it, a run of
// letters with the same digit counted once (H and W do not break a run, the
// vowels do), padded with zeros. Other bytes are passed over. A text without
// a letter gives "0000", so that a key built on it keeps its length.
Value Soundex(const Call& c) {
  const Value& v = c.Arg(0);
  if (!v.IsString()) return Text("");
  std::string out;
  char last = 0;
  for (unsigned char b : v.str()) {
    if (!IsAsciiLetter(b)) continue;
    const char digit = SoundexDigit(b);
    if (out.empty()) {
      out.push_back(static_cast<char>(b & ~0x20));
    } else if (digit != '0' && digit != last) {
      out.push_back(digit);
      if (out.size() == 4) break;
    }
    const unsigned char upper = b & ~0x20;
    if (upper != 'H' && upper != 'W') last = digit;
  }
  if (out.empty()) out.push_back('0');
  out.resize(4, '0');
  return Text(std::move(out));
}

}  // namespace kv::xb::expr
