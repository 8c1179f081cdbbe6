/*
 * Checks a requested raster size against the JPEG side limit and a memory limit, then allocates
 * the pixels. Any violation is thrown as a Failure whose text names the size.
 */
#include "engine/pixels/Raster.h"

#include <string>

#include "platform/Failure.h"

namespace imbrix {

void CheckRasterSize(std::int32_t width, std::int32_t height, std::size_t memoryLimit,
                     int channels) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) throw Failure("The image size " + size + " has an empty side.");
  if (width > kMaxImageSide || height > kMaxImageSide)
    throw Failure("The image size " + size + " is larger than a JPEG file can hold.");
  // The byte count is the channel count times the width times the height, computed in size_t
  // before it is compared with memoryLimit.
  const std::size_t bytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(width) *
                            static_cast<std::size_t>(height);
  if (bytes > memoryLimit)
    throw Failure("The image size " + size + " needs more memory than the run may use (" +
                  std::to_string(memoryLimit / (1u << 20) + (memoryLimit % (1u << 20) != 0)) +
                  " MB).");
}

Raster::Raster(std::int32_t width, std::int32_t height, std::size_t memoryLimit, int channels,
               bool alpha)
    : width_(width), height_(height), channels_(channels), alpha_(alpha && channels == 4) {
  CheckRasterSize(width, height, memoryLimit, channels);
  // The buffer is allocated only after the check passes, so an invalid size throws before any
  // allocation.
  pixels_ = Buffer(Stride() * static_cast<std::size_t>(height));
}

}  // namespace imbrix
