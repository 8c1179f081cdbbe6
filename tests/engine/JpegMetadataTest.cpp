/*
 * Tests the EXIF orientation reader, the EXIF rewrite used for results, and the reader that
 * gathers EXIF, XMP, ICC and comment segments from a JPEG buffer. Damaged EXIF blocks are made by
 * patching single bytes at offsets past the 6-byte "Exif\0\0" header: +4 is the first IFD offset,
 * +8 the entry count, and +8+2+2 the type of the first entry. Any block that cannot be read yields
 * orientation 1.
 */
#include <gtest/gtest.h>

#include "engine/JpegMetadata.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegSegments.h"

namespace imbrix {
namespace {

using test::ExifSegment;

TEST(ExifOrientation, ReadsBothByteOrdersAndFallsBackOnAnythingDamaged) {
  const ByteVector good = ExifSegment(6);
  ByteVector pointsOutside = good;
  pointsOutside[6 + 4] = 0xF0;  // the first IFD far past the end
  ByteVector wrongType = good;
  wrongType[6 + 8 + 2 + 2] = 4;  // LONG instead of SHORT
  ByteVector manyEntries = good;
  manyEntries[6 + 8] = 0xFF, manyEntries[6 + 9] = 0xFF;  // 65535 entries in a tiny block
  // Values outside 1..8, such as 0 and 9, fall back to 1, as does each damaged block. An entry
  // count that overruns the block still yields the entries that fit.
  const struct {
    const char* guards;
    ByteVector exif;
    int orientation;
  } cases[] = {
      {"little-endian", good, 6},
      {"big-endian", ExifSegment(8, true), 8},
      {"every value", ExifSegment(3), 3},
      {"out of range", ExifSegment(9), 1},
      {"zero", ExifSegment(0), 1},
      {"none", {}, 1},
      {"only the header", ByteVector(good.begin(), good.begin() + 10), 1},
      {"cut inside the entry", ByteVector(good.begin(), good.begin() + 24), 1},
      {"IFD outside the block", pointsOutside, 1},
      {"wrong type", wrongType, 1},
      {"an entry count past the end: the entries that are there", manyEntries, 6},
      {"not TIFF", {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ExifOrientation(c.exif), c.orientation) << c.guards;
}

TEST(ExifForResult, DropsTheThumbnailAndResetsTheOrientation) {
  const ByteVector thumbnail(300, 0xAB);
  const ByteVector exif = ExifSegment(6, false, thumbnail);
  // With true, the orientation is reset to 1 and the trailing thumbnail is dropped; with false,
  // the orientation is kept. A block too short to hold a TIFF header gives an empty result.
  const ByteVector result = ExifForResult(exif, true);
  EXPECT_EQ(ExifOrientation(result), 1);
  // Dropping a 300-byte thumbnail must shrink the block by more than 250 bytes, and no 0xAB filler
  // byte may survive.
  EXPECT_LT(result.size(), exif.size() - 250) << "the thumbnail at the end is cut off";
  EXPECT_EQ(std::count(result.begin(), result.end(), 0xAB), 0);
  EXPECT_EQ(ExifOrientation(ExifForResult(exif, false)), 6) << "kept where nothing was turned";
  EXPECT_TRUE(ExifForResult({'E', 'x', 'i', 'f', 0, 0, 1, 2}, true).empty());
}

TEST(ReadJpegMetadata, SegmentsProfileChunksAndDamage) {
  const auto jpeg = test::ReadBytes(test::MakeJpeg(test::TempDir() / "x.jpg", 16, 16));
  // Each ICC chunk carries "ICC_PROFILE\0", then its chunk number and the chunk count. So icc1 is
  // chunk 1 of 2 holding "ab", and icc2 is chunk 2 of 2 holding "c".
  ByteVector icc1 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2, 'a', 'b'};
  ByteVector icc2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 2, 2, 'c'};
  const ByteVector xmp = [] {
    // The length 29 keeps the terminating NUL of the 28-character namespace, which is part of the
    // XMP identifier.
    const std::string text = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x/>";
    return ByteVector(text.begin(), text.end());
  }();
  const ByteVector comment = {'h', 'i'};
  // Chunks out of order are joined in their numbers' order.
  JpegMetadata m = ReadJpegMetadata(
      test::WithSegments(
          jpeg, {{0xE2, icc2}, {0xE1, ExifSegment(5)}, {0xE2, icc1}, {0xE1, xmp}, {0xFE, comment}})
          .data(),
      jpeg.size() + 100);
  EXPECT_FALSE(m.IccDamaged);
  EXPECT_EQ(m.Icc, (ByteVector{'a', 'b', 'c'}));
  EXPECT_EQ(ExifOrientation(m.Exif), 5);
  ASSERT_EQ(m.Xmp.size(), 1u);
  ASSERT_EQ(m.Comments.size(), 1u);
  EXPECT_EQ(m.Comments[0], comment);
  // With only chunk 2 of 2 present, the profile cannot be assembled: IccDamaged is set and no
  // partial bytes are kept.
  const auto missing = test::WithSegments(jpeg, {{0xE2, icc2}});
  m = ReadJpegMetadata(missing.data(), missing.size());
  EXPECT_TRUE(m.IccDamaged);
  EXPECT_TRUE(m.Icc.empty());
  // A segment whose length runs past the end of the data is not read.
  auto cut = test::WithSegments(jpeg, {{0xE1, ExifSegment(6)}});
  m = ReadJpegMetadata(cut.data(), 30);
  EXPECT_TRUE(m.Exif.empty());
}

}  // namespace
}  // namespace imbrix
