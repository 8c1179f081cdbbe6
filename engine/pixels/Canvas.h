#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pixels/Composite.h"
#include "engine/pixels/Raster.h"

namespace imbrix {

// How a photo takes a box of exactly W x H pixels. Stretch is the window's: the photo becomes
// the box, proportions or not. Fill scales it to cover the box and crops what lies outside;
// Pad scales it to fit inside and fills the rest with a background.
enum class Fit { Stretch, Fill, Pad };

// Where in the box a filled photo is cropped, or a padded one placed: the centre, a side or a
// corner, or (Fill only) the part that holds the most detail.
enum class Gravity {
  Centre,
  North,
  NorthEast,
  East,
  SouthEast,
  South,
  SouthWest,
  West,
  NorthWest,
  Entropy,
};

// "centre" (or "center"), "north", "northeast", ..., "entropy".
std::optional<Gravity> GravityNamed(std::string_view name);
const char* GravityName(Gravity gravity);
std::string GravityNames();  // every name GravityNamed takes, for --help and the completion

// The photo scaled to Width x Height, its top left corner at Left, Top on a canvas of
// CanvasWidth x CanvasHeight: negative where a filled photo is cropped, positive where a
// padded one has a border.
struct CanvasPlacement {
  std::int32_t CanvasWidth = 0, CanvasHeight = 0;
  std::int32_t Width = 0, Height = 0;
  std::int32_t Left = 0, Top = 0;
  friend bool operator==(const CanvasPlacement&, const CanvasPlacement&) = default;
};

// How a width x height photo takes a canvas: filled, it covers the canvas (enlarged where it
// must be), its proportions kept to the pixel; padded, it fits inside, enlarged only where
// enlarge allows. Placed by gravity; Entropy places it at the centre, for PlaceByDetail.
CanvasPlacement PlaceOnCanvas(std::int32_t width, std::int32_t height, std::int32_t canvasWidth,
                              std::int32_t canvasHeight, Fit fit, bool enlarge, Gravity gravity);

// The crop of a filled photo that keeps the most detail: the side with less entropy (of its
// grey levels) is trimmed in steps of an eighth of the excess, as libvips's "entropy" does.
void PlaceByDetail(const Raster& scaled, CanvasPlacement& placement);

// The canvas: the placed picture, over a background where it leaves room. CMYK canvases
// take the background's inks, stored inverted where invertedCmyk; RGBA ones are transparent
// there.
void DrawOnCanvas(const Raster& scaled, const CanvasPlacement& placement, Raster& canvas,
                  Rgb background, bool invertedCmyk);

}  // namespace imbrix
