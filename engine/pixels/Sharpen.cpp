/*
 * Sharpens a resampled raster in place with a separable five-tap Gaussian. SharpenAmount turns the
 * reduction into a strength. Sharpen blurs each row across into a 16-bit buffer, then blurs that
 * buffer down while pushing each sample away from its blur. SharpenMemory gives that buffer's
 * size.
 */
#include "engine/pixels/Sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace imbrix {
namespace {

// A Gaussian of sigma 0.75 over five taps, in 256ths: exp(-x^2 / 1.125), normalised.
constexpr int kCentre = 136, kNear = 56, kFar = 4;
// The taps sum to 256, so a flat area blurs to exactly its own level and is left unchanged.
static_assert(kCentre + 2 * kNear + 2 * kFar == 256);
// Differences of at most two levels (ImageMagick's 0.008 of the range) are left as noise.
constexpr std::int64_t kThreshold = 2;

}  // namespace

int SharpenAmount(double reduction) {
  // Written as a negation so that a NaN reduction also gives no sharpening. Reduction 2 gives log2
  // 1 / 2 = 0.5, so 96; a reduction of 4 or more gives the full 192, which is 192/256 = 0.75.
  if (!(reduction > 1)) return 0;
  const double octaves = std::min(1.0, std::log2(reduction) / 2);
  return static_cast<int>(std::lround(192 * octaves));
}

void Sharpen(Raster& raster, int amount) {
  if (amount <= 0) return;
  const std::int32_t width = raster.Width(), height = raster.Height();
  const int channels = raster.Channels();
  const std::size_t stride = raster.Stride();
  // The rows blurred across, in 256ths of a level.
  std::vector<std::uint16_t> across(stride * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = raster.Row(y);
    std::uint16_t* out = across.data() + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < width; ++x) {
      // Edges repeat their outermost pixels.
      const std::size_t l2 = static_cast<std::size_t>(std::max(x - 2, 0)) * channels;
      const std::size_t l1 = static_cast<std::size_t>(std::max(x - 1, 0)) * channels;
      const std::size_t c0 = static_cast<std::size_t>(x) * channels;
      const std::size_t r1 = static_cast<std::size_t>(std::min(x + 1, width - 1)) * channels;
      const std::size_t r2 = static_cast<std::size_t>(std::min(x + 2, width - 1)) * channels;
      // At most 255 * 256 = 65280, so the 256ths fit in 16 bits.
      for (int c = 0; c < channels; ++c)
        out[c0 + c] =
            static_cast<std::uint16_t>(kFar * (row[l2 + c] + row[r2 + c]) +
                                       kNear * (row[l1 + c] + row[r1 + c]) + kCentre * row[c0 + c]);
    }
  }
  const auto line = [&](std::int32_t y) {
    // Clamping the row repeats the top and bottom rows, as the first pass repeats the outer
    // columns.
    return across.data() + stride * static_cast<std::size_t>(std::clamp(y, 0, height - 1));
  };
  // The blur reads only the buffer, so each raster row can be overwritten here without changing
  // the blur of the rows below it.
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint16_t *u2 = line(y - 2), *u1 = line(y - 1), *c0 = line(y), *d1 = line(y + 1),
                        *d2 = line(y + 2);
    std::uint8_t* row = raster.Row(y);
    for (std::size_t i = 0; i < stride; ++i) {
      if (raster.Alpha() && i % 4 == 3) continue;  // transparency is no detail
      // The blur and the sample, both in 65536ths of a level.
      const std::int64_t blur =
          kFar * (u2[i] + d2[i]) + kNear * (u1[i] + d1[i]) + std::int64_t{kCentre} * c0[i];
      const std::int64_t sample = std::int64_t{row[i]} << 16;
      const std::int64_t difference = sample - blur;
      if (std::llabs(difference) <= kThreshold << 16) continue;
      // Example: sample 100, blur 90, amount 192. The 10 levels of difference times 192/256 move
      // the sample to 107.5, and the half added before the shift rounds that to 108.
      const std::int64_t moved = sample + difference * amount / 256;
      row[i] =
          static_cast<std::uint8_t>(std::clamp<std::int64_t>((moved + (1 << 15)) >> 16, 0, 255));
    }
  }
}

// Two bytes for each sample of the buffer that holds the first pass.
std::uint64_t SharpenMemory(std::int32_t width, std::int32_t height, int channels) {
  return 2 * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(width) *
         static_cast<std::uint64_t>(height);
}

}  // namespace imbrix
