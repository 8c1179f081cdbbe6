#pragma once

#include "engine/Raster.h"

namespace imbrix {

// Nearest-neighbour stretch of the whole source onto the whole target, each axis on its own.
// Target index t takes source index floor((2t + 1) * S / (2T)), the pixel under the target
// pixel's centre: the mapping of ImageMagick's -sample, so that tool can check it.
void StretchNearest(const Raster& source, Raster& target);

}  // namespace imbrix
