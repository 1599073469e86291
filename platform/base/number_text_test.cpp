/*
 * Checks every formatter and the parser in number_text.h against tables of expected texts and
 * values, most of them once per locale through InEachLocale, so a decimal-comma locale must give
 * the same bytes as the "C" one. The cases pin rounding half away from zero on the shortest
 * written digits, the asterisk fill for what does not fit, the clamping of width and decimals, and
 * where parsing stops. One test feeds FormatFixed's output back to ParseNumber to show the two
 * agree.
 */
#include "platform/base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/testing/locale.h"

namespace kv::base {
namespace {

using kv::testing::InEachLocale;

// Infinity for the non-finite cases; NaN is built inline with std::nan.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Field, key and STR() texts: widths, decimals, signs, rounding half away from
// zero on the written digits, what does not fit.
TEST(NumberTextTest, FormatsFixedInEveryLocale) {
  // One FormatFixed call: the padded text expected in `out` and whether the call reports that the
  // number fit.
  const struct {
    double n;
    int width;
    int decimals;
    const char* expected;
    bool fits;
  } cases[] = {
      {1234.5, 10, 2, "   1234.50", true},
      {-12.5, 10, 2, "    -12.50", true},
      {0, 10, 2, "      0.00", true},
      {9999999.99, 10, 2, "9999999.99", true},
      {-999999.99, 10, 2, "-999999.99", true},
      {-9999999.99, 10, 2, "**********", false},
      {-0.01, 10, 2, "     -0.01", true},
      {-0.004, 10, 2, "      0.00", true},  // rounds to zero: no sign
      {-0.0, 5, 0, "    0", true},
      {0.125, 6, 2, "  0.13", true},
      {-0.125, 6, 2, " -0.13", true},
      {2.675, 5, 2, " 2.68", true},  // the binary neighbour is 2.67499...
      {1.005, 5, 2, " 1.01", true},
      {1.0049999, 5, 2, " 1.00", true},
      {99.995, 6, 2, "100.00", true},
      {99.995, 5, 2, "*****", false},
      {0.5, 1, 0, "1", true},
      {0.49, 1, 0, "0", true},
      {-0.5, 1, 0, "*", false},
      {-0.5, 2, 0, "-1", true},
      {2.5, 3, 0, "  3", true},
      {-2.5, 3, 0, " -3", true},
      {123, 3, 0, "123", true},
      {1234, 3, 0, "***", false},
      {1e20, 22, 0, " 100000000000000000000", true},
      {1e300, 10, 0, "**********", false},
      {1.5, 4, 3, "****", false},
      {1.5, 5, 3, "1.500", true},
      {7, 3, -2, "  7", true},  // negative decimals count as none
      {kInf, 4, 0, "****", false},
      {-kInf, 4, 0, "****", false},
      {std::nan(""), 3, 1, "***", false},
      {5, 0, 0, "", false},
      {5, -3, 0, "", false},
      {1e-300, 6, 2, "  0.00", true},
      {1234567890123456.0, 16, 0, "1234567890123456", true},
      {-9007199254740993.0, 17, 0, "-9007199254740992", true},
      {123456789012345678.0, 18, 0, "123456789012345680", true},
      {0.1 + 0.2, 20, 17, " 0.30000000000000004", true},
  };
  // Each pass through the same table runs under another locale that InEachLocale sets, so a
  // formatter that read the locale would show up as a mismatch in one pass.
  InEachLocale([&] {
    for (const auto& c : cases) {
      // Starting from "old" proves the call replaces `out` instead of appending to it, including
      // the empty result for a width below 1.
      std::string out = "old";
      EXPECT_EQ(FormatFixed(c.n, c.width, c.decimals, out), c.fits) << c.n << " " << c.width << "," << c.decimals;
      EXPECT_EQ(out, c.expected) << c.n << " " << c.width << "," << c.decimals;
    }
  });
}

// No width or decimals, however large, makes one call write more than the
// widest number; none overflows an int on the way.
TEST(NumberTextTest, ClampsWidthAndDecimals) {
  // Width and decimals near the int limits must clamp before any sum of them is formed.
  const int kHuge = std::numeric_limits<int>::max();
  // Width clamps to 255: 254 blanks, then "5".
  EXPECT_EQ(FormatFixed(5, kHuge, 0), std::string(kMaxNumberWidth - 1, ' ') + "5");
  // Decimals clamp to 255, so the text "5." plus 255 zeros is 257 bytes and cannot fit 10.
  EXPECT_EQ(FormatFixed(5, 10, kHuge), std::string(10, '*'));
  // Width clamps to 255 but the text is still 257 bytes, so it is 255 asterisks and never longer.
  EXPECT_EQ(FormatFixed(5, kHuge, kHuge), std::string(kMaxNumberWidth, '*'));
  // A count a few short of the int maximum clamps just the same as the maximum itself.
  EXPECT_EQ(FormatFixed(5, kHuge, kHuge - 8), std::string(kMaxNumberWidth, '*'));
  // The most negative width is below 1, so the text is empty.
  EXPECT_EQ(FormatFixed(5, std::numeric_limits<int>::min(), 0), "");
  // FixedText clamps too: 1 with 255 decimals.
  EXPECT_EQ(FixedText(1, kHuge), "1." + std::string(kMaxNumberDecimals, '0'));
  // The most negative count clamps to 0 decimals, and -2.5 rounds away from zero to -3.
  EXPECT_EQ(FixedText(-2.5, std::numeric_limits<int>::min()), "-3");
}

TEST(NumberTextTest, FixedTextHasNoPadding) {
  InEachLocale([] {
    EXPECT_EQ(FixedText(-1234.5, 2), "-1234.50");
    EXPECT_EQ(FixedText(1e20, 0), "100000000000000000000");
    EXPECT_EQ(FixedText(-0.001, 2), "0.00");
    EXPECT_EQ(FixedText(0.05, 1), "0.1");
  });
}

// RoundHalfAway uses the same digits as the texts. 1250 to hundreds is a half and goes away to
// 1300, 49 to hundreds is 0, 7 to 400 places stays 7, and 1e300 has no decimals to lose.
TEST(NumberTextTest, RoundsTheWrittenDigits) {
  const struct {
    double n;
    int decimals;
    double expected;
  } cases[] = {
      {2.5, 0, 3},        {-2.5, 0, -3},    {1.005, 2, 1.01},    {-1.005, 2, -1.01}, {0.285, 2, 0.29},
      {1234.5, -2, 1200}, {1250, -2, 1300}, {-1250, -2, -1300},  {49, -2, 0},        {0.0004, 3, 0},
      {7, 400, 7},        {7, -1000, 0},    {123.456, 1, 123.5}, {1e300, 2, 1e300},  {999.5, 0, 1000},
  };
  InEachLocale([&] {
    for (const auto& c : cases) {
      EXPECT_DOUBLE_EQ(RoundHalfAway(c.n, c.decimals), c.expected) << c.n << " " << c.decimals;
    }
    // Infinity passes through rounding unchanged.
    EXPECT_TRUE(std::isinf(RoundHalfAway(kInf, 2)));
    // A negative number that rounds to zero gives +0, never -0.
    EXPECT_FALSE(std::signbit(RoundHalfAway(-0.001, 2)));
  });
}

// Each case gives the text, then the value, the decimals, whether a digit was read and where
// reading stopped. A tab is no leading blank, and a sign must be followed at once by a digit or
// the full stop.
TEST(NumberTextTest, ParsesNumericText) {
  const struct {
    const char* text;
    double value;
    int decimals;
    bool digits;
    size_t end;
  } cases[] = {
      {"   1234.50", 1234.5, 2, true, 10},
      {"-12.5", -12.5, 1, true, 5},
      {"+7", 7, 0, true, 2},
      {"  -0.01", -0.01, 2, true, 7},
      {".5", 0.5, 1, true, 2},
      {"5.", 5, 0, true, 2},
      {"12.5kg", 12.5, 1, true, 4},
      {"1.2.3", 1.2, 1, true, 3},
      {"1,5", 1, 0, true, 1},  // a comma is no decimal point, in any locale
      {"1e5", 1, 0, true, 1},
      {"", 0, 0, false, 0},
      {"    ", 0, 0, false, 0},
      {"-", 0, 0, false, 0},
      {".", 0, 0, false, 0},
      {"- 5", 0, 0, false, 0},
      {"--5", 0, 0, false, 0},
      {"\t5", 0, 0, false, 0},
      {"0.1", 0.1, 1, true, 3},
      {"9007199254740993", 9007199254740992.0, 0, true, 16},
  };
  InEachLocale([&] {
    for (const auto& c : cases) {
      const ParsedNumber p = ParseNumber(c.text);
      EXPECT_EQ(p.value, c.value) << '"' << c.text << '"';
      EXPECT_EQ(p.decimals, c.decimals) << '"' << c.text << '"';
      EXPECT_EQ(p.digits, c.digits) << '"' << c.text << '"';
      EXPECT_EQ(p.end, c.end) << '"' << c.text << '"';
    }
  });
}

// Past the double's range the value is HUGE_VAL with the text's sign. A value too small to hold
// reads 0, yet decimals still counts all 401 digits after the stop.
TEST(NumberTextTest, ParsesPastTheDoublesRange) {
  EXPECT_EQ(ParseNumber("1" + std::string(400, '0')).value, HUGE_VAL);
  EXPECT_EQ(ParseNumber("-1" + std::string(400, '0') + ".5").value, -HUGE_VAL);
  EXPECT_EQ(ParseNumber("0." + std::string(400, '0') + "1").value, 0.0);
  EXPECT_EQ(ParseNumber("0." + std::string(400, '0') + "1").decimals, 401);
}

// What one formatter writes the parser reads back as the same number.
TEST(NumberTextTest, ParsesWhatItFormats) {
  // Width 30 holds each number here with 4 decimals (1e15 needs 21 bytes), so no case turns into
  // asterisks.
  InEachLocale([] {
    for (const double n : {0.0, 1.5, -12.25, 1234.5, 0.001, -999999.99, 1e15, 123456.789}) {
      for (int decimals = 0; decimals <= 4; ++decimals) {
        const std::string text = FormatFixed(n, 30, decimals);
        EXPECT_EQ(ParseNumber(text).value, RoundHalfAway(n, decimals)) << text;
        EXPECT_EQ(ParseNumber(text).decimals, decimals) << text;
      }
    }
  });
}

// ZeroPadded pads but never cuts: 2024 asked for 2 digits keeps all 4, and 0 digits asked gives
// the number as it is.
TEST(NumberTextTest, ShortestAndZeroPaddedTexts) {
  InEachLocale([] {
    EXPECT_EQ(ShortestText(0.1), "0.1");
    EXPECT_EQ(ShortestText(-2.5), "-2.5");
    EXPECT_EQ(ShortestText(1e20), "1e+20");
    EXPECT_EQ(ShortestText(kInf), "inf");
    EXPECT_EQ(ZeroPadded(7, 2), "07");
    EXPECT_EQ(ZeroPadded(2024, 2), "2024");
    EXPECT_EQ(ZeroPadded(0, 3), "000");
    EXPECT_EQ(ZeroPadded(12345678, 0), "12345678");
  });
}

}  // namespace
}  // namespace kv::base
