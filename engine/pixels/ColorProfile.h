#pragma once

#include <array>

#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"

namespace imbrix {

// Converts an RGB raster from the colour space an ICC profile describes to sRGB, in place,
// with Little CMS. A per-pixel conversion commutes with nearest-neighbour sampling, so it runs
// on the small result. Anything but Converted leaves the raster unchanged.
enum class ProfileOutcome {
  None,       // no profile asked for or present: nothing to convert
  Converted,  // the pixels are sRGB now
  Damaged,    // the profile's segments or data are damaged
  NotForRgb,  // a profile for other pixels (grey, CMYK for RGB, RGB for CMYK)
  Unusable,   // Little CMS cannot make a transform from it
  Missing,    // CMYK without a profile: there is nothing to convert it through
};
ProfileOutcome ConvertToSrgb(Raster& raster, const ByteVector& profile);
// The same from Adobe RGB (1998), for photos that say so only in EXIF.
ProfileOutcome ConvertAdobeRgbToSrgb(Raster& raster);
// CMYK pixels (inverted: 0 for full ink) through a CMYK profile into rgb, a raster of cmyk's
// size; rgb is unchanged unless Converted.
ProfileOutcome ConvertCmykToSrgb(const Raster& cmyk, Raster& rgb, const ByteVector& profile,
                                 bool inverted);

// The curves of the colour descriptions that pictures without an ICC profile carry (HEIF's
// nclx): sRGB's, BT.709's (video, and phones' HEVC), a straight line, pure gamma 2.2 and 2.8.
enum class ToneCurve { Srgb, Bt709, Linear, Gamma22, Gamma28 };
// An ICC profile of the RGB space with these primaries and white (x, y of red, green, blue and
// white) and curve; empty where Little CMS cannot make one.
ByteVector RgbProfile(const std::array<float, 8>& xy, ToneCurve curve);

}  // namespace imbrix
