#pragma once

#include <cstdint>

namespace imbrix {

// The colour that shows through transparent pixels of a result that has no alpha.
struct Rgb {
  std::uint8_t R = 255, G = 255, B = 255;
  bool operator==(const Rgb&) const = default;
};

// One row of RGBA pixels (straight alpha) onto background, into RGB.
void CompositeRow(const std::uint8_t* rgba, std::uint8_t* rgb, std::int32_t width, Rgb background);

}  // namespace imbrix
