#include "engine/pixels/Stretch.h"

#include <cstring>
#include <vector>

namespace imbrix {
namespace {

std::int64_t SourceIndex(std::int64_t t, std::int64_t sourceSize, std::int64_t targetSize) {
  return (2 * t + 1) * sourceSize / (2 * targetSize);
}

template <int kChannels>
void Stretch(const Raster& source, Raster& target) {
  const std::int64_t sw = source.Width(), sh = source.Height();
  const std::int64_t tw = target.Width(), th = target.Height();
  std::vector<std::size_t> columnOffset(static_cast<std::size_t>(tw));
  for (std::int64_t x = 0; x < tw; ++x)
    columnOffset[static_cast<std::size_t>(x)] =
        static_cast<std::size_t>(kChannels * SourceIndex(x, sw, tw));

  std::int64_t previousRow = -1;
  for (std::int64_t y = 0; y < th; ++y) {
    const std::int64_t sy = SourceIndex(y, sh, th);
    std::uint8_t* out = target.Row(static_cast<std::int32_t>(y));
    if (sy == previousRow) {  // enlarging: repeat the row just built
      std::memcpy(out, target.Row(static_cast<std::int32_t>(y - 1)), target.Stride());
      continue;
    }
    previousRow = sy;
    const std::uint8_t* in = source.Row(static_cast<std::int32_t>(sy));
    if (sw == tw) {
      std::memcpy(out, in, target.Stride());
      continue;
    }
    for (const std::size_t offset : columnOffset) {
      for (int c = 0; c < kChannels; ++c) out[c] = in[offset + c];
      out += kChannels;
    }
  }
}

template <int kChannels>
void StretchTurned(const Raster& source, Raster& target, int orientation) {
  const std::int64_t sw = source.Width(), sh = source.Height();
  const std::int64_t tw = target.Width(), th = target.Height();
  const bool turned = orientation >= 5;  // the displayed width is the stored height
  const std::int64_t dw = turned ? sh : sw, dh = turned ? sw : sh;
  const auto stride = static_cast<std::int64_t>(source.Stride());
  // The byte offset of a displayed pixel (dx, dy) is the sum of a part that depends on dx
  // only and a part that depends on dy only; each table holds one part per target index.
  std::vector<std::int64_t> across(static_cast<std::size_t>(tw)),
      down(static_cast<std::size_t>(th));
  for (std::int64_t x = 0; x < tw; ++x) {
    const std::int64_t dx = SourceIndex(x, dw, tw);
    std::int64_t part = 0;
    switch (orientation) {
      case 2:
      case 3:
        part = kChannels * (sw - 1 - dx);
        break;  // mirrored left to right
      case 4:
        part = kChannels * dx;
        break;
      case 5:
      case 8:
        part = dx * stride;
        break;  // displayed columns are stored rows
      case 6:
      case 7:
        part = (sh - 1 - dx) * stride;
        break;
    }
    across[static_cast<std::size_t>(x)] = part;
  }
  for (std::int64_t y = 0; y < th; ++y) {
    const std::int64_t dy = SourceIndex(y, dh, th);
    std::int64_t part = 0;
    switch (orientation) {
      case 2:
        part = dy * stride;
        break;
      case 3:
      case 4:
        part = (sh - 1 - dy) * stride;
        break;  // mirrored top to bottom
      case 5:
      case 6:
        part = kChannels * dy;
        break;  // displayed rows are stored columns
      case 7:
      case 8:
        part = kChannels * (sw - 1 - dy);
        break;
    }
    down[static_cast<std::size_t>(y)] = part;
  }
  const std::uint8_t* base = source.Row(0);
  const auto copy = [&](std::int64_t x, std::int64_t y) {
    const std::uint8_t* in =
        base + down[static_cast<std::size_t>(y)] + across[static_cast<std::size_t>(x)];
    std::uint8_t* out = target.Row(static_cast<std::int32_t>(y)) + kChannels * x;
    for (int c = 0; c < kChannels; ++c) out[c] = in[c];
  };
  if (!turned) {
    for (std::int64_t y = 0; y < th; ++y)
      for (std::int64_t x = 0; x < tw; ++x) copy(x, y);
    return;
  }
  // Turned: a target row runs down a stored column. Going down the target's columns instead
  // reads the stored rows in order; the small target takes the scattered writes.
  for (std::int64_t x = 0; x < tw; ++x)
    for (std::int64_t y = 0; y < th; ++y) copy(x, y);
}

}  // namespace

void StretchNearest(const Raster& source, Raster& target) {
  if (source.Channels() == 4)
    Stretch<4>(source, target);
  else
    Stretch<3>(source, target);
}

void StretchNearest(const Raster& source, Raster& target, int orientation) {
  if (orientation < 2 || orientation > 8)
    StretchNearest(source, target);
  else if (source.Channels() == 4)
    StretchTurned<4>(source, target, orientation);
  else
    StretchTurned<3>(source, target, orientation);
}

}  // namespace imbrix
