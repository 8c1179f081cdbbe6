#include "engine/pixels/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imbrix {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Weights are whole numbers of 1/4096: fine enough for 8-bit pixels. The pass down keeps
// kCarryBits below the pixel value in 16 bits (the negative lobes' overshoot included), so
// that the pass across is a dot product of 16-bit numbers (Dot).
constexpr int kWeightBits = 12;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kCarryBits = 6;
// Weights per result pixel are padded with zeros to a multiple of this, a vector's width.
constexpr int kTapBlock = 8;

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = kPi * x;
  return std::sin(px) / px;
}

// Cubic of Mitchell and Netravali's family.
double Cubic(double x, double b, double c) {
  x = std::fabs(x);
  if (x < 1)
    return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
  if (x < 2)
    return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
            (8 * b + 24 * c)) /
           6;
  return 0;
}

double Support(Filter filter) {
  switch (filter) {
    case Filter::Box:
      return 0.5;
    case Filter::Triangle:
      return 1;
    case Filter::CatmullRom:
    case Filter::Mitchell:
      return 2;
    case Filter::Lanczos3:
      return 3;
    case Filter::Nearest:
      break;
  }
  throw std::invalid_argument("nearest neighbour is no resampling filter");
}

double Kernel(Filter filter, double x) {
  switch (filter) {
    case Filter::Box:
      return x >= -0.5 && x < 0.5 ? 1 : 0;
    case Filter::Triangle:
      return std::max(0.0, 1 - std::fabs(x));
    case Filter::CatmullRom:
      return Cubic(x, 0, 0.5);
    case Filter::Mitchell:
      return Cubic(x, 1.0 / 3, 1.0 / 3);
    case Filter::Lanczos3:
      return std::fabs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case Filter::Nearest:
      break;
  }
  return 0;
}

int TapCount(Filter filter, int sourceLength, int targetLength) {
  const double widen = std::max(1.0, static_cast<double>(sourceLength) / targetLength);
  const int count = static_cast<int>(std::ceil(Support(filter) * widen)) * 2 + 1;
  return std::max(std::min(count, sourceLength), 1);
}

int Padded(int count) {
  return (count + kTapBlock - 1) / kTapBlock * kTapBlock;
}

// For every result pixel along one axis: the first source pixel it reads and the weights of
// it and those after it, in whole numbers that sum to exactly kWeightOne.
struct Taps {
  int Count = 0;                      // weights per result pixel
  int Stride = 0;                     // Count padded with zero weights
  std::vector<int> First;             // per result pixel
  std::vector<std::int16_t> Weights;  // Stride per result pixel

  const std::int16_t* Of(int i) const {
    return &Weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(Stride)];
  }
};

Taps MakeTaps(Filter filter, int sourceLength, int targetLength) {
  const double scale = static_cast<double>(sourceLength) / targetLength;
  const double widen = std::max(1.0, scale);  // reductions widen the kernel
  const double support = Support(filter) * widen;
  Taps taps;
  taps.Count = TapCount(filter, sourceLength, targetLength);
  taps.Stride = Padded(taps.Count);
  taps.First.resize(static_cast<std::size_t>(targetLength));
  taps.Weights.assign(
      static_cast<std::size_t>(targetLength) * static_cast<std::size_t>(taps.Stride), 0);
  std::vector<double> weights(static_cast<std::size_t>(taps.Count));
  std::vector<int> whole(static_cast<std::size_t>(taps.Count));
  for (int i = 0; i < targetLength; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;  // in source pixels
    int first = static_cast<int>(std::floor(centre - support)) + 1;
    double sum = 0;
    for (int k = 0; k < taps.Count; ++k) {
      weights[static_cast<std::size_t>(k)] = Kernel(filter, (first + k - centre) / widen);
      sum += weights[static_cast<std::size_t>(k)];
    }
    int total = 0;
    int largest = 0;
    for (int k = 0; k < taps.Count; ++k) {
      const int w =
          static_cast<int>(std::lround(weights[static_cast<std::size_t>(k)] / sum * kWeightOne));
      whole[static_cast<std::size_t>(k)] = w;
      total += w;
      if (std::abs(w) > std::abs(whole[static_cast<std::size_t>(largest)])) largest = k;
    }
    whole[static_cast<std::size_t>(largest)] += kWeightOne - total;  // exactly one in sum
    // Taps beyond an edge read the edge pixel: moved onto it here, so the row needs no bounds.
    const int start = std::clamp(first, 0, std::max(sourceLength - taps.Count, 0));
    std::vector<int> folded(static_cast<std::size_t>(taps.Count), 0);
    for (int k = 0; k < taps.Count; ++k) {
      const int at = std::clamp(first + k, 0, sourceLength - 1) - start;
      folded[static_cast<std::size_t>(std::clamp(at, 0, taps.Count - 1))] +=
          whole[static_cast<std::size_t>(k)];
    }
    std::int16_t* out =
        &taps.Weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps.Stride)];
    for (int k = 0; k < taps.Count; ++k)
      out[k] = static_cast<std::int16_t>(folded[static_cast<std::size_t>(k)]);
    taps.First[static_cast<std::size_t>(i)] = start;
  }
  return taps;
}

std::uint8_t Pixel(std::int32_t sum) {
  constexpr int shift = kWeightBits + kCarryBits;
  return static_cast<std::uint8_t>(std::clamp((sum + (1 << (shift - 1))) >> shift, 0, 255));
}

}  // namespace

std::optional<Filter> FilterNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    Filter filter;
  };
  static constexpr Named names[] = {
      {"nearest", Filter::Nearest},
      {"point", Filter::Nearest},
      {"box", Filter::Box},
      {"area", Filter::Box},
      {"triangle", Filter::Triangle},
      {"bilinear", Filter::Triangle},
      {"linear", Filter::Triangle},
      {"catrom", Filter::CatmullRom},
      {"catmull-rom", Filter::CatmullRom},
      {"bicubic", Filter::CatmullRom},
      {"mitchell", Filter::Mitchell},
      {"lanczos3", Filter::Lanczos3},
      {"lanczos", Filter::Lanczos3},
  };
  for (const Named& entry : names)
    if (entry.name == name) return entry.filter;
  return std::nullopt;
}

const std::vector<FilterEntry>& FilterTable() {
  static const std::vector<FilterEntry> table = {
      {Filter::Nearest, "nearest", "Nearest neighbour (exact, fastest)"},
      {Filter::Lanczos3, "lanczos3", "Lanczos 3 (smooth and sharpest)"},
      {Filter::Mitchell, "mitchell", "Mitchell (smooth, softer)"},
      {Filter::CatmullRom, "catrom", "Catmull-Rom (smooth, sharp)"},
      {Filter::Triangle, "triangle", "Triangle (bilinear)"},
      {Filter::Box, "box", "Box (area average)"},
  };
  return table;
}

const char* FilterName(Filter filter) {
  for (const FilterEntry& entry : FilterTable())
    if (entry.Kind == filter) return entry.Name;
  return "nearest";
}

std::string FilterNames() {
  std::string names;
  for (const FilterEntry& entry : FilterTable()) {
    if (!names.empty()) names += ' ';
    names += entry.Name;
  }
  return names;
}

std::uint64_t ResampleMemory(Filter filter, std::int32_t sourceWidth, std::int32_t sourceHeight,
                             std::int32_t targetWidth, std::int32_t targetHeight, int channels,
                             bool linearLight) {
  const auto taps = [filter](std::int32_t from, std::int32_t to) {
    const int stride = Padded(TapCount(filter, from, to));
    return static_cast<std::uint64_t>(to) *
           (static_cast<std::uint64_t>(stride) * sizeof(std::int16_t) + sizeof(int));
  };
  const std::uint64_t row = static_cast<std::uint64_t>(sourceWidth) * channels;
  const std::uint64_t padding =
      static_cast<std::uint64_t>(Padded(TapCount(filter, sourceWidth, targetWidth))) * channels;
  const std::uint64_t linearRows =
      linearLight ? row * static_cast<std::uint64_t>(TapCount(filter, sourceHeight, targetHeight)) *
                        sizeof(std::uint16_t)
                  : 0;
  return row * sizeof(std::int32_t) + (row + padding) * sizeof(std::int16_t) +
         taps(sourceWidth, targetWidth) + taps(sourceHeight, targetHeight) + linearRows;
}

int ShrinkOnLoad(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                 std::int32_t height) {
  for (const int reduction : {8, 4, 2}) {
    const auto reduced = [reduction](std::int64_t length) {
      return (length + reduction - 1) / reduction;
    };
    if (reduced(sourceWidth) * kShrinkOnLoadHeadroom.Below >=
            std::int64_t{width} * kShrinkOnLoadHeadroom.Above &&
        reduced(sourceHeight) * kShrinkOnLoadHeadroom.Below >=
            std::int64_t{height} * kShrinkOnLoadHeadroom.Above)
      return reduction;
  }
  return 1;
}

namespace {

// Linear light in 15 bits, enough that every sRGB level stays its own; back from 14 bits
// (half, as the pass down keeps it) through a table to the nearest sRGB level.
constexpr int kLinearBits = 15;
constexpr int kLinearBackBits = kLinearBits - 1;

double SrgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

struct LinearTables {
  std::uint16_t ToLinear[256];
  std::uint8_t ToSrgb[1 << kLinearBackBits];
  LinearTables() {
    for (int i = 0; i < 256; ++i)
      ToLinear[i] = static_cast<std::uint16_t>(
          std::lround(SrgbToLinear(i / 255.0) * ((1 << kLinearBits) - 1)));
    for (int i = 0; i < (1 << kLinearBackBits); ++i)
      ToSrgb[i] = static_cast<std::uint8_t>(
          std::lround(LinearToSrgb(i / double((1 << kLinearBackBits) - 1)) * 255));
  }
};

const LinearTables& Linear() {
  static const LinearTables tables;
  return tables;
}

// The source rows the pass down reads, in linear light: each converted once, kept while the
// taps of a result row may reach it (row y in slot y % count, as the window only moves down).
class LinearRows {
 public:
  LinearRows(const Raster& source, int count)
      : source_(source),
        count_(count),
        row_(source.Stride()),
        rows_(row_ * static_cast<std::size_t>(count)),
        held_(static_cast<std::size_t>(count), -1) {}

  const std::uint16_t* Row(int y) {
    const std::size_t slot = static_cast<std::size_t>(y % count_);
    std::uint16_t* out = &rows_[slot * row_];
    if (held_[slot] != y) {
      const std::uint8_t* in = source_.Row(y);
      const std::uint16_t* table = Linear().ToLinear;
      for (std::size_t i = 0; i < row_; ++i) out[i] = table[in[i]];
      held_[slot] = y;
    }
    return out;
  }

 private:
  const Raster& source_;
  int count_;
  std::size_t row_;
  std::vector<std::uint16_t> rows_;
  std::vector<int> held_;
};

// The sum of weights times samples over whole blocks of taps: 16-bit products summed in 32
// bits, a block at a time where the machine has the instruction for it. Whole numbers: the
// same sum either way.
std::int32_t Dot(const std::int16_t* weights, const std::int16_t* samples, int stride) {
#if defined(__SSE2__)
  static_assert(kTapBlock == 8);
  __m128i sums = _mm_setzero_si128();
  for (int k = 0; k < stride; k += kTapBlock)
    sums = _mm_add_epi32(
        sums, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k))));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sums);
#else
  std::int32_t sum = 0;
  for (int k = 0; k < stride; ++k) sum += weights[k] * samples[k];
  return sum;
#endif
}

// rowOf(y) gives source row y as samples; downShift brings a sum of the pass down into 16
// bits; pixelOf turns a sum of the pass across into the result's byte.
template <int downShift, typename RowOf, typename PixelOf>
void ResampleRows(const Taps& across, const Taps& down, int sourceWidth, int channels, RowOf rowOf,
                  PixelOf pixelOf, Raster& target) {
  const int width = target.Width(), height = target.Height();
  const std::size_t row =
      static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(channels);
  // One plane per channel, padded so that every result pixel reads a whole block of weights.
  const std::size_t plane = static_cast<std::size_t>(sourceWidth + across.Stride);

  // Down first: the source rows are contiguous samples, the widest and cheapest pass to
  // vectorise, and only the result's rows go on across. No more than a row is held.
  std::vector<std::int32_t> sumsHeld(row);
  std::int32_t* __restrict sums = sumsHeld.data();  // no source row lies in it
  std::vector<std::int16_t> planes(plane * static_cast<std::size_t>(channels), 0);
  for (int y = 0; y < height; ++y) {
    const std::int16_t* w = down.Of(y);
    const int first = down.First[static_cast<std::size_t>(y)];
    {
      const auto* in = rowOf(first);
      const std::int32_t weight = w[0];
      for (std::size_t i = 0; i < row; ++i) sums[i] = weight * in[i];
    }
    for (int k = 1; k < down.Count; ++k) {
      if (w[k] == 0) continue;
      const auto* in = rowOf(first + k);
      const std::int32_t weight = w[k];
      for (std::size_t i = 0; i < row; ++i) sums[i] += weight * in[i];
    }
    for (int c = 0; c < channels; ++c) {
      std::int16_t* out = &planes[plane * static_cast<std::size_t>(c)];
      for (int x = 0; x < sourceWidth; ++x) {
        const std::int32_t sum = sums[static_cast<std::size_t>(x) * channels + c];
        out[x] = static_cast<std::int16_t>(
            std::clamp((sum + (1 << (downShift - 1))) >> downShift, INT16_MIN + 0, INT16_MAX + 0));
      }
    }
    std::uint8_t* out = target.Row(y);
    // Held apart from the taps: a byte written through out could be any of them otherwise.
    const int stride = across.Stride;
    const std::int16_t* weights = across.Weights.data();
    const int* firsts = across.First.data();
    for (int c = 0; c < channels; ++c) {
      const std::int16_t* in = &planes[plane * static_cast<std::size_t>(c)];
      for (int x = 0; x < width; ++x) {
        const std::int16_t* wx =
            weights + static_cast<std::size_t>(x) * static_cast<std::size_t>(stride);
        const std::int16_t* p = in + firsts[x];
        out[static_cast<std::size_t>(x) * channels + c] = pixelOf(Dot(wx, p, stride));
      }
    }
  }
}

}  // namespace

void Resample(const Raster& source, Raster& target, Filter filter, bool linearLight) {
  if (source.Channels() != target.Channels())
    throw std::invalid_argument("a resample keeps the channels");
  const Taps across = MakeTaps(filter, source.Width(), target.Width());
  const Taps down = MakeTaps(filter, source.Height(), target.Height());
  if (!linearLight || source.Channels() == 4) {  // ink is no light: CMYK as stored
    ResampleRows<kWeightBits - kCarryBits>(
        across, down, source.Width(), source.Channels(), [&source](int y) { return source.Row(y); },
        [](std::int32_t sum) { return Pixel(sum); }, target);
    return;
  }
  LinearRows rows(source, down.Count);
  const std::uint8_t* toSrgb = Linear().ToSrgb;
  ResampleRows<kWeightBits + kLinearBits - kLinearBackBits>(
      across, down, source.Width(), source.Channels(), [&rows](int y) { return rows.Row(y); },
      [toSrgb](std::int32_t sum) {
        constexpr int shift = kWeightBits;
        return toSrgb[std::clamp((sum + (1 << (shift - 1))) >> shift, 0,
                                 (1 << kLinearBackBits) - 1)];
      },
      target);
}

}  // namespace imbrix
