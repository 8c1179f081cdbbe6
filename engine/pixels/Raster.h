#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Buffer.h"

namespace imbrix {

// The largest side a picture can have here: a JPEG frame's, which every format is held to.
inline constexpr std::int32_t kMaxImageSide = 65500;

// An 8-bit picture, rows from top to bottom, no padding: three bytes per pixel (RGB), or four:
// CMYK, as print workflows keep photos, or RGBA (straight alpha) where a transparent source
// keeps its transparency.
class Raster {
 public:
  // Fails for a side outside what a JPEG can have or a raster over memoryLimit bytes; the
  // pixels are undefined.
  Raster(std::int32_t width, std::int32_t height, std::size_t memoryLimit = SIZE_MAX,
         int channels = 3, bool alpha = false);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  int Channels() const { return channels_; }
  bool Alpha() const { return alpha_; }  // RGBA: four channels that are no inks
  std::size_t Stride() const {
    return static_cast<std::size_t>(channels_) * static_cast<std::size_t>(width_);
  }
  std::uint8_t* Row(std::int32_t y) {
    return pixels_.Data() + Stride() * static_cast<std::size_t>(y);
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels_.Data() + Stride() * static_cast<std::size_t>(y);
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
  int channels_;
  bool alpha_;
  Buffer pixels_;
};

// Checks that a W x H raster can be made within memoryLimit bytes; fails with a text for the
// user when it cannot.
void CheckRasterSize(std::int32_t width, std::int32_t height, std::size_t memoryLimit,
                     int channels = 3);

}  // namespace imbrix
