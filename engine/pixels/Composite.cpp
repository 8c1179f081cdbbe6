/*
 * Blends straight-alpha RGBA rows onto a background colour and converts pixels between straight
 * and premultiplied alpha. All of it uses 8-bit integer arithmetic rounded to the nearest value.
 */
#include "engine/pixels/Composite.h"

#include <algorithm>
#include <cstring>

namespace imbrix {

void CompositeRow(const std::uint8_t* rgba, std::uint8_t* rgb, std::int32_t width, Rgb background) {
  const std::uint8_t under[3] = {background.R, background.G, background.B};
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    // The +127 rounds to nearest. For example, white at alpha 128 over black gives (255*128 + 127)
    // / 255 = 128.
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
  }
}

void PlaceRow(const std::uint8_t* rgba, std::uint8_t* row, std::int32_t width, bool alpha,
              Rgb background) {
  if (alpha)
    std::memcpy(row, rgba, 4 * static_cast<std::size_t>(width));
  else
    CompositeRow(rgba, row, width, background);
}

void Premultiply(std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4)
    for (int c = 0; c < 3; ++c)
      rgba[c] = static_cast<std::uint8_t>((rgba[c] * rgba[3] + 127) / 255);
}

void Unpremultiply(std::uint8_t* rgba, std::size_t pixels) {
  // Alpha 0 maps the colour to black, and the min caps colours that exceed their alpha. For
  // example, colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c)
      rgba[c] =
          alpha == 0
              ? 0
              : static_cast<std::uint8_t>(std::min(255u, (rgba[c] * 255u + alpha / 2) / alpha));
  }
}

}  // namespace imbrix
