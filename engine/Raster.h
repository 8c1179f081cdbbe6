#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Buffer.h"

namespace imbrix {

// An 8-bit RGB picture, rows from top to bottom, three bytes per pixel, no padding.
class Raster {
 public:
  // Fails for a side outside what a JPEG can have or a raster over memoryLimit bytes; the
  // pixels are undefined.
  Raster(std::int32_t width, std::int32_t height, std::size_t memoryLimit = SIZE_MAX);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::size_t Stride() const { return std::size_t{3} * static_cast<std::size_t>(width_); }
  std::uint8_t* Row(std::int32_t y) {
    return pixels_.Data() + Stride() * static_cast<std::size_t>(y);
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels_.Data() + Stride() * static_cast<std::size_t>(y);
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
  Buffer pixels_;
};

// Checks that a W x H raster can be made within memoryLimit bytes; fails with a text for the
// user when it cannot.
void CheckRasterSize(std::int32_t width, std::int32_t height, std::size_t memoryLimit);

}  // namespace imbrix
