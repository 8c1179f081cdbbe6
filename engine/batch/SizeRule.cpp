#include "engine/batch/SizeRule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/batch/ExtendedPrecision.h"

// The results must match an x87 extended-precision computation to the pixel.
static_assert(LDBL_MANT_DIG == 64, "the size rule needs the 64-bit significand of x87 long double");

namespace imbrix {
namespace {

// Round to nearest, ties to even, as the FPU's default rounding mode does.
int32_t RoundToPixels(long double value) {
  const long double rounded = std::nearbyint(value);
  if (!(rounded >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// digits x 10^exponent rounded once to the 64-bit significand, the same on every C library:
// up to 19 digits and a power of ten up to 10^27 are exact in it, so one multiplication or
// division rounds correctly. Longer texts, which the rule never meets, go through strtold.
long double DecimalValue(const std::string& digits, long exponent) {
  if (digits.empty()) return 0;
  if (digits.size() <= 19 && exponent >= -27 && exponent <= 27) {
    std::uint64_t mantissa = 0;
    for (const char c : digits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    long double power = 1;
    for (long e = 0; e < (exponent < 0 ? -exponent : exponent); ++e) power *= 10;
    const long double exact = static_cast<long double>(mantissa);
    return exponent < 0 ? exact / power : exact * power;
  }
  // Digits and an exponent without a decimal point read the same in every locale.
  return std::strtold((digits + "e" + std::to_string(exponent)).c_str(), nullptr);
}

}  // namespace

long double StoreReal48(long double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int exponent = 0;
  const long double mantissa = std::frexp(value, &exponent);  // 0.5 <= |mantissa| < 1
  // |scaled| < 2^40 has at most 24 fraction bits, so adding 0.5 is exact.
  const long double scaled = std::ldexp(mantissa, 40);
  const long double rounded = scaled < 0 ? -std::floor(-scaled + 0.5L) : std::floor(scaled + 0.5L);
  return std::ldexp(rounded, exponent - 40);
}

long double ParseRealValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // significant digits, without leading zeros
  long exponent = 0;   // the value is digits x 10^exponent
  std::size_t count = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++count)
    if (!digits.empty() || text[i] != '0') digits += text[i];
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++count) {
      if (!digits.empty() || text[i] != '0') digits += text[i];
      --exponent;
    }
  }
  if (count == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    long written = 0;
    std::size_t exponentDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits)
      written = std::min(written * 10 + (text[i] - '0'), 100000L);
    if (exponentDigits == 0) return 0;
    exponent += negativeExponent ? -written : written;
  }
  if (i != text.size()) return 0;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  const long double value = DecimalValue(digits, exponent);
  if (!std::isfinite(value)) return 0;
  return StoreReal48(negative ? -value : value);
}

TargetSize CalcTargetSize(int32_t width, int32_t height, const SizingSettings& settings) {
  const ExtendedPrecision precision;
  TargetSize target{width, height};
  if (!settings.Mode) return target;
  const long double w = width;
  const long double h = height;
  switch (*settings.Mode) {
    case SizingMode::smResolution: {
      if (settings.ResolutionIndex < 0 ||
          settings.ResolutionIndex >= static_cast<int>(kResolutionEntries.size()))
        break;
      const std::string_view entry = kResolutionEntries[settings.ResolutionIndex];
      const long double pixels =
          std::nearbyint(ParseRealValue(entry.substr(0, entry.find(' '))) * 1000000.0L);
      // 64 bits: the same value as a 32-bit product wherever that one does not overflow.
      const long double area = static_cast<long double>(int64_t{width} * int64_t{height});
      const long double factor = StoreReal48(std::sqrt(area / pixels));
      target = {RoundToPixels(w / factor), RoundToPixels(h / factor)};
      break;
    }
    case SizingMode::smPercent: {
      const long double factor = StoreReal48(settings.Percent * 0.01L);
      target = {RoundToPixels(w * factor), RoundToPixels(h * factor)};
      break;
    }
    case SizingMode::smSize:
      target = {RoundToPixels(settings.SizeX), RoundToPixels(settings.SizeY)};
      break;
    case SizingMode::smMaximum: {
      const long double ratioX = StoreReal48(w / settings.SizeX);
      const long double ratioY = StoreReal48(h / settings.SizeY);
      const long double ratio = ratioY > ratioX ? ratioY : ratioX;
      target = {RoundToPixels(w / ratio), RoundToPixels(h / ratio)};
      break;
    }
  }
  if (width < target.Width && height < target.Height && !settings.CanEnlarge)
    target = {width, height};
  return target;
}

}  // namespace imbrix
