/*
 * Resizes an RGB raster with a separable filter in fixed-point integer arithmetic, and maps filter
 * names to Filter values and back. MakeTaps turns a filter and two lengths into a start pixel and
 * integer weights for each result pixel, once per axis. Resample applies them across each source
 * row into a 32-bit intermediate that keeps kCarryBits extra bits, then down that intermediate,
 * and Pixel rounds the final sums to bytes. ResampleMemory estimates what Resample allocates, and
 * ShrinkOnLoad picks a reduction of 8, 4 or 2 that leaves enough headroom over the target.
 */
#include "engine/Resample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace imbrix {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Weights are whole numbers of 1/4096: fine enough for 8-bit pixels, and two passes of sums
// stay inside 32 bits even with the negative lobes.
constexpr int kWeightBits = 12;
constexpr int kWeightOne = 1 << kWeightBits;
// The first pass keeps this many bits below the pixel value for the second.
constexpr int kCarryBits = 8;

// The normalised sinc: it is 1 at zero, so 0/0 never happens, and it is zero at every other whole
// number.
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

// The half-width in source pixels, at scale 1, beyond which Kernel is zero. Nearest has none, so
// MakeTaps, and with it Resample, throws for that filter.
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
      // With b = 0 and c = 0.5 the cubic is 1 at x = 0 and 0 at x = 1, so it passes through the
      // samples. Mitchell's b = c = 1/3 gives 8/9 at x = 0, a slight blur.
      return Cubic(x, 0, 0.5);
    case Filter::Mitchell:
      return Cubic(x, 1.0 / 3, 1.0 / 3);
    case Filter::Lanczos3:
      return std::fabs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case Filter::Nearest:
      break;
  }
  // Reached for Nearest and for values outside the enum.
  return 0;
}

// For every result pixel along one axis: the first source pixel it reads and the weights of
// it and those after it, in whole numbers that sum to exactly kWeightOne.
struct Taps {
  int Count = 0;             // weights per result pixel
  std::vector<int> First;    // per result pixel
  std::vector<int> Weights;  // Count per result pixel
};

// Worked example: reducing 1000 to 250 with Triangle gives scale 4, widen 4, support 4 and Count
// 9.
Taps MakeTaps(Filter filter, int sourceLength, int targetLength) {
  const double scale = static_cast<double>(sourceLength) / targetLength;
  // When enlarging, the kernel keeps its own width. A reduction by 4 stretches it over four source
  // pixels, so every source pixel adds to some result.
  const double widen = std::max(1.0, scale);  // reductions widen the kernel
  const double support = Support(filter) * widen;
  Taps taps;
  // Never more taps than the source has pixels, so the window of Count pixels always fits inside
  // the row.
  taps.Count = std::min(static_cast<int>(std::ceil(support)) * 2 + 1, sourceLength);
  taps.Count = std::max(taps.Count, 1);
  taps.First.resize(static_cast<std::size_t>(targetLength));
  taps.Weights.assign(static_cast<std::size_t>(targetLength) * static_cast<std::size_t>(taps.Count),
                      0);
  std::vector<double> weights(static_cast<std::size_t>(taps.Count));
  for (int i = 0; i < targetLength; ++i) {
    // Maps pixel centres onto pixel centres. For i = 0 in the example, the centre is 1.5, midway
    // between source pixels 1 and 2.
    const double centre = (i + 0.5) * scale - 0.5;  // in source pixels
    // In the example, first = floor(1.5 - 4) + 1 = -2, so the taps cover -2 to 6.
    int first = static_cast<int>(std::floor(centre - support)) + 1;
    double sum = 0;
    for (int k = 0; k < taps.Count; ++k) {
      weights[static_cast<std::size_t>(k)] = Kernel(filter, (first + k - centre) / widen);
      sum += weights[static_cast<std::size_t>(k)];
    }
    // Taps beyond an edge read the edge pixel: moved onto it here, so the row needs no bounds.
    std::vector<int> whole(static_cast<std::size_t>(taps.Count), 0);
    int total = 0;
    int largest = 0;
    for (int k = 0; k < taps.Count; ++k) {
      // The weights are rounded, and the rounding error goes to the weight of largest size, so a
      // flat area stays flat. Three weights of 1/3 each round to 1365 apiece, a total of 4095, and
      // the first of them becomes 1366.
      const int w =
          static_cast<int>(std::lround(weights[static_cast<std::size_t>(k)] / sum * kWeightOne));
      whole[static_cast<std::size_t>(k)] = w;
      total += w;
      if (std::abs(w) > std::abs(whole[static_cast<std::size_t>(largest)])) largest = k;
    }
    whole[static_cast<std::size_t>(largest)] += kWeightOne - total;  // exactly one in sum
    const int lowest = 0, highest = sourceLength - taps.Count;
    // Shifts the window inside the source. In the example, first = -2 becomes start 0.
    const int start = std::clamp(first, lowest, std::max(highest, 0));
    int* out = &taps.Weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps.Count)];
    for (int k = 0; k < taps.Count; ++k) {
      // Each weight is added to the slot of the pixel it actually reads. In the example, the taps
      // at -2 and -1 both land on slot 0.
      const int at = std::clamp(first + k, 0, sourceLength - 1) - start;
      out[std::clamp(at, 0, taps.Count - 1)] += whole[static_cast<std::size_t>(k)];
    }
    taps.First[static_cast<std::size_t>(i)] = start;
  }
  return taps;
}

// Removes the 12 weight bits and the 8 carry bits with rounding. A flat 200 reaches here as 200 <<
// 20 and comes out as 200. The clamp catches overshoot from the negative lobes.
std::uint8_t Pixel(std::int32_t sum) {
  constexpr int shift = kWeightBits + kCarryBits;
  return static_cast<std::uint8_t>(std::clamp((sum + (1 << (shift - 1))) >> shift, 0, 255));
}

}  // namespace

// Several aliases name one filter. The match is exact and case-sensitive, and an unknown name
// gives nullopt.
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

// Each name returned here is in FilterNamed's table, so a name written out reads back to the same
// filter.
const char* FilterName(Filter filter) {
  switch (filter) {
    case Filter::Nearest:
      return "nearest";
    case Filter::Box:
      return "box";
    case Filter::Triangle:
      return "triangle";
    case Filter::CatmullRom:
      return "catrom";
    case Filter::Mitchell:
      return "mitchell";
    case Filter::Lanczos3:
      return "lanczos3";
  }
  return "nearest";
}

std::string FilterNames() {
  return "nearest box triangle catrom mitchell lanczos3";
}

// Counts the across-pass intermediate, one row of sums and an allowance of 16 ints per result
// pixel on each axis. For a source 4000 high, a target of 1000 x 750 and 3 channels, with 4-byte
// ints, this is 48,000,000 + 12,000 + 112,000 bytes.
std::uint64_t ResampleMemory(std::int32_t sourceHeight, std::int32_t targetWidth,
                             std::int32_t targetHeight, int channels) {
  const std::uint64_t row = static_cast<std::uint64_t>(targetWidth) * channels;
  return row * static_cast<std::uint64_t>(sourceHeight) * sizeof(std::int32_t) +
         row * sizeof(std::int32_t) +
         (static_cast<std::uint64_t>(targetWidth) + targetHeight) * 16 * sizeof(int);
}

int ShrinkOnLoad(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                 std::int32_t height) {
  // Tries the largest reduction first, so it returns the biggest one that keeps both sides at
  // least kShrinkOnLoadHeadroom times the target, or 1 if none does.
  for (const int reduction : {8, 4, 2}) {
    const auto reduced = [reduction](std::int64_t length) {
      // Rounds up: 4001 reduced by 8 gives 501. The 64-bit math keeps the headroom product from
      // overflowing.
      return (length + reduction - 1) / reduction;
    };
    if (reduced(sourceWidth) >= std::int64_t{kShrinkOnLoadHeadroom} * width &&
        reduced(sourceHeight) >= std::int64_t{kShrinkOnLoadHeadroom} * height)
      return reduction;
  }
  return 1;
}

void Resample(const Raster& source, Raster& target, Filter filter) {
  if (source.Channels() != target.Channels())
    throw std::invalid_argument("a resample keeps the channels");
  const int channels = source.Channels();
  const int sourceWidth = source.Width(), sourceHeight = source.Height();
  const int width = target.Width(), height = target.Height();
  const Taps across = MakeTaps(filter, sourceWidth, width);
  const Taps down = MakeTaps(filter, sourceHeight, height);
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);

  // Across first: every source row to the result's width, kCarryBits below the pixel value.
  std::vector<std::int32_t> narrow(row * static_cast<std::size_t>(sourceHeight));
  for (int y = 0; y < sourceHeight; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::int32_t* out = &narrow[row * static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const int* w =
          &across.Weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(across.Count)];
      // MakeTaps keeps First + Count within the row, so reading up to Count pixels from p stays
      // inside it.
      const std::uint8_t* p =
          in + static_cast<std::size_t>(across.First[static_cast<std::size_t>(x)]) *
                   static_cast<std::size_t>(channels);
      for (int c = 0; c < channels; ++c) {
        std::int32_t sum = 0;
        for (int k = 0; k < across.Count; ++k) sum += w[k] * p[k * channels + c];
        // Drops 4 of the 12 weight bits, rounding by adding 8. A flat 200 becomes 200 * 256 =
        // 51200.
        out[x * channels + c] =
            (sum + (1 << (kWeightBits - kCarryBits - 1))) >> (kWeightBits - kCarryBits);
      }
    }
  }
  // Then down, a whole row at a time.
  std::vector<std::int32_t> sums(row);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int* w =
        &down.Weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(down.Count)];
    const int first = down.First[static_cast<std::size_t>(y)];
    for (int k = 0; k < down.Count; ++k) {
      // Edge taps folded onto one slot leave zero weights behind, and skipping them changes no
      // sum.
      if (w[k] == 0) continue;
      const std::int32_t* in =
          &narrow[row * static_cast<std::size_t>(std::min(first + k, sourceHeight - 1))];
      const std::int32_t weight = w[k];
      for (std::size_t i = 0; i < row; ++i) sums[i] += weight * in[i];
    }
    std::uint8_t* out = target.Row(y);
    for (std::size_t i = 0; i < row; ++i) out[i] = Pixel(sums[i]);
  }
}

}  // namespace imbrix
