/*
 * Checks the EXIF, XMP and JPEG-segment handling behind a result's metadata: reading the
 * orientation with a fallback to upright, and rewriting EXIF for a result by dropping the
 * thumbnail, resetting the orientation, and stating the new size and colour space. It also covers
 * reading a date and camera model for names, resetting the orientation in XMP text, and gathering
 * a JPEG's segments within caps. EXIF fixtures come from helpers that lay entries out in a fixed
 * order, so the byte offsets these tests change follow that layout. Damaged or hostile input must
 * never cost the tags that can be read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/codecs/ImageMetadata.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegSegments.h"

namespace imbrix {
namespace {

using test::ExifSegment;

TEST(ExifOrientation, ReadsBothByteOrdersAndFallsBackOnAnythingDamaged) {
  const ByteVector good = ExifSegment(6);
  ByteVector pointsOutside = good;
  // Offsets count from the six-byte Exif header; four bytes into the TIFF header lies the first
  // IFD's offset.
  pointsOutside[6 + 4] = 0xF0;  // the first IFD far past the end
  ByteVector wrongType = good;
  // Past the eight-byte TIFF header come the two-byte entry count and the first entry's two-byte
  // tag, so this byte is that entry's type.
  wrongType[6 + 8 + 2 + 2] = 4;  // LONG instead of SHORT
  ByteVector manyEntries = good;
  // The comma assigns both bytes of the entry count; the single real entry must still be read,
  // giving 6.
  manyEntries[6 + 8] = 0xFF, manyEntries[6 + 9] = 0xFF;  // 65535 entries in a tiny block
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
  // Every failure gives 1, the upright value, including values outside 1 to 8. Cutting at 24 bytes
  // ends inside the first entry, which spans bytes 16 to 28.
  for (const auto& c : cases) EXPECT_EQ(ExifOrientation(c.exif), c.orientation) << c.guards;
}

TEST(ExifForResult, DropsTheThumbnailAndResetsTheOrientation) {
  const ByteVector thumbnail(300, 0xAB);
  const ByteVector exif = ExifSegment(6, false, thumbnail);
  const ByteVector result = ExifForResult(exif, {.TurnedUpright = true});
  EXPECT_EQ(ExifOrientation(result), 1);
  EXPECT_LT(result.size(), exif.size() - 250) << "the thumbnail at the end is cut off";
  // The thumbnail is filled with 0xAB, so no such byte may be left once it is dropped.
  EXPECT_EQ(std::count(result.begin(), result.end(), 0xAB), 0);
  EXPECT_EQ(ExifOrientation(ExifForResult(exif, {})), 6) << "kept where nothing was turned";
  // A TIFF part of two bytes is too short to rewrite, and the result is empty.
  EXPECT_TRUE(ExifForResult({'E', 'x', 'i', 'f', 0, 0, 1, 2}, {.TurnedUpright = true}).empty());
}

// What the result's pixels became is written into the EXIF that travels with them.
TEST(ExifForResult, SaysTheResultsSizeAndColourSpace) {
  const ByteVector exif = test::ExifBlock(
      {.Ifd0 = {test::ShortEntry(0x0112, 6), test::AsciiEntry(0x010F, "Camera maker")},
       .ExifIfd = {test::ShortEntry(0xA001, 0xFFFF), test::LongEntry(0xA002, 6000),
                   test::ShortEntry(0xA003, 4000)},
       .Interop = {test::AsciiEntry(0x0001, "R03")}});
  EXPECT_TRUE(ExifSaysAdobeRgb(exif));
  // The result is rewritten in place, keeping its size while the orientation, colour space and
  // dimensions change.
  const ByteVector result = ExifForResult(exif, {true, true, 800, 1200});
  EXPECT_EQ(result.size(), exif.size());
  EXPECT_EQ(ExifOrientation(result), 1);
  EXPECT_FALSE(ExifSaysAdobeRgb(result));
  const auto has = [&result](std::initializer_list<std::uint8_t> bytes) {
    return std::search(result.begin(), result.end(), bytes.begin(), bytes.end()) != result.end();
  };
  EXPECT_TRUE(has({0x01, 0xA0, 3, 0, 1, 0, 0, 0, 1, 0})) << "ColorSpace sRGB";
  EXPECT_TRUE(has({0x02, 0xA0, 4, 0, 1, 0, 0, 0, 0x20, 0x03, 0, 0})) << "PixelXDimension 800";
  EXPECT_TRUE(has({0x03, 0xA0, 3, 0, 1, 0, 0, 0, 0xB0, 0x04})) << "PixelYDimension 1200";
  EXPECT_TRUE(has({'R', '9', '8', 0}));
  EXPECT_TRUE(has({'C', 'a', 'm', 'e', 'r', 'a'}));
  // With both flags false the pixels were neither turned nor converted, so the colour space stays
  // as it was.
  EXPECT_EQ(ExifForResult(exif, {false, false, 800, 1200}).size(), exif.size());
  EXPECT_TRUE(ExifSaysAdobeRgb(ExifForResult(exif, {false, false, 800, 1200})))
      << "unconverted pixels are still Adobe RGB";
}

// What a result's name takes from EXIF: a date that reads as one, the model as written.
TEST(ExifDateTaken, ReadsDateTimeOriginalAndRefusesWhatIsNoDate) {
  const auto withDate = [](const std::string& text) {
    // The model is stored with spaces around it, to check below that it is returned as written.
    return test::ExifBlock({.Ifd0 = {test::AsciiEntry(0x0110, "  EOS R5 ")},
                            .ExifIfd = {test::AsciiEntry(0x9003, text)}});
  };
  EXPECT_EQ(ExifDateTaken(withDate("2024:07:31 18:05:09")), (ExifDate{2024, 7, 31, 18, 5, 9}));
  // A date must have numbers, colons and a time in range; zeros, blanks, dashes, month 13, hour
  // 24, a date without a time and an empty text are all refused.
  for (const char* bad : {"0000:00:00 00:00:00", "    :  :     :  :  ", "2024-07-31 18:05:09",
                          "2024:13:01 00:00:00", "2024:07:31 24:00:00", "2024:07:31", ""})
    EXPECT_FALSE(ExifDateTaken(withDate(bad))) << bad;
  EXPECT_FALSE(ExifDateTaken(ExifSegment(6))) << "no EXIF IFD";
  EXPECT_FALSE(ExifDateTaken({}));
  EXPECT_EQ(ExifCameraModel(withDate("")), "  EOS R5 ");
  EXPECT_EQ(ExifCameraModel(test::ExifBlock({.Ifd0 = {test::AsciiEntry(0x0110, "X1")}})), "X1")
      << "four bytes or fewer lie in the entry";
  EXPECT_EQ(ExifCameraModel(ExifSegment(6)), "");
  ByteVector cut = withDate("2024:07:31 18:05:09");
  const std::string_view year = "2024:";
  // Everything after the year's four digits is cut away, so the date entry's count runs past the
  // block's end.
  cut.erase(std::search(cut.begin(), cut.end(), year.begin(), year.end()) + 4, cut.end());
  EXPECT_FALSE(ExifDateTaken(cut)) << "the date's text runs past the end";
}

// Hostile EXIF: what it claims must not cost the photo's own tags, nor be applied.
TEST(ExifForResult, HostileOffsetsAndTypesLeaveTheTagsIntact) {
  const ByteVector thumbnail(40, 0xAB);
  const auto withThumbnailAt = [&thumbnail](long long start) {
    return test::ExifBlock(
        {.Ifd0 = {test::ShortEntry(0x0112, 6), test::AsciiEntry(0x010F, "Camera maker")},
         .Thumbnail = thumbnail,
         .ThumbnailStart = start});
  };
  // Each start points the thumbnail's offset into bytes that the header or IFD0 also use. Wiping
  // there would destroy the tags, so those bytes must stay.
  for (const long long start : {0LL, 8LL, 20LL}) {  // the header, IFD0, a value of IFD0
    const ByteVector result = ExifForResult(withThumbnailAt(start), {});
    EXPECT_EQ(ExifOrientation(result), 6) << start;
    EXPECT_NE(std::search(result.begin(), result.end(), thumbnail.begin(), thumbnail.begin() + 8),
              result.end())
        << "bytes that are not only the thumbnail's stay: " << start;
    const std::string maker = "Camera maker";
    EXPECT_NE(std::search(result.begin(), result.end(), maker.begin(), maker.end()), result.end());
  }
  const ByteVector own = ExifForResult(withThumbnailAt(-1), {});
  // Here the thumbnail has bytes that nothing else uses, and every one of them is removed.
  EXPECT_EQ(std::count(own.begin(), own.end(), 0xAB), 0) << "a thumbnail of its own is wiped";

  // An orientation of three values holds an offset, not an orientation.
  const ByteVector threeValues = test::ExifBlock({.Ifd0 = {{0x0112, 3, 3, {6, 0, 0, 0, 0, 0}}}});
  EXPECT_EQ(ExifOrientation(threeValues), 1);
  EXPECT_EQ(ExifForResult(threeValues, {.TurnedUpright = true}), threeValues);
}

TEST(OrientationExif, HoldsOnlyTheOrientation) {
  for (int orientation = 1; orientation <= 8; ++orientation)
    EXPECT_EQ(ExifOrientation(OrientationExif(orientation)), orientation);
  // Holding only the orientation keeps the block within 96 bytes.
  EXPECT_LE(OrientationExif(6).size(), 96u);
}

TEST(XmpTurnedUpright, ResetsTheOrientationInEitherForm) {
  // The 29 bytes are the identifier text plus its terminating zero, which precede the XMP packet.
  const std::string id("http://ns.adobe.com/xap/1.0/", 29);
  const struct {
    std::string xmp, expected;
  } cases[] = {
      {R"(<rdf:Description tiff:Orientation="6" tiff:Make="x"/>)",
       R"(<rdf:Description tiff:Orientation="1" tiff:Make="x"/>)"},
      {"<tiff:Orientation> 8 </tiff:Orientation>", "<tiff:Orientation> 1 </tiff:Orientation>"},
      {"tiff:Orientation = '3'", "tiff:Orientation = '1'"},
      {R"(tiff:Orientation="16")", R"(tiff:Orientation="16")"},
      {R"(exif:PixelXDimension="6")", R"(exif:PixelXDimension="6")"},
  };
  // The attribute form, the element form with spaces, and single quotes with a spaced equals sign
  // are each reset. A value of 16 and another property's 6 stay as they were.
  for (const auto& c : cases) {
    const std::string in = id + c.xmp, out = id + c.expected;
    EXPECT_EQ(XmpTurnedUpright(ByteVector(in.begin(), in.end())),
              ByteVector(out.begin(), out.end()))
        << c.xmp;
  }
}

TEST(ReadJpegMetadata, SegmentsProfileChunksAndDamage) {
  const auto jpeg = test::ReadBytes(test::MakeJpeg(test::TempDir() / "x.jpg", 16, 16));
  ByteVector icc1 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2, 'a', 'b'};
  // The byte after ICC_PROFILE and its zero is the chunk's number, and the next is the chunk
  // count: chunk 2 of 2 here, chunk 1 of 2 above.
  ByteVector icc2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 2, 2, 'c'};
  const ByteVector xmp = [] {
    const std::string text = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x/>";
    return ByteVector(text.begin(), text.end());
  }();
  const ByteVector comment = {'h', 'i'};
  // Chunks out of order are joined in their numbers' order.
  ImageMetadata m = ReadJpegMetadata(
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
  // Chunk 2 of 2 without chunk 1 marks the profile damaged and keeps none of it.
  const auto missing = test::WithSegments(jpeg, {{0xE2, icc2}});
  m = ReadJpegMetadata(missing.data(), missing.size());
  EXPECT_TRUE(m.IccDamaged);
  EXPECT_TRUE(m.Icc.empty());
  // A segment whose length runs past the end of the data is not read.
  auto cut = test::WithSegments(jpeg, {{0xE1, ExifSegment(6)}});
  // Thirty bytes end inside the EXIF segment, whose stated length then runs past the data.
  m = ReadJpegMetadata(cut.data(), 30);
  EXPECT_TRUE(m.Exif.empty());
  // Junk EXIF before a readable one: the readable one.
  const ByteVector junk = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0};
  const auto twice = test::WithSegments(jpeg, {{0xE1, junk}, {0xE1, ExifSegment(3)}});
  m = ReadJpegMetadata(twice.data(), twice.size());
  EXPECT_EQ(ExifOrientation(m.Exif), 3);
  EXPECT_FALSE(m.ExifUnreadable);
  const auto onlyJunk = test::WithSegments(jpeg, {{0xE1, junk}});
  // Only when no readable EXIF follows is the unreadable one flagged.
  EXPECT_TRUE(ReadJpegMetadata(onlyJunk.data(), onlyJunk.size()).ExifUnreadable);
}

// A file of many small segments costs what is kept, not what it claims.
TEST(ReadJpegMetadata, KeepsXmpAndCommentsUpToTheCaps) {
  const auto jpeg = test::ReadBytes(test::MakeJpeg(test::TempDir() / "x.jpg", 16, 16));
  // Five more empty comments than the cap allows. Only the cap's count are kept, and their
  // footprint stays under 100 bytes each.
  std::vector<std::pair<int, ByteVector>> segments(kMaxKeptSegments + 5, {0xFE, ByteVector{}});
  const auto many = test::WithSegments(jpeg, segments);
  ImageMetadata m = ReadJpegMetadata(many.data(), many.size());
  EXPECT_EQ(m.Comments.size(), kMaxKeptSegments);
  EXPECT_TRUE(m.Capped);
  EXPECT_LT(m.Footprint(), kMaxKeptSegments * 100);
  // Asking only for orientation and profile skips comments altogether, so no cap is reached.
  m = ReadJpegMetadata(many.data(), many.size(), MetadataParts::OrientationAndProfile);
  EXPECT_TRUE(m.Comments.empty());
  EXPECT_FALSE(m.Capped);
  const std::vector<std::pair<int, ByteVector>> large(300, {0xFE, ByteVector(65000, 'c')});
  const auto big = test::WithSegments(jpeg, large);
  m = ReadJpegMetadata(big.data(), big.size());
  // The byte cap governs here, and integer division gives how many whole 65000-byte comments fit
  // within it.
  EXPECT_EQ(m.Comments.size(), kMaxKeptBytes / 65000);
  EXPECT_TRUE(m.Capped);
}

}  // namespace
}  // namespace imbrix
