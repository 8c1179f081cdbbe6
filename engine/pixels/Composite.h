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

// A decoded row of RGBA (straight alpha) into a raster's row: as it is where the raster keeps
// alpha (alpha true), onto background otherwise.
void PlaceRow(const std::uint8_t* rgba, std::uint8_t* row, std::int32_t width, bool alpha,
              Rgb background);

// Each pixel's colour multiplied by its alpha, and back: a filter weighs premultiplied colour,
// so that the colour of transparent pixels (often black) does not darken the edges.
void Premultiply(std::uint8_t* rgba, std::size_t pixels);
void Unpremultiply(std::uint8_t* rgba, std::size_t pixels);

}  // namespace imbrix
