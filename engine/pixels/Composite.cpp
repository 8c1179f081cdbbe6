#include "engine/pixels/Composite.h"

namespace imbrix {

void CompositeRow(const std::uint8_t* rgba, std::uint8_t* rgb, std::int32_t width, Rgb background) {
  const std::uint8_t under[3] = {background.R, background.G, background.B};
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
  }
}

}  // namespace imbrix
