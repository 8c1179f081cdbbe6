#include "engine/codecs/FitToBytes.h"

#include <algorithm>
#include <cmath>

namespace imbrix {
namespace {

// Where a quality stands on a line along which a JPEG's size grows about evenly: the log of
// libjpeg's scaling of its quantization tables (5000 / q below 50, 200 - 2q from there),
// in millionths, rounded so that every machine has the same whole numbers.
std::int64_t Position(int quality) {
  const double scale = quality < 50 ? 5000.0 / quality : std::max(200.0 - 2.0 * quality, 1.0);
  return std::llround(-std::log(scale) * 1e6);
}

// The highest quality in (low, high) whose position is at most target, or low + 1.
int QualityAt(std::int64_t target, int low, int high) {
  int q = low + 1;
  while (q + 1 < high && Position(q + 1) <= target) ++q;
  return q;
}

}  // namespace

Fitted EncodeWithin(Encoder& encoder, const Raster& picture, const ResultMetadata& metadata,
                    int quality, int minQuality, std::uint64_t maxBytes) {
  Fitted fitted{{}, quality, true, 0};
  Buffer tried;  // the latest result
  const auto encode = [&](int q) {
    tried = encoder.Encode(picture, metadata, q);
    ++fitted.Encodes;
    return static_cast<std::uint64_t>(tried.Size());
  };
  std::uint64_t tooLarge = encode(quality);
  if (tooLarge <= maxBytes) {
    fitted.Data = std::move(tried);
    return fitted;
  }
  int high = quality;
  int low = std::min(minQuality, quality);
  fitted.Quality = low;
  if (low == high) {
    fitted.Met = false;
    fitted.Data = std::move(tried);
    return fitted;
  }
  std::uint64_t fits = encode(low);
  if (fits > maxBytes) {
    fitted.Met = false;  // the smallest result stays in hand
    fitted.Data = std::move(tried);
    return fitted;
  }
  Buffer best = std::move(tried);
  // How far each end of the bracket is from the limit. Where the same end moves twice running,
  // the other end's distance is halved (the Illinois rule), so that the steps do not creep up
  // on the limit from one side as a plain proportional step would: sizes grow ever faster
  // with the quality.
  std::uint64_t under = maxBytes - fits, over = tooLarge - maxBytes;
  int lastMoved = 0;  // -1 the low end, +1 the high end
  while (high - low > 1) {
    // In whole numbers, which round alike on every processor.
    std::uint64_t a = under, b = over;
    while (a + b > (std::uint64_t{1} << 30)) a >>= 1, b >>= 1;
    const std::int64_t from = Position(low), to = Position(high);
    const int q = QualityAt(from + (to - from) * static_cast<std::int64_t>(a) /
                                       static_cast<std::int64_t>(std::max<std::uint64_t>(a + b, 1)),
                            low, high);
    const std::uint64_t size = encode(q);
    if (size <= maxBytes) {
      low = q;
      under = maxBytes - size;
      best = std::move(tried);
      if (lastMoved == -1) over = std::max<std::uint64_t>(over / 2, 1);
      lastMoved = -1;
    } else {
      high = q;
      over = size - maxBytes;
      if (lastMoved == 1) under = std::max<std::uint64_t>(under / 2, 1);
      lastMoved = 1;
    }
  }
  fitted.Data = std::move(best);
  fitted.Quality = low;
  return fitted;
}

ShrunkSize ShrinkToward(std::int32_t width, std::int32_t height, std::uint64_t bytes,
                        std::uint64_t maxBytes) {
  // The data of a JPEG grows about with its pixels; sqrt is exact to the last bit everywhere.
  const double side = std::sqrt(static_cast<double>(maxBytes) /
                                static_cast<double>(std::max<std::uint64_t>(bytes, 1))) *
                      0.9;
  const auto scaled = [side](std::int32_t length) {
    const auto shrunk = static_cast<std::int32_t>(static_cast<double>(length) * side);
    return std::max<std::int32_t>(1, std::min(shrunk, length - 1));
  };
  return {scaled(width), scaled(height)};
}

}  // namespace imbrix
