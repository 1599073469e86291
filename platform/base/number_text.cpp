/*
 * Formats and parses decimal numbers by working on their decimal digit strings. The shortest
 * round-trip digits come from std::to_chars and are held as 0.DIGITS x 10^point. Rounding then
 * cuts and carries those digits half away from zero, and the fixed formatters and RoundHalfAway
 * build text or a double from the result. Parsing takes a leading signed decimal and reads it with
 * std::from_chars.
 */
#include "platform/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kv::base {

namespace {

// Past these no rounding can touch a double's digits, and the arithmetic on
// the decimal point stays far from any overflow.
constexpr int kRoundingReach = 400;

// The shortest digits of |n| that read back as n, as 0.DIGITS x 10^point.
DecimalDigits ShortestDigits(double n) {
  DecimalDigits d;
  d.negative = std::signbit(n);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(n), std::chars_format::scientific);
  // D[.DDD]e[+-]XX
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = text.find('e');
  // For 125 the text is "1.25e+02": digits become "125" and point 3, that is 0.125 x 10^3.
  d.digits.push_back(text[0]);
  if (e > 1) d.digits.append(text.substr(2, e - 2));
  int exponent = 0;
  const char* from = text.data() + e + 1;
  if (*from == '+') ++from;
  std::from_chars(from, text.data() + text.size(), exponent);
  d.point = exponent + 1;
  // Trailing zeros go; zero keeps no digits and becomes the default DecimalDigits.
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  if (d.digits.empty()) d = DecimalDigits{};
  return d;
}

// Places outside the stored digits read as '0', padding both integer and fraction places.
char DigitAt(const DecimalDigits& d, long index) {
  return index >= 0 && index < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
}

std::string Stars(int width) { return std::string(static_cast<size_t>(std::max(width, 0)), '*'); }

void AppendFixed(const DecimalDigits& d, int decimals, std::string& out) {
  if (d.negative) out.push_back('-');
  // A point at or below zero means a value under one, printed as a single 0 before the full stop.
  if (d.digits.empty() || d.point <= 0) {
    out.push_back('0');
  } else {
    for (long i = 0; i < d.point; ++i) out.push_back(DigitAt(d, i));
  }
  if (decimals > 0) {
    out.push_back('.');
    for (long i = 0; i < decimals; ++i) out.push_back(DigitAt(d, d.point + i));
  }
}

}  // namespace

DecimalDigits RoundToDecimals(double n, int decimals) {
  DecimalDigits d = ShortestDigits(n);
  if (d.digits.empty()) return d;
  decimals = std::clamp(decimals, -kRoundingReach, kRoundingReach);
  // keep is the number of leading digits that stay. For 12.345 to 2 decimals, the digits are
  // "12345" and point is 2, so keep is 4; the dropped '5' rounds up and the result is 12.35.
  const long keep = static_cast<long>(d.point) + decimals;
  // Below zero every digit lies past the last kept place: 0.0004 to 2 decimals has point -3, keep
  // -1, and becomes zero.
  if (keep < 0) {
    d.digits.clear();
  } else if (keep < static_cast<long>(d.digits.size())) {
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
      // Carries through trailing 9s: 9.96 to 1 decimal keeps "99", both turn to 0, and a leading 1
      // with point 2 gives 10.0.
      long i = keep - 1;
      for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i) d.digits[static_cast<size_t>(i)] = '0';
      if (i >= 0) {
        ++d.digits[static_cast<size_t>(i)];
      } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
      }
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
  }
  if (d.digits.empty()) d = DecimalDigits{};
  return d;
}

std::string FixedText(double n, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxNumberDecimals);
  std::string out;
  AppendFixed(RoundToDecimals(n, decimals), decimals, out);
  return out;
}

bool FormatFixed(double n, int width, int decimals, std::string& out) {
  width = std::min(width, kMaxNumberWidth);
  decimals = std::clamp(decimals, 0, kMaxNumberDecimals);
  out.clear();
  if (width < 1) return false;
  // The shortest possible text is "0" or "0.d...": decimals + 2 bytes.
  if (!std::isfinite(n) || (decimals > 0 && decimals + 2 > width)) {
    out = Stars(width);
    return false;
  }
  std::string text;
  text.reserve(static_cast<size_t>(width));
  AppendFixed(RoundToDecimals(n, decimals), decimals, text);
  // Too wide after rounding gives stars: 12345.6 at width 6 with 1 decimal is 7 bytes.
  if (text.size() > static_cast<size_t>(width)) {
    out = Stars(width);
    return false;
  }
  out.assign(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
  return true;
}

std::string FormatFixed(double n, int width, int decimals) {
  std::string out;
  // The result is dropped: failure shows as stars, or as empty text when width is below 1.
  FormatFixed(n, width, decimals, out);
  return out;
}

double RoundHalfAway(double n, int decimals) {
  if (!std::isfinite(n)) return n;
  const DecimalDigits d = RoundToDecimals(n, decimals);
  // A value that rounds to nothing returns +0.0, so -0.004 to 2 decimals loses its sign.
  if (d.digits.empty()) return 0.0;
  std::string text = "0.";
  text += d.digits;
  text += 'e';
  text += std::to_string(d.point);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
  return d.negative ? -v : v;
}

std::string ShortestText(double n) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

ParsedNumber ParseNumber(std::string_view text) {
  ParsedNumber p;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t start = i;
  size_t first_nonzero = std::string_view::npos;
  size_t point = std::string_view::npos;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      p.digits = true;
      if (c != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
      if (point != std::string_view::npos) ++p.decimals;
    } else if (c == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      break;
    }
  }
  // Text without a digit, such as "-" or ".", gives the default ParsedNumber.
  if (!p.digits) return ParsedNumber{};
  p.end = i;
  double v = 0;
  const auto res = std::from_chars(text.data() + start, text.data() + i, v, std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    // Too many digits before the full stop for a double, or too many zeros after it.
    const bool huge = first_nonzero != std::string_view::npos && (point == std::string_view::npos || first_nonzero < point);
    v = huge ? HUGE_VAL : 0.0;
  }
  p.value = negative ? -v : v;
  return p;
}

std::string ZeroPadded(long n, int digits) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  std::string out(buf, res.ptr);
  // Only ever lengthens the text: 12345 with 3 digits stays "12345".
  if (out.size() < static_cast<size_t>(std::max(digits, 0))) out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
  return out;
}

}  // namespace kv::base
