#pragma once

#include "engine/pixels/Raster.h"

namespace imbrix {

// Nearest-neighbour stretch of the whole source onto the whole target, each axis on its own.
// Target index t takes source index floor((2t + 1) * S / (2T)), the pixel under the target
// pixel's centre: the mapping of ImageMagick's -sample, so that tool can check it.
void StretchNearest(const Raster& source, Raster& target);

// The same as the source would be displayed under an EXIF orientation (1 to 8): the stretch
// reads the stored pixels in the turned or mirrored order, so no turned copy is ever made.
// The target has the displayed proportions (width and height swapped for 5 to 8).
void StretchNearest(const Raster& source, Raster& target, int orientation);

}  // namespace imbrix
