/*
 * Checks CalcTargetSize, ParseRealValue and StoreReal48 against fixed examples and against an
 * exact rational model of the same arithmetic. Small builders make SizingSettings for each mode,
 * and table-driven tests compare the resulting TargetSize values. The exact namespace rebuilds
 * each mode with cpp_rational. It rounds explicitly to a 64-bit significand with ties to even, to
 * a 40-bit stored real with ties away from zero, and takes square roots. Random and exhaustive
 * percent runs then match the engine bit for bit, whatever the FPU does. On x86, a test also
 * checks that the rule computes at 64-bit precision and gives the caller's control word back.
 */
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <cstdlib>
#include <random>

#include "engine/batch/ExtendedPrecision.h"
#include "engine/batch/SizeRule.h"

namespace imbrix {
namespace {

using Mode = SizingMode;

// The index picks an entry of a pixel-count table. Going by exact::Calc, 0 is 5,000,000 pixels and
// 11 is 100,000. Indexes outside 0..11 leave the source size unchanged.
SizingSettings Resolution(int index, bool enlarge = false) {
  SizingSettings s;
  s.Mode = Mode::smResolution;
  s.ResolutionIndex = index;
  s.CanEnlarge = enlarge;
  return s;
}
SizingSettings Percent(long double p) {
  SizingSettings s;
  s.Mode = Mode::smPercent;
  s.Percent = p;
  return s;
}
SizingSettings Box(Mode mode, long double x, long double y, bool enlarge = false) {
  SizingSettings s;
  s.Mode = mode;
  s.SizeX = x;
  s.SizeY = y;
  s.CanEnlarge = enlarge;
  return s;
}

// guards is the label streamed on failure, so a failing row names itself.
struct Case {
  const char* guards;
  int32_t w, h;
  SizingSettings settings;
  TargetSize expected;
};

// Worked example for the first row: 4000·3000/1,000,000 = 12, and the factor is √12 ≈ 3.4641. Then
// 4000/3.4641 ≈ 1154.70 rounds to 1155, and 3000/3.4641 ≈ 866.03 rounds to 866.
TEST(CalcTargetSize, DocumentedExamples) {
  const Case cases[] = {
      {"1 MPix default entry", 4000, 3000, Resolution(6), {1155, 866}},
      {"5 MPix landscape", 4000, 3000, Resolution(0), {2582, 1936}},
      {"5 MPix portrait", 3000, 4000, Resolution(0), {1936, 2582}},
      {"3 MPix factor exactly 2", 4000, 3000, Resolution(2), {2000, 1500}},
      {"0,75 MPix", 4000, 3000, Resolution(7), {1000, 750}},
      {"0,1 MPix", 4000, 3000, Resolution(11), {365, 274}},
      {"2,5 MPix decimal comma", 4000, 3000, Resolution(3), {1826, 1369}},
      {"0,25 MPix decimal comma", 4000, 3000, Resolution(9), {577, 433}},
      {"growing both sides is refused", 640, 480, Resolution(6), {640, 480}},
      {"growing both sides with Can enlarge", 640, 480, Resolution(6, true), {1155, 866}},
      {"percent exact halves go to even", 1025, 1023, Percent(50), {512, 512}},
      {"stored 10 percent lies above 0.1", 25, 5, Percent(10), {3, 1}},
      {"stored 35 percent lies below 0.35", 10, 10, Percent(35), {3, 3}},
      {"zero width passed on", 40, 50, Percent(1), {0, 1}},
      {"100 percent keeps the size", 4321, 1234, Percent(100), {4321, 1234}},
      {"constant size would grow both", 800, 600, Box(Mode::smSize, 1024, 768), {800, 600}},
      {"constant size grows with Can enlarge",
       800,
       600,
       Box(Mode::smSize, 1024, 768, true),
       {1024, 768}},
      {"constant size grows one side only", 800, 1000, Box(Mode::smSize, 1024, 768), {1024, 768}},
      {"constant size rounds a half to even",
       800,
       1000,
       Box(Mode::smSize, 1024.5L, 767.5L),
       {1024, 768}},
      {"maximum equal ratios use the width",
       4000,
       3000,
       Box(Mode::smMaximum, 1024, 768),
       {1024, 768}},
      {"maximum portrait", 3000, 4000, Box(Mode::smMaximum, 1024, 768), {576, 768}},
      {"maximum wide", 2000, 1000, Box(Mode::smMaximum, 1024, 768), {1024, 512}},
      {"maximum small source stays", 800, 600, Box(Mode::smMaximum, 1024, 768), {800, 600}},
      {"maximum small source with Can enlarge",
       800,
       600,
       Box(Mode::smMaximum, 1024, 768, true),
       {1024, 768}},
      {"maximum stored width ratio breaks the half",
       4068,
       6102,
       Box(Mode::smMaximum, 2265, 5638),
       {2265, 3397}},
      {"largest JPEG in resolution mode, no overflow", 65500, 65500, Resolution(6), {1000, 1000}},
      {"only one side grows, past the JPEG limit", 1, 65500, Resolution(11), {1, 80932}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcTargetSize(c.w, c.h, c.settings), c.expected) << c.guards;
}

// Both a reset Mode and a resolution index outside the twelve table entries fall back to the
// source size.
TEST(CalcTargetSize, WithoutModeOrEntryKeepsTheSourceSize) {
  SizingSettings none;
  none.Mode.reset();
  EXPECT_EQ(CalcTargetSize(4000, 3000, none), (TargetSize{4000, 3000}));
  for (int index : {-1, 12, 99})
    EXPECT_EQ(CalcTargetSize(4000, 3000, Resolution(index)), (TargetSize{4000, 3000})) << index;
}

#if defined(__i386__) || defined(__x86_64__)
// A thread that runs at 53 bits (as threads not started by us may on Windows) computes at 64
// while the rule runs, and gets its own setting back.
TEST(CalcTargetSize, RunsAtExtendedPrecisionWhateverTheThreadsSetting) {
  const unsigned short before = ExtendedPrecision::ControlWord();
  // Keeps every other control bit and swaps only the precision field for the 53-bit pattern the
  // comment above describes.
  const unsigned short double53 = (before & ~ExtendedPrecision::kPrecision64) | 0x200;
  ExtendedPrecision::SetControlWord(double53);
  unsigned short inside = 0;
  {
    // A scoped ExtendedPrecision raises the thread to 64 bits while it lives, so inside shows the
    // raised word and the old word returns when it leaves scope.
    const ExtendedPrecision precision;
    inside = ExtendedPrecision::ControlWord();
  }
  // CalcTargetSize is called with the thread still at 53 bits. The next checks require that it
  // computed as at 64 bits and restored exactly double53.
  const TargetSize size = CalcTargetSize(4000, 3000, Resolution(6));
  const unsigned short after = ExtendedPrecision::ControlWord();
  ExtendedPrecision::SetControlWord(before);
  EXPECT_EQ(inside & ExtendedPrecision::kPrecision64, ExtendedPrecision::kPrecision64);
  EXPECT_EQ(after, double53) << "the caller's setting is given back";
  // Compares against a run made after the original word is restored, so the result must not depend
  // on the caller's precision.
  EXPECT_EQ(size, CalcTargetSize(4000, 3000, Resolution(6)));
}
#endif

// Either a comma or a dot is the decimal mark, leading spaces and one sign are allowed, and so is
// an exponent with digits. Trailing text, doubled signs, a bare exponent or a second mark all give
// 0.
TEST(ParseRealValue, ReadsDecimalNumbersAndGivesZeroForTheRest) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {
      {"5", 5},        {"2,5", 2.5L},     {"0.75", 0.75L}, {"  -1,5", -1.5L}, {"+3", 3},
      {"1e3", 1000},   {"2,5E-1", 0.25L}, {"", 0},         {"MPix", 0},       {"1 ", 0},
      {"1,5 MPix", 0}, {"e5", 0},         {"1e", 0},       {"--1", 0},        {"1,2,3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRealValue(c.text), c.value) << '"' << c.text << '"';
  // The parsed value is stored to 40 bits, so "0,1" equals StoreReal48(0.1L) rather than 0.1L
  // itself.
  EXPECT_EQ(ParseRealValue("0,1"), StoreReal48(0.1L));
}

// A C library that reads long doubles through double gets some decimals wrong by one unit, and
// the 40-bit store can keep that unit; the rule's reading must be exact wherever it runs.
TEST(ParseRealValue, ExactWhereReadingThroughDoubleIsNot) {
  using Extended = boost::multiprecision::number<
      boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2>>;
  // Each text gets a comma-to-dot copy that Boost turns into a correctly rounded 64-bit binary
  // value, and that is the reference the 40-bit store is applied to.
  for (const char* text : {"16.728701", "16,728701", "29.416201", "0.016728701e3", "1e-5",
                           "123456789012345678901234567890", "3.14159265358979323846264"}) {
    std::string dotted = text;
    for (char& c : dotted)
      if (c == ',') c = '.';
    const long double exact = static_cast<long double>(Extended(dotted));
    EXPECT_EQ(ParseRealValue(text), StoreReal48(exact)) << text;
  }
  // Reading this input through strtod gives a different 40-bit result, which shows the loop above
  // can tell an exact reader from one that goes through double.
  const long double viaDouble = std::strtod("16.728701", nullptr);
  EXPECT_NE(ParseRealValue("16.728701"), StoreReal48(viaDouble)) << "the case tells them apart";
  // An exponent too large for the type yields 0, not infinity.
  EXPECT_EQ(ParseRealValue("1e100000000"), 0) << "out of range is not a number";
}

TEST(StoreReal48, RoundsToFortyBitsTiesAwayFromZero) {
  const long double one = 1;
  // 2^-39 is one unit in the last of 40 significant bits at 1. Half a unit then rounds away from
  // zero for both signs, a quarter rounds down and three quarters round up.
  const long double ulp40 = std::ldexp(one, -39);  // one unit in the last place at 1
  EXPECT_EQ(StoreReal48(one + ulp40 / 2), one + ulp40);
  EXPECT_EQ(StoreReal48(-(one + ulp40 / 2)), -(one + ulp40));
  EXPECT_EQ(StoreReal48(one + ulp40 / 4), one);
  EXPECT_EQ(StoreReal48(one + 3 * ulp40 / 4), one + ulp40);
  EXPECT_EQ(StoreReal48(0.5L), 0.5L);
}

// An exact model of the arithmetic, independent of the FPU: rationals rounded explicitly.
namespace exact {
using boost::multiprecision::cpp_int;
using Rational = boost::multiprecision::cpp_rational;

// Returns n·2^-k, with k negative meaning a left shift.
Rational Scaled(const cpp_int& n, int k) {
  return k >= 0 ? Rational(n, cpp_int(1) << k) : Rational(n * (cpp_int(1) << -k));
}

Rational RoundToBits(const Rational& r, int bits, bool tiesAway) {
  const cpp_int a = numerator(r), b = denominator(r);
  // k is first guessed from the bit lengths of numerator and denominator. The loop corrects it by
  // one when the quotient has one bit too many or too few.
  int k = bits - 1 - (static_cast<int>(msb(a)) - static_cast<int>(msb(b)));
  for (;;) {
    cpp_int num = a, den = b;
    if (k >= 0)
      num <<= k;
    else
      den <<= -k;
    cpp_int n = num / den;
    const cpp_int rest = num % den;
    if (n >= (cpp_int(1) << bits)) {
      --k;
      continue;
    }
    if (n < (cpp_int(1) << (bits - 1))) {
      ++k;
      continue;
    }
    const int cmp = cpp_int(2 * rest).compare(den);
    // Rounds up when the remainder is more than half. On an exact half it rounds up when tiesAway
    // is set or when n is odd, which gives ties to even.
    if (cmp > 0 || (cmp == 0 && (tiesAway || (n & 1) != 0))) ++n;
    return Scaled(n, k);
  }
}
Rational Ext(const Rational& r) {
  return RoundToBits(r, 64, false);
}
Rational Real48(const Rational& r) {
  return RoundToBits(r, 40, true);
}

// Scales q by 4^k so that the integer square root of the scaled value has exactly 64 bits, because
// √(q·4^k) = √q·2^k.
Rational SqrtExt(const Rational& q) {
  const cpp_int a = numerator(q), b = denominator(q);
  int k = 63 - (static_cast<int>(msb(a)) - static_cast<int>(msb(b))) / 2;
  for (;;) {
    cpp_int num = a, den = b;
    if (k >= 0)
      num <<= 2 * k;
    else
      den <<= -2 * k;
    cpp_int n = boost::multiprecision::sqrt(cpp_int(num / den));
    if (n >= (cpp_int(1) << 64)) {
      --k;
      continue;
    }
    if (n < (cpp_int(1) << 63)) {
      ++k;
      continue;
    }
    // Compares q·4^k with (n+½)², using 4·num against den·(2n+1)², to decide whether the root lies
    // past the midpoint.
    const cpp_int lhs = 4 * num, rhs = den * (2 * n + 1) * (2 * n + 1);
    const int cmp = lhs.compare(rhs);
    if (cmp > 0 || (cmp == 0 && (n & 1) != 0)) ++n;
    return Scaled(n, k);
  }
}

// Rounds to the nearest integer with halves going to even. For example, 1025·0.5 = 512.5 gives 512
// and 1023·0.5 = 511.5 also gives 512, as in the percent-halves row.
int64_t RoundEven(const Rational& r) {
  const cpp_int a = numerator(r), b = denominator(r);
  cpp_int n = a / b;
  const int cmp = cpp_int(2 * (a % b)).compare(b);
  if (cmp > 0 || (cmp == 0 && (n & 1) != 0)) ++n;
  return static_cast<int64_t>(n);
}

// Mirrors each mode step by step. Every operation result goes through Ext, and every stored factor
// goes through Real48 before it is used.
TargetSize Calc(int64_t w, int64_t h, Mode mode, int64_t value, int64_t sx, int64_t sy,
                bool canEnlarge = false) {
  static const int64_t kPixels[] = {5000000, 4000000, 3000000, 2500000, 2000000, 1500000,
                                    1000000, 750000,  500000,  250000,  200000,  100000};
  Rational tw, th;
  switch (mode) {
    case Mode::smResolution: {
      const Rational f = Real48(SqrtExt(Ext(Rational(w * h, kPixels[value]))));
      tw = Ext(w / f);
      th = Ext(h / f);
      break;
    }
    case Mode::smPercent: {
      // The factor is Ext(1/100) times the value, stored to 40 bits. That is why a stored 10
      // percent lies above 0.1 and 35 percent below 0.35.
      const Rational f = Real48(Ext(value * Ext(Rational(1, 100))));
      tw = Ext(w * f);
      th = Ext(h * f);
      break;
    }
    case Mode::smSize:
      tw = sx;
      th = sy;
      break;
    case Mode::smMaximum: {
      // The larger stored ratio wins. With equal ratios, ry > rx is false and the width ratio is
      // used.
      const Rational rx = Real48(Ext(Rational(w, sx))), ry = Real48(Ext(Rational(h, sy)));
      const Rational r = ry > rx ? ry : rx;
      tw = Ext(w / r);
      th = Ext(h / r);
      break;
    }
  }
  TargetSize t{static_cast<int32_t>(RoundEven(tw)), static_cast<int32_t>(RoundEven(th))};
  // The source size is kept only when both sides would grow without canEnlarge; growing one side
  // alone is allowed.
  if (w < t.Width && h < t.Height && !canEnlarge)
    t = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return t;
}
}  // namespace exact

TEST(CalcTargetSize, AgreesWithExactArithmeticOnRandomSizes) {
  // A fixed seed makes the random sizes the same on every run.
  std::mt19937 random(20261215);
  auto uniform = [&random](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(random);
  };
  for (int i = 0; i < 4000; ++i) {
    const Mode mode = static_cast<Mode>(i % 4);
    // Mostly camera sizes, some tiny and some huge sources.
    const int64_t limit = i % 10 == 0 ? 46340 : (i % 10 == 1 ? 64 : 8000);
    const int64_t w = uniform(1, limit), h = uniform(1, limit);
    const int64_t value = mode == Mode::smResolution ? uniform(0, 11) : uniform(1, 999);
    const int64_t sx = uniform(10, 9999), sy = uniform(10, 9999);
    SizingSettings settings;
    settings.Mode = mode;
    settings.ResolutionIndex = static_cast<int>(value);
    // Every mode's fields are filled, and only the ones the selected mode reads affect the result.
    settings.Percent = value;
    settings.SizeX = sx;
    settings.SizeY = sy;
    const TargetSize expected = exact::Calc(w, h, mode, value, sx, sy);
    ASSERT_EQ(CalcTargetSize(static_cast<int32_t>(w), static_cast<int32_t>(h), settings), expected)
        << "mode " << i % 4 << " source " << w << " x " << h << " value " << value << " box " << sx
        << " x " << sy;
  }
}

// Sizes whose true target is an exact half: only the 40-bit factor decides the rounding.
TEST(CalcTargetSize, AgreesWithExactArithmeticOnPercentHalves) {
  // The widths are built from 1s, 2s and 5s, so many w·p/100 land on exact halves (1 at 50% is
  // 0.5). CanEnlarge stops growth from hiding the rounding.
  for (int64_t p = 1; p <= 999; ++p) {
    for (int64_t w : {1, 5, 25, 50, 125, 250, 625, 1250, 3125, 4050}) {
      SizingSettings settings = Percent(static_cast<long double>(p));
      settings.CanEnlarge = true;
      const TargetSize expected = exact::Calc(w, 1, Mode::smPercent, p, 0, 0, true);
      ASSERT_EQ(CalcTargetSize(static_cast<int32_t>(w), 1, settings), expected)
          << p << "% of " << w;
    }
  }
}

}  // namespace
}  // namespace imbrix
