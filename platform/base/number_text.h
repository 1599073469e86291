// Numbers as xBase text: numeric fields, numeric index keys, STR() and VAL(),
// number literals, log lines. Every formatter and parser of such text is here,
// and none of them reads the process locale: a decimal-comma desktop writes
// and reads "1234.50" exactly as the "C" locale does.
//
// Rounding is half away from zero on the number as written: the shortest
// decimal digits that read back as the same double, so 1.005 rounds to 1.01
// and not to its binary neighbour's 1.00, and large integers keep every digit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::base {

// A numeric field's width and decimals are one byte each, and no index key is
// wider; no formatter writes more, whatever width or decimals it is asked for.
inline constexpr int kMaxNumberWidth = 255;
inline constexpr int kMaxNumberDecimals = 255;

// A number rounded to a count of decimals, as decimal digits:
// |value| = 0.DIGITS x 10^point.
struct DecimalDigits {
  bool negative = false;  // never set when the number rounds to zero
  std::string digits;     // significant digits, no leading zero; empty for zero
  int point = 0;
};

// `n` (finite) rounded half away from zero to `decimals` places; a negative
// count rounds to tens, hundreds ...
DecimalDigits RoundToDecimals(double n, int decimals);

// The rounded number with exactly `decimals` decimals (clamped to 0 ..
// kMaxNumberDecimals), a "." before them, "-" when negative, no padding:
// "-1234.50", "0.00", "7". `n` must be finite.
std::string FixedText(double n, int decimals);

// FixedText right-aligned with blanks in `width` bytes. When it does not fit,
// or `n` is not finite, `out` is `width` asterisks and the result is false.
// `width` is clamped to kMaxNumberWidth; below 1 the text is empty.
bool FormatFixed(double n, int width, int decimals, std::string& out);
std::string FormatFixed(double n, int width, int decimals);

// `n` rounded half away from zero to `decimals` places (negative: to tens,
// hundreds ...), by the same rule as the texts above.
double RoundHalfAway(double n, int decimals);

// The shortest text that reads back as `n` ("0.1", "1e+20", "inf"): for a
// number that has no width or decimals of its own.
std::string ShortestText(double n);

// Numeric text: leading blanks, an optional sign (+ or -), digits and at most
// one full stop with digits on either side or both. Reading stops at the first
// byte that does not belong ("12.5kg" reads 12.5); text without a digit reads 0.
struct ParsedNumber {
  double value = 0;     // +-HUGE_VAL past the double's range
  int decimals = 0;     // digits after the full stop
  bool digits = false;  // at least one digit was read
  size_t end = 0;       // one past the last byte read
};
ParsedNumber ParseNumber(std::string_view text);

// `n` (0 or more) in at least `digits` decimal digits with leading zeros:
// the parts of dates and times ("07", "2024").
std::string ZeroPadded(long n, int digits);

}  // namespace kv::base
