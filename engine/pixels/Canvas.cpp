#include "engine/pixels/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace imbrix {
namespace {

struct GravityEntry {
  Gravity Kind;
  const char* Name;
  int X, Y;  // 0 the left or top, 1 the middle, 2 the right or bottom
};
constexpr GravityEntry kGravities[] = {
    {Gravity::Centre, "centre", 1, 1},       {Gravity::North, "north", 1, 0},
    {Gravity::NorthEast, "northeast", 2, 0}, {Gravity::East, "east", 2, 1},
    {Gravity::SouthEast, "southeast", 2, 2}, {Gravity::South, "south", 1, 2},
    {Gravity::SouthWest, "southwest", 0, 2}, {Gravity::West, "west", 0, 1},
    {Gravity::NorthWest, "northwest", 0, 0}, {Gravity::Entropy, "entropy", 1, 1},
};

const GravityEntry& EntryOf(Gravity gravity) {
  for (const GravityEntry& entry : kGravities)
    if (entry.Kind == gravity) return entry;
  return kGravities[0];
}

// A side scaled by numerator / denominator, to the nearest pixel, at least 1.
std::int32_t ScaledSide(std::int32_t side, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t scaled = (2 * side * numerator + denominator) / (2 * denominator);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, kMaxImageSide));
}

// Where along a side of canvas length the scaled length lies: the start, middle or end.
std::int32_t Offset(std::int32_t canvas, std::int32_t length, int where) {
  return where == 0 ? 0 : where == 2 ? canvas - length : (canvas - length) / 2;
}

// The entropy of grey levels counted in histogram.
double Entropy(const std::array<std::uint32_t, 256>& histogram) {
  std::uint64_t total = 0;
  for (const std::uint32_t count : histogram) total += count;
  if (total == 0) return 0;
  double entropy = 0;
  for (const std::uint32_t count : histogram)
    if (count != 0) {
      const double p = static_cast<double>(count) / static_cast<double>(total);
      entropy -= p * std::log2(p);
    }
  return entropy;
}

// The grey level of a pixel: luma of RGB, the mean of CMYK's inks.
std::uint8_t Grey(const std::uint8_t* pixel, int channels) {
  if (channels == 3)
    return static_cast<std::uint8_t>((77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2]) >> 8);
  return static_cast<std::uint8_t>((pixel[0] + pixel[1] + pixel[2] + pixel[3]) / 4);
}

// The start of a window of length along an axis of the scaled picture's lines (columns or
// rows, each with its histogram): the line strips at either end are compared, the poorer
// trimmed, an eighth of the first excess at a time.
std::int32_t DetailedWindow(const std::vector<std::array<std::uint32_t, 256>>& lines,
                            std::int32_t length) {
  std::int32_t start = 0, end = static_cast<std::int32_t>(lines.size());
  const std::int32_t step = std::max<std::int32_t>(1, (end - length + 7) / 8);
  while (end - start > length) {
    const std::int32_t slice = std::min(step, end - start - length);
    std::array<std::uint32_t, 256> first{}, last{};
    for (std::int32_t i = 0; i < slice; ++i)
      for (int level = 0; level < 256; ++level) {
        first[level] += lines[static_cast<std::size_t>(start + i)][level];
        last[level] += lines[static_cast<std::size_t>(end - 1 - i)][level];
      }
    if (Entropy(first) < Entropy(last))
      start += slice;
    else
      end -= slice;
  }
  return start;
}

}  // namespace

std::optional<Gravity> GravityNamed(std::string_view name) {
  if (name == "center") return Gravity::Centre;
  for (const GravityEntry& entry : kGravities)
    if (name == entry.Name) return entry.Kind;
  return std::nullopt;
}

const char* GravityName(Gravity gravity) {
  return EntryOf(gravity).Name;
}

std::string GravityNames() {
  std::string names;
  for (const GravityEntry& entry : kGravities) {
    if (!names.empty()) names += ' ';
    names += entry.Name;
  }
  return names;
}

CanvasPlacement PlaceOnCanvas(std::int32_t width, std::int32_t height, std::int32_t canvasWidth,
                              std::int32_t canvasHeight, Fit fit, bool enlarge, Gravity gravity) {
  CanvasPlacement placement{canvasWidth, canvasHeight, canvasWidth, canvasHeight, 0, 0};
  if (fit == Fit::Stretch) return placement;
  // The side that decides: the one whose scale is larger (Fill) or smaller (Pad), compared
  // exactly as canvasWidth / width against canvasHeight / height.
  const bool byWidth = (std::int64_t{canvasWidth} * height > std::int64_t{canvasHeight} * width) ==
                       (fit == Fit::Fill);
  if (byWidth) {
    placement.Width = canvasWidth;
    placement.Height = ScaledSide(height, canvasWidth, width);
  } else {
    placement.Width = ScaledSide(width, canvasHeight, height);
    placement.Height = canvasHeight;
  }
  if (fit == Fit::Fill) {  // rounding never leaves a line of the canvas uncovered
    placement.Width = std::max(placement.Width, canvasWidth);
    placement.Height = std::max(placement.Height, canvasHeight);
  } else {
    placement.Width = std::min(placement.Width, canvasWidth);
    placement.Height = std::min(placement.Height, canvasHeight);
    if (!enlarge && placement.Width > width) placement.Width = width, placement.Height = height;
  }
  const GravityEntry& entry = EntryOf(gravity);
  placement.Left = Offset(canvasWidth, placement.Width, entry.X);
  placement.Top = Offset(canvasHeight, placement.Height, entry.Y);
  return placement;
}

void PlaceByDetail(const Raster& scaled, CanvasPlacement& placement) {
  const int channels = scaled.Channels();
  if (placement.Width > placement.CanvasWidth) {
    std::vector<std::array<std::uint32_t, 256>> columns(static_cast<std::size_t>(scaled.Width()));
    for (std::int32_t y = 0; y < scaled.Height(); ++y) {
      const std::uint8_t* pixel = scaled.Row(y);
      for (auto& column : columns) ++column[Grey(pixel, channels)], pixel += channels;
    }
    placement.Left = -DetailedWindow(columns, placement.CanvasWidth);
  }
  if (placement.Height > placement.CanvasHeight) {
    std::vector<std::array<std::uint32_t, 256>> rows(static_cast<std::size_t>(scaled.Height()));
    for (std::int32_t y = 0; y < scaled.Height(); ++y) {
      const std::uint8_t* pixel = scaled.Row(y);
      for (std::int32_t x = 0; x < scaled.Width(); ++x, pixel += channels)
        ++rows[static_cast<std::size_t>(y)][Grey(pixel, channels)];
    }
    placement.Top = -DetailedWindow(rows, placement.CanvasHeight);
  }
}

void DrawOnCanvas(const Raster& scaled, const CanvasPlacement& placement, Raster& canvas,
                  Rgb background, bool invertedCmyk) {
  const int channels = canvas.Channels();
  std::uint8_t fill[4] = {background.R, background.G, background.B, 0};
  if (canvas.Alpha()) {  // a transparent picture's border is transparent
    std::memset(fill, 0, sizeof fill);
  } else if (channels == 4) {  // the inks of the colour, simply: grey component replaced by black
    const int black = 255 - std::max({background.R, background.G, background.B});
    for (int c = 0; c < 3; ++c) {
      const int ink = 255 - black - fill[c];
      fill[c] = static_cast<std::uint8_t>(black == 255 ? 0 : ink * 255 / (255 - black));
    }
    fill[3] = static_cast<std::uint8_t>(black);
    if (invertedCmyk)
      for (std::uint8_t& ink : fill) ink = static_cast<std::uint8_t>(255 - ink);
  }
  const std::int32_t left = std::max(placement.Left, 0);
  const std::int32_t right = std::min(placement.Left + scaled.Width(), canvas.Width());
  for (std::int32_t y = 0; y < canvas.Height(); ++y) {
    std::uint8_t* row = canvas.Row(y);
    const std::int32_t from = y - placement.Top;
    const bool covered = from >= 0 && from < scaled.Height() && left < right;
    for (std::int32_t x = 0; x < canvas.Width(); ++x) {
      if (covered && x == left) {  // the picture's part of the line, at once
        std::memcpy(row + static_cast<std::size_t>(x) * channels,
                    scaled.Row(from) + static_cast<std::size_t>(x - placement.Left) * channels,
                    static_cast<std::size_t>(right - left) * channels);
        x = right - 1;
        continue;
      }
      std::memcpy(row + static_cast<std::size_t>(x) * channels, fill,
                  static_cast<std::size_t>(channels));
    }
  }
}

}  // namespace imbrix
