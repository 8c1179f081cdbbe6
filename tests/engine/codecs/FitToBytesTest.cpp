/*
 * Checks two ways of meeting a byte limit: a search for the highest JPEG quality whose encode
 * fits, and a size estimate that shrinks a picture's sides toward the limit. The fixture builds a
 * photo-like 320 x 240 raster and one JPEG encoder afresh for each test. SizeAt encodes that same
 * raster at a single quality, so the search's choices can be checked against direct encodes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/codecs/FitToBytes.h"
#include "engine/pixels/Raster.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

class FitToBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::Pixels pixels = test::PhotoLike(320, 240, 7);
    // A single copy from the first row relies on the raster's rows lying one after another, with
    // as many bytes as the fixture's pixels hold.
    std::memcpy(picture.Row(0), pixels.Data.data(), pixels.Data.size());
  }
  // Encodes with empty metadata, as the search below does, so the sizes compare like for like.
  std::uint64_t SizeAt(int quality) { return jpeg->Encode(picture, {}, quality).Size(); }
  Raster picture{320, 240};
  std::unique_ptr<Encoder> jpeg = MakeEncoder(ImageFormat::Jpeg);
};

// The highest quality that fits, one step more does not; the result in hand is that quality's.
TEST_F(FitToBytes, TheBestQualityThatFitsInAHandfulOfEncodes) {
  const std::uint64_t at90 = SizeAt(90), at40 = SizeAt(40);
  ASSERT_GT(at90, at40);
  // The limits run from above the top quality's size, through exactly it and one byte under, to
  // exactly the lowest quality's size, so each one has a quality between 40 and 90 that fits.
  for (const std::uint64_t limit :
       {at90 + 1000, at90, at90 - 1, (at90 + at40) / 2, at40 + (at90 - at40) / 10, at40}) {
    const Fitted fitted = EncodeWithin(*jpeg, picture, {}, 90, 40, limit);
    const std::vector<std::uint8_t> result(fitted.Data.Data(),
                                           fitted.Data.Data() + fitted.Data.Size());
    EXPECT_TRUE(fitted.Met) << limit;
    EXPECT_LE(result.size(), limit);
    // Seven encodes is far fewer than the 51 qualities from 40 to 90, so trying them one by one
    // would fail this check.
    EXPECT_LE(fitted.Encodes, 7) << limit;
    if (fitted.Quality < 90) {
      // A result below 90 has a next step up; that step not fitting proves no higher quality was
      // skipped.
      EXPECT_GT(SizeAt(fitted.Quality + 1), limit) << "quality " << fitted.Quality;
    }
    // The bytes handed back must be the chosen quality's own encode, not the last one the search
    // happened to try.
    EXPECT_EQ(SizeAt(fitted.Quality), result.size()) << "the result is that quality's";
  }
}

TEST_F(FitToBytes, WhatCannotFitLeavesTheLowestQualityInHand) {
  const std::uint64_t at40 = SizeAt(40);
  // One byte under the lowest quality's size: nothing fits, and the quality-40 encode is still
  // returned in full.
  Fitted fitted = EncodeWithin(*jpeg, picture, {}, 90, 40, at40 - 1);
  EXPECT_FALSE(fitted.Met);
  EXPECT_EQ(fitted.Quality, 40);
  EXPECT_EQ(fitted.Data.Size(), at40);
  // A lowest quality above the quality: the quality alone is tried.
  fitted = EncodeWithin(*jpeg, picture, {}, 30, 60, 100);
  EXPECT_FALSE(fitted.Met);
  EXPECT_EQ(fitted.Quality, 30);
  EXPECT_EQ(fitted.Encodes, 1);
}

TEST(ShrinkToward, BothSidesByTheRootOfTheExcessWithAMargin) {
  const struct {
    std::int32_t width, height;
    std::uint64_t bytes, max;
    std::int32_t newWidth, newHeight;
  } cases[] = {
      {4000, 3000, 400000, 100000, 1800, 1350},  // four times too large: half, less 10 %
      {1000, 1000, 1001, 1000, 899, 899},
      {1000, 10, 100, 99, 895, 8},
      {2, 1, 5000, 1000, 1, 1},  // a side of one pixel stays one
      {1, 1, 5000, 1000, 1, 1},
  };
  // The sides are truncated, not rounded: 1000 x 1000 at 1001 bytes for 1000 gives the root of
  // 1000/1001, about 0.9995, times 0.9 for the margin, so 899.55, which is kept as 899.
  for (const auto& c : cases) {
    const ShrunkSize size = ShrinkToward(c.width, c.height, c.bytes, c.max);
    EXPECT_EQ(size.Width, c.newWidth) << c.width;
    EXPECT_EQ(size.Height, c.newHeight) << c.width;
  }
}

}  // namespace
}  // namespace imbrix
