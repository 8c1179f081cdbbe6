#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pixels/Raster.h"

namespace imbrix {

// How a result's pixels are made from the source's. Nearest is the window's (Stretch); the
// others weigh the source pixels around each result pixel, the kernel widened by the
// reduction so that a large reduction averages what it drops instead of aliasing it.
enum class Filter {
  Nearest,
  Box,         // the mean of the area a result pixel covers
  Triangle,    // bilinear
  CatmullRom,  // cubic, B = 0, C = 1/2: sharp
  Mitchell,    // cubic, B = C = 1/3: the balance of sharpness and ringing
  Lanczos3,    // windowed sinc over three lobes: the sharpest, a little ringing
};

// Each filter's name and what a photographer reads for it, in the order one picks them: the
// window's own, then the sharpest.
struct FilterEntry {
  Filter Kind;
  const char* Name;   // "lanczos3"
  const char* Title;  // "Lanczos 3 (smooth and sharpest)"
};
const std::vector<FilterEntry>& FilterTable();

// "nearest", "box", "triangle", "catrom", "mitchell", "lanczos3", and the names users of the
// common tools type for them ("bilinear", "linear", "catmull-rom", "lanczos").
std::optional<Filter> FilterNamed(std::string_view name);
const char* FilterName(Filter filter);
// The table's names, joined by blanks, for --help and the completion.
std::string FilterNames();

// source resampled onto the whole of target, each axis on its own, in whole numbers so that
// every machine gives the same bytes. Edges repeat their outermost pixels. Same channels.
// Fails for Nearest, which is StretchNearest's. linearLight: RGB weighed as light, through
// the sRGB curve and back (dark detail and bright edges keep their brightness); CMYK is
// resampled as stored either way.
void Resample(const Raster& source, Raster& target, Filter filter, bool linearLight = false);

// The reduction, 1, 2, 4 or 8, at which a source of sourceWidth x sourceHeight is decoded for
// a smooth filter's result of width x height: the largest that still leaves the decoded
// picture kShrinkOnLoadHeadroom times the result on both sides. The decoder's scaling works
// block by block; with half as much again left to it, the filter still makes the result (at
// 25 percent too, where the decoder alone could), while 12 MPix to 1 MPix decodes at 1/2.
// Its cost against a full decode, in SSIM and seconds: bench/FILTERS.md.
struct Ratio {
  std::int64_t Above, Below;
};
inline constexpr Ratio kShrinkOnLoadHeadroom{3, 2};
int ShrinkOnLoad(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                 std::int32_t height);

// The memory Resample holds beside its rasters: a source row's sums, the weights, and in
// linear light the source rows the taps reach.
std::uint64_t ResampleMemory(Filter filter, std::int32_t sourceWidth, std::int32_t sourceHeight,
                             std::int32_t targetWidth, std::int32_t targetHeight, int channels,
                             bool linearLight);

}  // namespace imbrix
