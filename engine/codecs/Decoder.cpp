/*
 * Guards each decode: the raster must match the header's size at the given reduction, and its
 * channels.
 */
#include "engine/codecs/Decoder.h"

#include "platform/Failure.h"

namespace imbrix {

void Decoder::CheckRaster(const Raster& raster, int reduction) const {
  // An RGBA raster passes only for a picture with alpha, whatever channels_ holds; any other
  // raster needs exactly channels_.
  if ((reduction != 1 && !DecodesReduced()) || raster.Width() != Reduced(width_, reduction) ||
      raster.Height() != Reduced(height_, reduction) ||
      (raster.Alpha() ? !alpha_ : raster.Channels() != channels_))
    throw Failure("The raster does not have the image's size.");
}

}  // namespace imbrix
