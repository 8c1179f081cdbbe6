#pragma once

#include <string>

#include "engine/JpegMetadata.h"
#include "engine/Raster.h"

namespace imbrix {

// Converts an RGB raster from the colour space an ICC profile describes to sRGB, in place,
// with Little CMS. A per-pixel conversion commutes with nearest-neighbour sampling, so it runs
// on the small result. False, with the raster unchanged and why in problem, when the profile
// is damaged or not one for RGB pixels.
bool ConvertToSrgb(Raster& raster, const ByteVector& profile, std::string& problem);

}  // namespace imbrix
