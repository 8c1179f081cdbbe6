/*
 * Nearest-neighbour stretch of an RGB raster. It first computes the byte offset of the source
 * column each target column reads. Each target row is then built from its source row, copied whole
 * when the widths match, or copied from the previous target row when both read the same source
 * row.
 */
#include "engine/Stretch.h"

#include <cstring>
#include <vector>

namespace imbrix {
namespace {

std::int64_t SourceIndex(std::int64_t t, std::int64_t sourceSize, std::int64_t targetSize) {
  // With S = 2 and T = 5, t = 0..4 gives 0, 0, 1, 1, 1. Because t < T, the result always stays
  // below S.
  return (2 * t + 1) * sourceSize / (2 * targetSize);
}

}  // namespace

void StretchNearest(const Raster& source, Raster& target) {
  const std::int64_t sw = source.Width(), sh = source.Height();
  const std::int64_t tw = target.Width(), th = target.Height();
  std::vector<std::size_t> columnOffset(static_cast<std::size_t>(tw));
  for (std::int64_t x = 0; x < tw; ++x)
    columnOffset[static_cast<std::size_t>(x)] =
        static_cast<std::size_t>(3 * SourceIndex(x, sw, tw));

  std::int64_t previousRow = -1;
  for (std::int64_t y = 0; y < th; ++y) {
    const std::int64_t sy = SourceIndex(y, sh, th);
    std::uint8_t* out = target.Row(static_cast<std::int32_t>(y));
    // The mapping never decreases, so equal source rows can only come up in consecutive target
    // rows.
    if (sy == previousRow) {  // enlarging: repeat the row just built
      std::memcpy(out, target.Row(static_cast<std::int32_t>(y - 1)), target.Stride());
      continue;
    }
    previousRow = sy;
    const std::uint8_t* in = source.Row(static_cast<std::int32_t>(sy));
    // With equal widths, each column maps to itself, since (2x + 1)S / (2S) = x.
    if (sw == tw) {
      std::memcpy(out, in, target.Stride());
      continue;
    }
    for (const std::size_t offset : columnOffset) {
      out[0] = in[offset];
      out[1] = in[offset + 1];
      out[2] = in[offset + 2];
      out += 3;
    }
  }
}

}  // namespace imbrix
