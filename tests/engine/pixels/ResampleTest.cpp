#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/pixels/Resample.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

constexpr Filter kSmooth[] = {Filter::Box, Filter::Triangle, Filter::CatmullRom, Filter::Mitchell,
                              Filter::Lanczos3};

Raster Filled(int width, int height, std::uint8_t value, int channels = 3) {
  Raster raster(width, height, SIZE_MAX, channels);
  for (int y = 0; y < height; ++y) std::memset(raster.Row(y), value, raster.Stride());
  return raster;
}

// Every filter fills exactly the result, and a flat picture stays flat: the weights of every
// result pixel sum to one, at the edges too, reducing and enlarging alike.
TEST(Resample, FlatStaysFlatAtEverySize) {
  const int sizes[][4] = {{400, 300, 40, 30}, {400, 300, 3, 2}, {7, 5, 700, 500},
                          {1, 1, 9, 4},       {300, 1, 16, 1},  {1000, 10, 999, 10},
                          {33, 17, 32, 18},   {5000, 8, 1, 1}};
  for (const bool linear : {false, true})
    for (const Filter filter : kSmooth) {
      for (const auto& s : sizes) {
        for (const int value : {0, 1, 200, 255}) {
          const Raster source = Filled(s[0], s[1], static_cast<std::uint8_t>(value), 3);
          Raster target = Filled(s[2], s[3], 0, 3);
          Resample(source, target, filter, linear);
          int worst = 0;
          for (int y = 0; y < s[3]; ++y)
            for (std::size_t i = 0; i < target.Stride(); ++i)
              worst = std::max(worst, std::abs(target.Row(y)[i] - value));
          EXPECT_EQ(worst, 0) << FilterName(filter) << (linear ? " linear " : " ") << value << " "
                              << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
        }
      }
    }
}

// Black and white lines averaged: half the sRGB level, or in linear light half the light,
// which sRGB writes as 188. CMYK ink is averaged as stored either way.
TEST(Resample, LinearLightAveragesLightNotLevels) {
  for (const int channels : {3, 4}) {
    Raster lines(4, 4, SIZE_MAX, channels);
    for (int y = 0; y < 4; ++y) std::memset(lines.Row(y), y % 2 == 0 ? 0 : 255, lines.Stride());
    for (const bool linear : {false, true}) {
      Raster target(2, 2, SIZE_MAX, channels);
      Resample(lines, target, Filter::Box, linear);
      const int expected = linear && channels == 3 ? 188 : 128;
      for (int y = 0; y < 2; ++y)
        for (std::size_t i = 0; i < target.Stride(); ++i)
          EXPECT_EQ(target.Row(y)[i], expected) << channels << (linear ? " linear" : "");
    }
  }
}

TEST(ShrinkOnLoad, TheLargestReductionThatLeavesHalfAsMuchAgainAsTheResult) {
  const int cases[][5] = {
      {4000, 3000, 1155, 866, 2},  // 3.5 times: 2000 x 1500 is 1.7 times the result
      {4000, 3000, 1000, 750, 2},  // exactly 4 times: not the decoder's 1/4 alone
      {4000, 3000, 1334, 1000, 1}, {4000, 3000, 1333, 1000, 2},  // 1.5 times, just
      {4000, 3000, 500, 375, 4},   {4000, 3000, 250, 187, 8},   {4000, 3000, 100, 75, 8},
      {4000, 3000, 500, 751, 2},  // each side counts
      {4001, 3001, 1334, 1001, 1}, {15, 15, 1, 1, 8},           {100, 100, 200, 200, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShrinkOnLoad(c[0], c[1], c[2], c[3]), c[4]) << c[2] << "x" << c[3];
}

TEST(FilterNamed, NamesUsersType) {
  EXPECT_EQ(FilterNamed("lanczos"), Filter::Lanczos3);
  EXPECT_EQ(FilterNamed("bilinear"), Filter::Triangle);
  EXPECT_EQ(FilterNamed("catmull-rom"), Filter::CatmullRom);
  EXPECT_EQ(FilterNamed("nearest"), Filter::Nearest);
  EXPECT_EQ(FilterNamed("Lanczos"), std::nullopt);
  for (const Filter filter : kSmooth) EXPECT_EQ(FilterNamed(FilterName(filter)), filter);
}

}  // namespace
}  // namespace imbrix
