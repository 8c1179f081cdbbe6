#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/pixels/ColorProfile.h"
#include "platform/Failure.h"
#include "tests/engine/codecs/OpenFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ForeignFixtures.h"

namespace imbrix {
namespace {

using test::Bytes;
using test::RgbaPixels;

std::unique_ptr<Decoder> Load(const Bytes& file, MetadataParts parts = MetadataParts::All) {
  if (!FormatOfData(file.data(), file.size())) throw Failure("no format");
  return test::OpenBytes(file, SIZE_MAX, parts);
}

Bytes Decoded(Decoder& image, Rgb background = {}) {
  return test::PixelsOf(test::DecodedWhole(image, 1, background));
}

Bytes Opaque(const RgbaPixels& pixels) {
  return test::Composited(pixels, 0, 0, 0);  // opaque pixels: their colour
}

constexpr Rgb kBlueish{0x20, 0x40, 0x80};

TEST(PngSource, GivesLibpngsEightBitLevelsOfEveryColourTypeOnTheBackground) {
  const struct {
    const char* name;
    int colorType, bitDepth;
    bool interlaced;
  } cases[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 8, false},
      {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"RGB 16 bits", PNG_COLOR_TYPE_RGB, 16, false},
      {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, false},
      {"grey 2 bits interlaced", PNG_COLOR_TYPE_GRAY, 2, true},
      {"grey 4 bits", PNG_COLOR_TYPE_GRAY, 4, false},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, false},
      {"grey 16 bits", PNG_COLOR_TYPE_GRAY, 16, true},
      {"grey and alpha", PNG_COLOR_TYPE_GA, 8, false},
      {"RGBA", PNG_COLOR_TYPE_RGBA, 8, false},
      {"RGBA interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
      {"RGBA 16 bits", PNG_COLOR_TYPE_RGBA, 16, false},
      {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"palette of 16 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    const test::PngFixture png =
        test::MakePng(37, 23, c.colorType, c.bitDepth, c.interlaced, ++seed);
    const auto image = Load(png.File);
    EXPECT_EQ(image->Width(), 37) << c.name;
    EXPECT_EQ(image->Height(), 23) << c.name;
    EXPECT_EQ(image->HasAlpha(),
              c.colorType == PNG_COLOR_TYPE_PALETTE || (c.colorType & PNG_COLOR_MASK_ALPHA) != 0)
        << c.name;
    EXPECT_EQ(Decoded(*image, kBlueish),
              test::Composited(png.Pixels, kBlueish.R, kBlueish.G, kBlueish.B))
        << c.name;
  }
}

TEST(PngSource, CarriesProfileExifAndXmpAndTellsAnAnimation) {
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  const Bytes icc =
      RgbProfile({0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.3127f, 0.329f}, ToneCurve::Gamma22);
  const test::PngFixture png =
      test::MakePng(8, 8, PNG_COLOR_TYPE_RGB, 8, false, 3, {icc, exif, "<x:xmpmeta/>", true});
  const auto image = Load(png.File);
  EXPECT_EQ(image->Metadata().Icc, icc);
  Bytes withHeader = {'E', 'x', 'i', 'f', 0, 0};
  withHeader.insert(withHeader.end(), exif.begin(), exif.end());
  EXPECT_EQ(image->Metadata().Exif, withHeader);
  ASSERT_EQ(image->Metadata().Xmp.size(), 1u);
  EXPECT_EQ(std::string(image->Metadata().Xmp[0].begin() + 29, image->Metadata().Xmp[0].end()),
            "<x:xmpmeta/>");
  EXPECT_TRUE(image->Animated());
  EXPECT_EQ(Decoded(*image), Opaque(png.Pixels));
  EXPECT_TRUE(Load(png.File, MetadataParts::OrientationAndProfile)->Metadata().Xmp.empty());
}

TEST(WebPSource, DecodesStillsAndTheFirstFrameOfAnAnimationOnTheBackground) {
  const RgbaPixels opaque = test::RgbaLike(41, 29, 5, false);
  const RgbaPixels clear = test::RgbaLike(41, 29, 6, true);
  EXPECT_EQ(Decoded(*Load(test::MakeWebP(opaque))), Opaque(opaque));
  EXPECT_EQ(Decoded(*Load(test::MakeWebP(clear)), kBlueish),
            test::Composited(clear, kBlueish.R, kBlueish.G, kBlueish.B));
  const auto animation = Load(test::MakeWebP(clear, true));
  EXPECT_TRUE(animation->Animated());
  EXPECT_EQ(Decoded(*animation, kBlueish),
            test::Composited(clear, kBlueish.R, kBlueish.G, kBlueish.B));
}

// The lossless decoder holds the whole picture as ARGB, beside the raster it fills: counted.
TEST(WebPSource, TheLosslessDecodersPictureIsCounted) {
  const RgbaPixels opaque = test::RgbaLike(41, 29, 5, false);
  const auto image = Load(test::MakeWebP(opaque));
  ASSERT_FALSE(image->HasAlpha());
  EXPECT_GE(image->DecoderMemory(), (std::uint64_t{1} << 20) + 4u * 41 * 29);
}

TEST(WebPSource, CarriesProfileExifAndXmp) {
  const Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes icc =
      RgbProfile({0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.3127f, 0.329f}, ToneCurve::Gamma22);
  const auto image =
      Load(test::WithWebPChunks(test::MakeWebP(test::RgbaLike(9, 9, 1, false)), icc, exif, "<x/>"));
  EXPECT_EQ(image->Metadata().Icc, icc);
  EXPECT_EQ(image->Metadata().Exif.size(), 6 + exif.size());
  ASSERT_EQ(image->Metadata().Xmp.size(), 1u);
  EXPECT_FALSE(image->Animated());
}

// libheif's encoders make the fixtures; a build of libheif without them skips these.
#define SKIP_WITHOUT(file) \
  if ((file).empty()) GTEST_SKIP() << "libheif has no encoder for this format here"

TEST(HeifSource, ShowsThePrimaryImageTurnedByItsOwnBoxes) {
  const RgbaPixels pixels = test::RgbaLike(48, 32, 7, false);
  for (const bool avif : {false, true})
    for (const int orientation : {1, 3, 6, 8, 2, 5}) {
      const Bytes file = test::MakeHeif(
          pixels, false, {.Avif = avif, .Orientation = orientation, .Thumbnail = !avif});
      SKIP_WITHOUT(file);
      const auto image = Load(file);
      EXPECT_EQ(image->Format(), avif ? ImageFormat::Avif : ImageFormat::Heic);
      const RgbaPixels shown = test::Turned(pixels, orientation);
      ASSERT_EQ(image->Width(), shown.Width) << orientation;
      ASSERT_EQ(image->Height(), shown.Height) << orientation;
      const test::Difference difference = test::Compare(Decoded(*image), Opaque(shown));
      EXPECT_LT(difference.Mean, avif ? 6.0 : 2.0) << orientation;  // through YCbCr
    }
}

// Turned, mirrored and cropped (irot, imir, clap): as shown, the crop's size turned. The coded
// picture (300 x 200) is much larger than the one shown, and is no hidden picture for that.
TEST(HeifSource, ATurnedMirroredAndCroppedAvifDecodesAsShown) {
  const auto image =
      Load(test::ReadBytes(IMBRIX_FUZZ_SEEDS "/FuzzHeif/rotated-mirrored-cropped.avif"));
  EXPECT_EQ(image->Width(), 11);
  EXPECT_EQ(image->Height(), 21);
  EXPECT_NO_THROW(Decoded(*image));
}

// Real files of another encoder list their turns before the coded size (libheif 1.15's header
// then says the coded size): as shown all the same, the header as the decode.
TEST(HeifSource, RealAvifFilesThatListTheirTurnsFirstAreSizedAsShown) {
  const struct {
    const char* file;
    std::int32_t width, height;
  } cases[] = {
      {"kimono.rotate90.avif", 722, 1024},
      {"kimono.mirror-vertical.rotate270.crop.avif", 385, 330},
  };
  for (const auto& c : cases) {
    const auto image = Load(test::ReadBytes(std::string(IMBRIX_TEST_DATA "/heif/") + c.file));
    EXPECT_EQ(image->Width(), c.width) << c.file;
    EXPECT_EQ(image->Height(), c.height) << c.file;
    EXPECT_NO_THROW(Decoded(*image)) << c.file;
  }
}

TEST(HeifSource, AvifWithAlphaOnTheBackground) {
  const RgbaPixels pixels = test::RgbaLike(40, 24, 8, true);
  const Bytes file = test::MakeHeif(pixels, true, {.Avif = true});
  SKIP_WITHOUT(file);
  const auto image = Load(file);
  EXPECT_EQ(image->Format(), ImageFormat::Avif);
  EXPECT_TRUE(image->HasAlpha());
  EXPECT_LT(test::Compare(Decoded(*image, kBlueish),
                          test::Composited(pixels, kBlueish.R, kBlueish.G, kBlueish.B))
                .Mean,
            2.0);
}

TEST(HeifSource, DisplayP3BecomesAProfileThatSrgbConvertsBy) {
  const Bytes file = test::MakeHeif(test::RgbaLike(16, 16, 9, false), false, {.Primaries = 12});
  SKIP_WITHOUT(file);
  const ByteVector icc = Load(file)->Metadata().Icc;
  ASSERT_FALSE(icc.empty());
  Raster raster(2, 1);
  const std::uint8_t colours[6] = {128, 128, 128, 200, 60, 40};  // grey, a P3 red
  std::memcpy(raster.Row(0), colours, 6);
  ASSERT_EQ(ConvertToSrgb(raster, icc), ProfileOutcome::Converted);
  const std::uint8_t* p = raster.Row(0);
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_NEAR(p[1], 128, 1);
  EXPECT_NEAR(p[2], 128, 1);
  EXPECT_GT(p[3], 200) << "P3's red lies beyond sRGB's";
  EXPECT_LT(p[4], 60);

  const Bytes plain = test::MakeHeif(test::RgbaLike(16, 16, 9, false), false, {.Primaries = 1});
  EXPECT_TRUE(Load(plain)->Metadata().Icc.empty()) << "sRGB needs no profile";
}

TEST(AnySource, DamagedAndCutFilesFailWithTheirDecodersWords) {
  const RgbaPixels pixels = test::RgbaLike(40, 30, 11, true);
  const Bytes files[] = {
      test::MakePng(40, 30, PNG_COLOR_TYPE_RGBA, 8, false, 4).File,
      test::MakePng(40, 30, PNG_COLOR_TYPE_RGB, 8, true, 4).File,
      test::MakeWebP(pixels),
      test::MakeWebP(pixels, true),
      test::MakeHeif(pixels, true, {}),
  };
  for (const Bytes& whole : files) {
    if (whole.empty()) continue;
    for (const std::size_t keep : {whole.size() / 2, whole.size() - 20, std::size_t{40}}) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
      try {
        const auto image = Load(cut);
        Decoded(*image);
        ADD_FAILURE() << "a file cut to " << keep << " of " << whole.size() << " decoded";
      } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()), "") << keep;
      }
    }
  }
}

// A PNG of another size: IHDR's width and height set, its CRC made again.
// The CRC of a chunk's type and data, as PNG has it after them.
std::uint32_t ChunkCrc(const std::uint8_t* from, const std::uint8_t* to) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (; from != to; ++from) {
    crc ^= *from;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

Bytes Resized(Bytes png, std::uint32_t width, std::uint32_t height) {
  PutBigEndian(&png[16], width);
  PutBigEndian(&png[20], height);
  PutBigEndian(&png[29], ChunkCrc(&png[12], &png[29]));
  return png;
}

// png with a chunk of this type and data after its header.
Bytes WithChunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk(8 + data.size() + 4);
  PutBigEndian(&chunk[0], static_cast<std::uint32_t>(data.size()));
  std::memcpy(&chunk[4], type, 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  PutBigEndian(&chunk[8 + data.size()], ChunkCrc(&chunk[4], &chunk[8 + data.size()]));
  Bytes out(png.begin(), png.begin() + 33);  // the signature and IHDR
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// libpng warns about a profile it cannot use; the pixels are whole, and no damage is counted.
TEST(PngSource, AWarningAboutMetadataIsNoDamage) {
  const test::PngFixture png = test::MakePng(8, 8, PNG_COLOR_TYPE_RGB, 8, false, 4);
  const Bytes iccp = {'b', 'a', 'd', 0, 0, 0x78, 0x9c, 1, 2, 3, 4, 5, 6};  // not deflate
  const auto image = Load(WithChunk(png.File, "iCCP", iccp));
  EXPECT_EQ(Decoded(*image), Opaque(png.Pixels));
  EXPECT_EQ(image->Warnings(), 0);
  EXPECT_TRUE(image->Metadata().Icc.empty());
}

TEST(AnySource, SizesThatNoDataCouldFillAreToldFromTheHeader) {
  const Bytes small = test::MakePng(8, 8, PNG_COLOR_TYPE_GRAY, 8, false, 1).File;
  EXPECT_FALSE(Load(small)->TooLittleData());
  EXPECT_THROW(Load(Resized(small, 70000, 8)), Failure) << "wider than a JPEG can be";
  // 60000 x 60000 from a few bytes: deflate cannot make that many rows of so little.
  const auto giant = Load(Resized(small, 60000, 60000));
  EXPECT_EQ(giant->Width(), 60000);
  EXPECT_TRUE(giant->TooLittleData());
}

// A text chunk that says it holds 2 GB in a file of 1.4 kB (found by FuzzPng): libpng would take
// the 2 GB before it found the end. Refused from the chunk list.
TEST(AnySource, AChunkLongerThanTheFileIsRefusedBeforeItsMemory) {
  EXPECT_THROW(Load(test::ReadBytes(IMBRIX_FUZZ_SEEDS "/FuzzPng/text-longer-than-the-file.png")),
               Failure);
}

// A HEIF whose hidden picture (its codec's frame) is 21704 x 63344 behind a primary image of
// 24 x 18: decoded as it says, it took 4 GB and 18 s.
TEST(AnySource, AHiddenPictureLargerThanThePrimaryIsRefusedBeforeItsMemory) {
  const auto image = Load(test::ReadBytes(IMBRIX_FUZZ_SEEDS "/FuzzHeif/hidden-huge-plane.heic"));
  EXPECT_EQ(image->Width(), 24);
  EXPECT_LT(image->DecoderMemory(), std::uint64_t{64} << 20);
  EXPECT_THROW(Decoded(*image), Failure);
}

}  // namespace
}  // namespace imbrix
