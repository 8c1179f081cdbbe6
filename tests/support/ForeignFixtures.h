#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

// Pictures in the formats beyond JPEG, made with their own libraries' encoders, and the pixels
// they hold, straight from the samples written.
namespace imbrix::test {

using Bytes = std::vector<std::uint8_t>;

// RGBA, 8 bits a sample, alpha straight.
struct RgbaPixels {
  int Width = 0;
  int Height = 0;
  Bytes Data;
};

RgbaPixels RgbaLike(int width, int height, unsigned seed, bool withAlpha);

// A PNG of the colour type and bit depth given (PNG_COLOR_TYPE_*), from random samples; its
// pixels as libpng's 8-bit expansion must give them: levels scaled to 0..255 with rounding,
// palette entries and transparent colours as alpha.
struct PngFixture {
  Bytes File;
  RgbaPixels Pixels;
};
struct PngExtras {
  Bytes Icc = {};
  Bytes ExifTiff = {};    // eXIf
  std::string Xmp = {};   // iTXt XML:com.adobe.xmp
  bool Animated = false;  // an acTL chunk before the image
};
PngFixture MakePng(int width, int height, int colorType, int bitDepth, bool interlaced,
                   unsigned seed, const PngExtras& extras = {});

// Lossless WebP of the pixels; with two frames an animation whose first frame they are.
Bytes MakeWebP(const RgbaPixels& pixels, bool animated = false);
// The same with metadata chunks.
Bytes WithWebPChunks(const Bytes& webp, const Bytes& icc, const Bytes& exifTiff,
                     const std::string& xmp);

// HEIF (HEVC, or AV1 for AVIF) of the pixels, 4:4:4 and lossless where the encoder can, with
// an irot/imir orientation (EXIF's numbers), EXIF inside, a thumbnail, and an nclx colour
// description of these primaries (heif_color_primaries) where not 0. Empty where libheif has
// no encoder for it.
struct HeifOptions {
  bool Avif = false;
  int Orientation = 1;
  Bytes ExifTiff = {};
  bool Thumbnail = false;
  int Primaries = 0;
};
Bytes MakeHeif(const RgbaPixels& pixels, bool withAlpha, const HeifOptions& options);

// The pixels composited onto a background, as RGB.
Bytes Composited(const RgbaPixels& pixels, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The pixels turned as an EXIF orientation says to show them.
RgbaPixels Turned(const RgbaPixels& pixels, int orientation);

// The mean and largest absolute difference of two equally long sample runs.
struct Difference {
  double Mean = 0;
  int Largest = 0;
};
Difference Compare(const Bytes& a, const Bytes& b);

}  // namespace imbrix::test
