// TRANSFORM(value, picture): a value as a text shaped by a picture.
//
// A picture is an optional function string ("@" and letters, up to the first
// blank) and a template (everything after that one blank, or the whole
// picture when it does not start with "@").
//
// Functions: ! capitals; ( a negative number in brackets; B a number left
// aligned; C " CR" after a positive number; D a date in the date format; E a
// date as dd/mm/yy, a number with "," and "." exchanged; L or 0 a number with
// leading zeros; R template characters that are no placeholders are inserted
// into a text rather than laid over it; X " DB" after a negative number;
// Z zero as blanks. Other letters (S and its width, for input) change nothing.
//
// Template, for numbers: 9 # digit places, * and $ digit places that show
// themselves where no digit stands, the first "." the decimal point, ","
// a separator shown only between digits; every other character stands as it
// is. A number that does not fit shows "*" in every digit place and separator.
// For texts and dates: A N X 9 # L Y take the next character of the value as
// it is, ! takes it in capitals; the result is as long as the template. For
// logical values the first placeholder shows Y/N (for Y) or T/F.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/base/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/expr/expr_call.h"

namespace kv::xb::expr {

namespace {

struct Picture {
  bool upper = false;       // @!
  bool brackets = false;    // @(
  bool left = false;        // @B
  bool credit = false;      // @C
  bool british = false;     // @E
  bool zeros = false;       // @L @0
  bool insert = false;      // @R
  bool debit = false;       // @X
  bool blank_zero = false;  // @Z
  std::string_view mask;    // the template
};

Picture ParsePicture(std::string_view text) {
  Picture p;
  if (text.empty() || text[0] != '@') {
    p.mask = text;
    return p;
  }
  size_t i = 1;
  for (; i < text.size() && text[i] != ' '; ++i) {
    switch (text[i]) {
      case '!': p.upper = true; break;
      case '(': p.brackets = true; break;
      case 'B': case 'b': p.left = true; break;
      case 'C': case 'c': p.credit = true; break;
      case 'E': case 'e': p.british = true; break;
      case 'L': case 'l': case '0': p.zeros = true; break;
      case 'R': case 'r': p.insert = true; break;
      case 'X': case 'x': p.debit = true; break;
      case 'Z': case 'z': p.blank_zero = true; break;
      case 'S': case 's':  // the width of a scrolling input field
        while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
        break;
      default: break;  // D is the date format, which dates get anyway
    }
  }
  if (i < text.size()) p.mask = text.substr(i + 1);
  return p;
}

// ---- texts, dates and logical values -------------------------------------------

bool TakesCharacter(char t) {
  switch (t) {
    case 'A': case 'N': case 'X': case '9': case '#': case 'L': case 'Y': case '!': return true;
    default: return false;
  }
}

char Capital(char c) { return static_cast<char>(cp::UpperByte(static_cast<unsigned char>(c), cp::Current())); }

std::string MaskText(std::string_view value, const Picture& p) {
  if (p.mask.empty()) {
    std::string out(value);
    if (p.upper) UpperInPlace(out);
    return out;
  }
  std::string out;
  out.reserve(p.mask.size());
  size_t next = 0;
  for (char t : p.mask) {
    if (TakesCharacter(t)) {
      char c = next < value.size() ? value[next] : ' ';
      ++next;
      out.push_back(t == '!' || p.upper ? Capital(c) : c);
    } else {
      out.push_back(t);
      if (!p.insert) ++next;  // laid over the value's character in this place
    }
  }
  return out;
}

std::string DateText(Date d, const Picture& p) {
  std::string text = d.ToDdMmYy();
  if (p.british) {
    for (char& c : text) {
      if (c == '.') c = '/';
    }
  }
  return MaskText(text, p);
}

std::string LogicalText(bool b, const Picture& p) {
  if (p.mask.empty()) return b ? "T" : "F";
  std::string out;
  out.reserve(p.mask.size());
  bool shown = false;
  for (char t : p.mask) {
    if (!TakesCharacter(t)) {
      out.push_back(t);
    } else if (shown) {
      out.push_back(' ');
    } else {
      out.push_back(t == 'Y' ? (b ? 'Y' : 'N') : (b ? 'T' : 'F'));
      shown = true;
    }
  }
  return out;
}

// ---- numbers --------------------------------------------------------------------

// The digits of `magnitude` rounded to `decimals` places, "1234.50"; empty
// when it is no finite number or wants more decimals than any number has.
std::string DigitsOf(double magnitude, int decimals) {
  if (!std::isfinite(magnitude) || decimals > base::kMaxNumberDecimals) return std::string();
  return base::FixedText(magnitude, decimals);
}

bool IsDigitPlace(char t) { return t == '9' || t == '#' || t == '*' || t == '$'; }

// What a digit place shows where no digit stands.
char FillOf(char t) { return t == '*' || t == '$' ? t : ' '; }

struct Number {
  std::string text;
  bool overflow = false;
  bool negative = false;  // as shown: a value that rounds to zero is not
  bool positive = false;
};

// Lays the integer digits right to left into the places before the point,
// the sign just before them. False when they do not all fit.
bool LayInteger(std::string_view mask, size_t end, std::string_view digits, bool sign, std::string& out) {
  long d = static_cast<long>(digits.size()) - 1;
  for (long i = static_cast<long>(end) - 1; i >= 0; --i) {
    const char t = mask[static_cast<size_t>(i)];
    const bool place = IsDigitPlace(t);
    if (!place && t != ',') continue;  // a character of its own
    if (d >= 0) {
      out[static_cast<size_t>(i)] = place ? digits[static_cast<size_t>(d--)] : ',';
    } else if (sign) {
      out[static_cast<size_t>(i)] = '-';
      sign = false;
    } else if (place) {
      out[static_cast<size_t>(i)] = FillOf(t);
    } else {
      // A separator before the first digit shows what the place left of it shows.
      long left = i - 1;
      while (left >= 0 && !IsDigitPlace(mask[static_cast<size_t>(left)])) --left;
      out[static_cast<size_t>(i)] = left >= 0 ? FillOf(mask[static_cast<size_t>(left)]) : ' ';
    }
  }
  return d < 0 && !sign;
}

Number MaskNumber(double n, std::string_view mask, bool sign_apart) {
  Number r;
  const size_t point = mask.find('.');
  const size_t end = point == std::string_view::npos ? mask.size() : point;
  int decimals = 0;
  for (size_t i = end + 1; i < mask.size(); ++i) decimals += IsDigitPlace(mask[i]) ? 1 : 0;
  const std::string digits = DigitsOf(std::fabs(n), decimals);
  const bool nonzero = digits.find_first_not_of("0.") != std::string::npos;
  r.negative = n < 0 && nonzero;
  r.positive = n > 0 && nonzero;
  r.text.assign(mask);
  if (!digits.empty()) {
    const size_t dot = decimals > 0 ? digits.size() - static_cast<size_t>(decimals) - 1 : digits.size();
    std::string_view integer(digits.data(), dot);
    size_t k = dot + 1;
    for (size_t i = end + 1; i < mask.size(); ++i) {
      if (IsDigitPlace(mask[i])) r.text[i] = digits[k++];
    }
    const bool sign = r.negative && !sign_apart;
    // A lone zero before the point goes when there is no room for it.
    if (LayInteger(mask, end, integer, sign, r.text) ||
        (integer == "0" && LayInteger(mask, end, std::string_view(), sign, r.text))) {
      return r;
    }
  }
  r.overflow = true;
  r.text.assign(mask);
  for (char& c : r.text) {
    if (IsDigitPlace(c) || c == ',') c = '*';
  }
  return r;
}

Number PlainNumber(const Value& v, bool sign_apart) {
  Number r;
  r.text = DefaultNumberText(sign_apart ? Value::Num(std::fabs(v.num()), v.width(), v.decimals()) : v);
  r.overflow = r.text.find('*') != std::string::npos;
  const bool nonzero = r.text.find_first_of("123456789") != std::string::npos;
  r.negative = v.num() < 0 && nonzero;
  r.positive = v.num() > 0 && nonzero;
  return r;
}

std::string NumberText(const Value& v, const Picture& p) {
  const bool sign_apart = p.brackets || p.debit;  // shown by brackets or " DB" instead
  Number num = p.mask.empty() ? PlainNumber(v, sign_apart) : MaskNumber(v.num(), p.mask, sign_apart);
  std::string& s = num.text;
  if (num.overflow) return s;
  if (p.blank_zero && v.num() == 0) return std::string(s.size(), ' ');
  if (p.zeros) {
    const size_t first = s.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) {
      const bool minus = s[first] == '-';
      std::fill(s.begin(), s.begin() + static_cast<long>(first) + (minus ? 1 : 0), '0');
      if (minus) s[0] = '-';
    }
  }
  const size_t width = s.size();
  if (p.left) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  if (p.brackets && num.negative) {
    if (!s.empty() && s[0] == ' ') {
      s[0] = '(';
    } else {
      s.insert(0, 1, '(');
    }
    s.push_back(')');
  }
  if (s.size() < width) s.append(width - s.size(), ' ');
  if (p.credit && num.positive) s += " CR";
  if (p.debit && num.negative) s += " DB";
  if (p.british) {
    for (char& c : s) {
      if (c == '.') {
        c = ',';
      } else if (c == ',') {
        c = '.';
      }
    }
  }
  return s;
}

}  // namespace

Value Transform(const Call& c) {
  const Value& v = c.Arg(0);
  const std::string& picture = c.String(1);
  const Picture p = ParsePicture(picture);
  switch (v.type()) {
    case Type::kCharacter:
    case Type::kMemo: return Text(MaskText(v.str(), p));
    case Type::kNumeric: return Text(NumberText(v, p));
    case Type::kDate: return Text(DateText(v.date(), p));
    case Type::kLogical: return Text(LogicalText(v.log(), p));
    default: c.Fail();
  }
}

}  // namespace kv::xb::expr
