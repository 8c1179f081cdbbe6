/*
 * Tests fitting a scaled picture into a fixed canvas, drawing it there, and sliding an entropy
 * crop toward detail. PlaceOnCanvas returns a CanvasPlacement whose fields, as the cases show, are
 * canvas width and height, scaled width and height, and left and top offsets. DrawOnCanvas copies
 * the scaled raster at that offset, clipping what falls outside and filling uncovered canvas with
 * the background. PlaceByDetail adjusts only the offsets of a placement it is given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/pixels/Canvas.h"

namespace imbrix {
namespace {

TEST(PlaceOnCanvas, SizesAndPlacesByFitAndGravity) {
  const struct {
    const char* guards;
    std::int32_t width, height, canvasWidth, canvasHeight;
    Fit fit;
    bool enlarge;
    Gravity gravity;
    // Example for fill at centre: 4000x3000 into 800x800 scales by 800/3000, giving a width of
    // 1066.67, which rounds to 1067; the left offset is -(1067 - 800)/2, which is -133. Southeast
    // puts it at 800 - 1067 = -267. For pad, 3000 * 800/4000 gives a height of 600 and a top of
    // (800 - 600)/2 = 100. A 10000x10 panorama padded keeps one line, placed at (100 - 1)/2 = 49.
    // Fill enlarges a small photo even with enlarge false; pad does so only when enlarge is true.
    CanvasPlacement placed;
  } cases[] = {
      {"stretch is the box",
       400,
       300,
       100,
       100,
       Fit::Stretch,
       false,
       Gravity::East,
       {100, 100, 100, 100, 0, 0}},
      {"fill: the short side decides",
       4000,
       3000,
       800,
       800,
       Fit::Fill,
       false,
       Gravity::Centre,
       {800, 800, 1067, 800, -133, 0}},
      {"fill west",
       4000,
       3000,
       800,
       800,
       Fit::Fill,
       false,
       Gravity::West,
       {800, 800, 1067, 800, 0, 0}},
      {"fill southeast",
       4000,
       3000,
       800,
       800,
       Fit::Fill,
       false,
       Gravity::SouthEast,
       {800, 800, 1067, 800, -267, 0}},
      {"fill portrait north",
       3000,
       4000,
       800,
       600,
       Fit::Fill,
       false,
       Gravity::North,
       {800, 600, 800, 1067, 0, 0}},
      {"fill portrait south",
       3000,
       4000,
       800,
       600,
       Fit::Fill,
       false,
       Gravity::South,
       {800, 600, 800, 1067, 0, -467}},
      {"fill enlarges a small photo",
       40,
       30,
       80,
       80,
       Fit::Fill,
       false,
       Gravity::Centre,
       {80, 80, 107, 80, -13, 0}},
      {"fill of the box's own proportions crops nothing",
       1600,
       1200,
       800,
       600,
       Fit::Fill,
       false,
       Gravity::Centre,
       {800, 600, 800, 600, 0, 0}},
      {"pad: the long side decides",
       4000,
       3000,
       800,
       800,
       Fit::Pad,
       false,
       Gravity::Centre,
       {800, 800, 800, 600, 0, 100}},
      {"pad north",
       4000,
       3000,
       800,
       800,
       Fit::Pad,
       false,
       Gravity::North,
       {800, 800, 800, 600, 0, 0}},
      {"pad southwest",
       3000,
       4000,
       800,
       800,
       Fit::Pad,
       false,
       Gravity::SouthWest,
       {800, 800, 600, 800, 0, 0}},
      {"pad northeast",
       3000,
       4000,
       800,
       800,
       Fit::Pad,
       false,
       Gravity::NorthEast,
       {800, 800, 600, 800, 200, 0}},
      {"pad keeps a small photo's size",
       40,
       30,
       80,
       80,
       Fit::Pad,
       false,
       Gravity::Centre,
       {80, 80, 40, 30, 20, 25}},
      {"pad enlarges it where allowed",
       40,
       30,
       80,
       80,
       Fit::Pad,
       true,
       Gravity::Centre,
       {80, 80, 80, 60, 0, 10}},
      {"a panorama padded keeps a line",
       10000,
       10,
       100,
       100,
       Fit::Pad,
       false,
       Gravity::Centre,
       {100, 100, 100, 1, 0, 49}},
      {"entropy starts at the centre",
       4000,
       3000,
       800,
       800,
       Fit::Fill,
       false,
       Gravity::Entropy,
       {800, 800, 1067, 800, -133, 0}},
  };
  // The guards text names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(PlaceOnCanvas(c.width, c.height, c.canvasWidth, c.canvasHeight, c.fit, c.enlarge,
                            c.gravity),
              c.placed)
        << c.guards;
}

// A raster of one colour per pixel, set by a function of its place.
template <typename Colour>
Raster Painted(std::int32_t width, std::int32_t height, int channels, Colour colour) {
  Raster raster(width, height, SIZE_MAX, channels);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) raster.Row(y)[x * channels + c] = colour(x, y, c);
  return raster;
}

TEST(DrawOnCanvas, BordersTakeTheBackgroundAndCropsTheirWindow) {
  // Each value encodes its pixel's place as 10x + y, so a drawn pixel shows which source pixel it
  // came from.
  const Raster scaled = Painted(4, 2, 3, [](int x, int y, int) { return 10 * x + y; });
  Raster padded(6, 4);
  // A 4x2 picture is drawn at (1,1) on a 6x4 canvas, leaving a one-pixel border of background
  // 1,2,3.
  DrawOnCanvas(scaled, {6, 4, 4, 2, 1, 1}, padded, {1, 2, 3}, false);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      const std::uint8_t* pixel = padded.Row(y) + 3 * x;
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
      if (inside) {
        EXPECT_EQ(pixel[0], 10 * (x - 1) + (y - 1)) << x << "," << y;
      } else {
        // Packs the three channels so that one comparison checks the whole background colour.
        EXPECT_EQ(pixel[0] * 65536 + pixel[1] * 256 + pixel[2], 0x010203) << x << "," << y;
      }
    }
  Raster cropped(2, 2);
  // A left offset of -2 crops two columns: canvas (0,0) takes source (2,0), which is 20. Row(1)[3]
  // is canvas x=1, which takes source (3,1), which is 31.
  DrawOnCanvas(scaled, {2, 2, 4, 2, -2, 0}, cropped, {}, false);
  EXPECT_EQ(cropped.Row(0)[0], 20);
  EXPECT_EQ(cropped.Row(1)[3], 31);

  // CMYK borders are the background's inks: none for white, black for black.
  const Raster cmyk = Painted(1, 1, 4, [](int, int, int) { return 7; });
  for (const bool inverted : {false, true}) {
    Raster canvas(3, 1, SIZE_MAX, 4);
    // On a white background the border carries no ink: 0, or 255 when inverted.
    DrawOnCanvas(cmyk, {3, 1, 1, 1, 1, 0}, canvas, {255, 255, 255}, inverted);
    const std::uint8_t none = inverted ? 255 : 0;
    EXPECT_EQ(
        std::memcmp(canvas.Row(0), std::array<std::uint8_t, 4>{none, none, none, none}.data(), 4),
        0);
    DrawOnCanvas(cmyk, {3, 1, 1, 1, 1, 0}, canvas, {0, 0, 0}, inverted);
    // A black background sets full K in byte 3. Byte 4 is the picture's first ink at x=1.
    EXPECT_EQ(canvas.Row(0)[3], inverted ? 0 : 255) << "full black";
    EXPECT_EQ(canvas.Row(0)[4], 7);
  }
}

TEST(PlaceByDetail, KeepsThePartWithDetailOnEitherAxis) {
  // Noise in one third of a plain picture: the crop keeps it, wherever it is.
  const auto noisy = [](int at) {
    return [at](int x, int y, int c) {
      // The chosen 100-column third gets hashed noise, and everything else is flat 128.
      return x / 100 == at ? (x * 37 + y * 91 + c * 53) * 2654435761u >> 24 : 128u;
    };
  };
  for (const int third : {0, 1, 2}) {
    const Raster scaled = Painted(300, 100, 3, noisy(third));
    CanvasPlacement placement =
        PlaceOnCanvas(300, 100, 100, 100, Fit::Fill, false, Gravity::Entropy);
    // Width and Height are set to the scaled raster's 300 by 100 before the search.
    placement.Width = 300, placement.Height = 100;
    PlaceByDetail(scaled, placement);
    // Left moves so that the canvas shows exactly the noisy third.
    EXPECT_EQ(placement.Left, -100 * third) << third;
    EXPECT_EQ(placement.Top, 0);
  }
  const Raster tall = Painted(100, 300, 3, [](int x, int y, int c) {
    return y >= 200 ? (x * 37 + y * 91 + c * 53) * 2654435761u >> 24 : 128u;
  });
  // The tall picture starts centred at -100. Noise in rows 200 and beyond moves Top to -200, and
  // Left stays 0.
  CanvasPlacement placement{100, 100, 100, 300, 0, -100};
  PlaceByDetail(tall, placement);
  EXPECT_EQ(placement.Top, -200);
  EXPECT_EQ(placement.Left, 0);
}

}  // namespace
}  // namespace imbrix
