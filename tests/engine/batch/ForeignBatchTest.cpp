#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "engine/pixels/ColorProfile.h"
#include "engine/pixels/Stretch.h"
#include "tests/engine/batch/BatchFixture.h"
#include "tests/engine/batch/RunSteps.h"
#include "tests/engine/codecs/OpenFile.h"
#include "tests/support/ForeignFixtures.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix::test {
namespace {

std::unique_ptr<Decoder> LoadFile(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  const std::optional<ImageFormat> format = FormatOfData(bytes.data(), bytes.size());
  if (!format || *format == ImageFormat::Jpeg) throw std::runtime_error("not foreign: " + path);
  return OpenBytes(bytes);
}

Raster DecodedFile(const std::string& path, Rgb background = {}) {
  return DecodedWhole(*LoadFile(path), 1, background);
}

// Three bands of pure colour, red, green and blue, side by side (or one above the other).
RgbaPixels Bands(bool across) {
  RgbaPixels pixels{across ? 300 : 100, across ? 100 : 300, {}};
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x) {
      const int band = (across ? x : y) / 100;
      pixels.Data.insert(pixels.Data.end(),
                         {std::uint8_t(band == 0 ? 255 : 0), std::uint8_t(band == 1 ? 255 : 0),
                          std::uint8_t(band == 2 ? 255 : 0), 255});
    }
  return pixels;
}

// The colour of a result's pixel, as 0xRRGGBB.
int ColourAt(const Raster& raster, std::int32_t x, std::int32_t y) {
  const std::uint8_t* pixel = raster.Row(y) + 3 * x;
  return pixel[0] << 16 | pixel[1] << 8 | pixel[2];
}

// Exactly the box, cropped or placed where the gravity says: lossless in and out, so that the
// bands show which part was kept, to the pixel.
TEST_F(BatchTest, FillCropsAndPadPlacesWhereTheGravitySays) {
  WriteBytes(In("across.webp"), MakeWebP(Bands(true)));
  WriteBytes(In("down.webp"), MakeWebP(Bands(false)));
  // Stored across, shown turned a quarter clockwise: its left band is on top.
  WriteBytes(In("turned.webp"), WithWebPChunks(MakeWebP(Bands(true)), {}, ExifSegment(6), ""));
  settings.Output.Formats = kAllFormats;
  settings.Output.Output = ImageFormat::Png;
  settings.Output.AutoOrient = true;
  settings.Sizing.Mode = SizingMode::smSize;
  settings.Sizing.SizeX = 100;
  settings.Sizing.SizeY = 100;
  settings.Replace = ReplacePolicy::Always;
  constexpr int kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
  const struct {
    Gravity gravity;
    int across, down;  // the band that fills a 100 x 100 box
  } fills[] = {
      {Gravity::Centre, kGreen, kGreen},  {Gravity::North, kGreen, kRed},
      {Gravity::NorthEast, kBlue, kRed},  {Gravity::East, kBlue, kGreen},
      {Gravity::SouthEast, kBlue, kBlue}, {Gravity::South, kGreen, kBlue},
      {Gravity::SouthWest, kRed, kBlue},  {Gravity::West, kRed, kGreen},
      {Gravity::NorthWest, kRed, kRed},
  };
  settings.Output.Fit = Fit::Fill;
  for (const auto& c : fills) {
    settings.Output.Anchor = c.gravity;
    ASSERT_EQ(Run().Written, 3) << GravityName(c.gravity);
    for (const auto& [name, colour] :
         {std::pair{"across.png", c.across}, {"down.png", c.down}, {"turned.png", c.down}}) {
      const Raster result = DecodedFile(Out(name));
      ASSERT_EQ(result.Width(), 100);
      ASSERT_EQ(result.Height(), 100);
      for (const auto& [x, y] : {std::pair{0, 0}, {99, 99}, {0, 99}, {50, 50}})
        EXPECT_EQ(ColourAt(result, x, y), colour) << GravityName(c.gravity) << " " << name;
    }
  }
  // Padded: the bands shrunk to 100 x 33, on the background above, between or below.
  settings.Output.Fit = Fit::Pad;
  settings.Output.Background = {0x20, 0x40, 0x80};
  const struct {
    Gravity gravity;
    int top;  // the first line of the photo
  } pads[] = {{Gravity::North, 0}, {Gravity::Centre, 33}, {Gravity::South, 67}};
  for (const auto& c : pads) {
    settings.Output.Anchor = c.gravity;
    ASSERT_EQ(Run().Written, 3);
    const Raster result = DecodedFile(Out("across.png"));
    ASSERT_EQ(result.Width(), 100);
    ASSERT_EQ(result.Height(), 100);
    for (std::int32_t y = 0; y < 100; ++y) {
      const bool photo = y >= c.top && y < c.top + 33;
      EXPECT_EQ(ColourAt(result, 0, y), photo ? kRed : 0x204080) << y;
      EXPECT_EQ(ColourAt(result, 99, y), photo ? kBlue : 0x204080) << y;
    }
  }
}

// The file's pixels with their alpha, as RGBA.
Raster DecodedWithAlpha(const std::string& path) {
  const std::unique_ptr<Decoder> decoder = LoadFile(path);
  Raster raster(decoder->Width(), decoder->Height(), SIZE_MAX, 4, decoder->HasAlpha());
  if (!decoder->HasAlpha()) throw std::runtime_error("no alpha: " + path);
  decoder->DecodeInto(raster, 1, {});
  return raster;
}

// Transparent black on the left half, opaque white on the right: resized smoothly, the edge
// fades in alpha but stays white, and the transparency reaches WebP and PNG results unless a
// background is asked for; JPEG results lie on it, as ever.
TEST_F(BatchTest, TransparencyIsKeptInWebPAndPngWithoutDarkEdges) {
  RgbaPixels pixels{64, 32, {}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t level = x < 32 ? 0 : 255;
      pixels.Data.insert(pixels.Data.end(), {level, level, level, level});
    }
  WriteBytes(In("a.webp"), MakeWebP(pixels));
  settings.Output.Formats = kAllFormats;
  settings.Output.Scaling = Filter::Lanczos3;
  settings.Replace = ReplacePolicy::Always;
  for (const auto& [output, name] :
       {std::pair{ImageFormat::WebP, "a.webp"}, std::pair{ImageFormat::Png, "a.png"}}) {
    settings.Output.Output = output;
    settings.Output.Encoding.Lossless = true;
    settings.Output.Background.reset();
    ASSERT_EQ(Run().Written, 1) << name;
    const Raster result = DecodedWithAlpha(Out(name));
    ASSERT_EQ(result.Width(), 32);
    int edge = 0;
    for (std::int32_t x = 0; x < 32; ++x) {
      const std::uint8_t* pixel = result.Row(8) + 4 * x;
      if (x < 12 || x >= 20) {
        EXPECT_EQ(pixel[3], x < 12 ? 0 : 255) << name << " " << x;
      }
      if (pixel[3] > 0 && pixel[3] < 255) ++edge;
      if (pixel[3] > 0) {
        EXPECT_GE(pixel[0], 250) << name << " " << x << ": no dark fringe";
      }
    }
    EXPECT_GT(edge, 0) << name << ": the edge is resampled, not cut";
    // Asked for a background, the result is flat on it.
    settings.Output.Background = Rgb{0, 0, 255};
    ASSERT_EQ(Run().Written, 1) << name;
    EXPECT_FALSE(LoadFile(Out(name))->HasAlpha()) << name;
    EXPECT_EQ(ColourAt(DecodedFile(Out(name)), 2, 8), 0x0000FF) << name;
  }
  // Padded, the border is transparent too.
  settings.Output.Background.reset();
  settings.Output.Output = ImageFormat::Png;
  settings.Sizing.Mode = SizingMode::smSize;
  settings.Sizing.SizeX = 40;
  settings.Sizing.SizeY = 40;
  settings.Output.Fit = Fit::Pad;
  ASSERT_EQ(Run().Written, 1);
  const Raster padded = DecodedWithAlpha(Out("a.png"));
  EXPECT_EQ(padded.Row(0)[4 * 39 + 3], 0) << "the border";
  EXPECT_EQ(padded.Row(20)[4 * 39 + 3], 255) << "the photo's white half";
}

// A mixed folder: what a run takes and what it says about the rest.
// Results of one transparent source share its decodes only where their pixels are the same:
// a smooth filter's colour weighed by alpha, nearest neighbour's as it is, a JPEG's on white.
TEST_F(BatchTest, SeveralResultsOfATransparentSourceAreEachTheBytesOfTheirOwnRun) {
  WriteBytes(In("a.webp"), MakeWebP(RgbaLike(200, 150, 7, true)));
  const std::string run = "--formats webp --output-format png --filter lanczos3 --percent 50";
  const std::vector<std::string> also = {"--filter nearest", "--output-format jpeg",
                                         "--output-format webp --lossless --percent 30",
                                         "--filter mitchell"};
  BatchSettings together = settings;
  ApplyOptions(together, run);
  for (std::size_t k = 0; k <= also.size(); ++k) {
    BatchSettings own = together;
    own.Also.clear();
    if (k > 0) ApplyOptions(own, also[k - 1]);
    own.TargetDir = dir / ("alone" + std::to_string(k));
    ASSERT_EQ(Batch(own, events, memory, stop).Run().Written, 1) << k;
    if (k > 0) together.Also.push_back(also[k - 1] + " --to " + (dir / ("t" + std::to_string(k))));
  }
  ASSERT_EQ(Batch(together, events, memory, stop).Run().Written, 5);
  for (std::size_t k = 0; k <= also.size(); ++k)
    EXPECT_EQ(Results(k == 0 ? OutDir() : dir / ("t" + std::to_string(k))),
              Results(dir / ("alone" + std::to_string(k))))
        << (k == 0 ? run : also[k - 1]);
}

TEST_F(BatchTest, TheWindowsRunCountsPicturesOfOtherFormatsAndTakesThemWithFormats) {
  const PngFixture png = MakePng(60, 40, PNG_COLOR_TYPE_RGB, 8, false, 1);
  MakeJpeg(In("a.jpg"), 60, 40);
  WriteBytes(In("b.png"), png.File);
  WriteBytes(In("c.webp"), MakeWebP(RgbaLike(60, 40, 2, false)));
  WriteBytes(In("png-named.jpg"), png.File);  // taken by its name, refused by its content
  WriteText(In("notes.txt"), "no picture");
  BatchSummary summary = Run();
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(summary.OtherFormats, 3);
  EXPECT_EQ(summary.NotPictures, 0);
  EXPECT_EQ(Entries(OutDir()), 1u);

  std::filesystem::remove_all(OutDir());
  settings.Output.Formats = kAllFormats;
  summary = Run();
  EXPECT_EQ(summary.Written, 4);
  EXPECT_EQ(summary.NotPictures, 1) << "notes.txt";
  EXPECT_EQ(summary.OtherFormats, 0);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "png-named.jpg"})
    EXPECT_EQ(Width(Out(name)), 30) << name;

  std::filesystem::remove_all(OutDir());
  settings.Output.Formats = FormatBit(ImageFormat::Jpeg) | FormatBit(ImageFormat::Png);
  summary = Run();
  EXPECT_EQ(summary.Written, 3);
  EXPECT_EQ(summary.OtherFormats, 1) << "c.webp";
}

// Phones export a photo twice: "IMG_1.PNG" beside "IMG_1.jpg" would both give "IMG_1.jpg".
TEST_F(BatchTest, ASourceRenamedOntoAnotherSourcesResultFailsInsteadOfReplacingIt) {
  WriteBytes(In("b.png"), MakePng(60, 40, PNG_COLOR_TYPE_RGB, 8, false, 5).File);
  MakeJpeg(In("b.jpg"), 80, 40);
  settings.Output.Formats = kAllFormats;
  settings.Replace = ReplacePolicy::Always;
  for (const int jobs : {1, 2}) {
    settings.Jobs = jobs;
    RecordingEvents sink;
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(summary.Written, 1);
    EXPECT_EQ(summary.Failed, 1);
    EXPECT_EQ(Width(Out("b.jpg")), 40) << "the JPEG's own result, whatever the order";
    ASSERT_EQ(sink.Only("problem").size(), 1u);
    EXPECT_NE(sink.Only("problem")[0].find("is the result of b.jpg already"), std::string::npos)
        << sink.Only("problem")[0];
  }
  // Run again for what is not up to date: the PNG never had a result of its own, and is none.
  settings.UpdateOnly = true;
  RecordingEvents again;
  const BatchSummary summary = Run(again);
  EXPECT_EQ(summary.UpToDate, 1) << "b.jpg";
  EXPECT_EQ(summary.Failed, 1) << "b.png fails again, never up to date";
}

// What the result's encoder cannot take is refused before the photo is decoded, so that a dry
// run says what the run does: CMYK into a format without CMYK, unless its profile makes it RGB.
TEST_F(BatchTest, ACmykPhotoIntoAFormatWithoutCmykFailsInTheDryRunAsInTheRun) {
  WriteBytes(In("ink.jpg"), EncodeWithLibjpeg(PhotoLike(40, 30, 1, 4), JCS_CMYK));
  settings.Replace = ReplacePolicy::Always;
  for (const ImageFormat output : {ImageFormat::WebP, ImageFormat::Png, ImageFormat::Jpeg}) {
    settings.Output.Output = output;
    settings.Output.ConvertToSrgb = true;  // without a profile, nothing converts the inks
    for (const bool dryRun : {true, false}) {
      settings.DryRun = dryRun;
      RecordingEvents sink;
      const BatchSummary summary = Run(sink);
      const bool takesCmyk = output == ImageFormat::Jpeg;
      EXPECT_EQ(summary.Failed, takesCmyk ? 0 : 1) << FormatName(output) << dryRun;
      EXPECT_EQ(summary.Planned + summary.Written, takesCmyk ? 1 : 0) << FormatName(output);
      const bool said = std::any_of(sink.Lines.begin(), sink.Lines.end(), [](const auto& line) {
        return line.find("only when it is converted to sRGB") != std::string::npos;
      });
      EXPECT_EQ(said, !takesCmyk) << FormatName(output);
    }
  }
}

// A result larger than its format holds (WebP counts 14 bits a side) is refused before the
// decode, in the dry run as in the run, not by the encoder after it.
TEST_F(BatchTest, AResultTallerThanItsFormatHoldsFailsInTheDryRunAsInTheRun) {
  WriteBytes(In("tall.png"), MakePng(8, 16400, PNG_COLOR_TYPE_RGB, 8, false, 2).File);
  settings.Output.Formats = kAllFormats;
  settings.Output.Output = ImageFormat::WebP;
  settings.Sizing.Mode = SizingMode::smPercent;
  settings.Sizing.Percent = 100;
  for (const bool dryRun : {true, false}) {
    settings.DryRun = dryRun;
    RecordingEvents sink;
    EXPECT_EQ(Run(sink).Failed, 1) << dryRun;
    EXPECT_TRUE(std::any_of(sink.Lines.begin(), sink.Lines.end(), [](const auto& line) {
      return line.find("holds at most 16383 pixels a side") != std::string::npos;
    })) << dryRun;
  }
}

// PNG in and out at the source's size, nearest neighbour: nothing lost on the way.
TEST_F(BatchTest, PngAndLosslessWebPResultsHoldThePixelsExactly) {
  const PngFixture png = MakePng(64, 48, PNG_COLOR_TYPE_RGBA, 16, true, 3);
  WriteBytes(In("a.png"), png.File);
  settings.Output.Formats = kAllFormats;
  settings.Output.Background = {10, 200, 30};
  settings.Sizing.Percent = 100;
  for (const auto& [output, name] :
       {std::pair{ImageFormat::Png, "a.png"}, std::pair{ImageFormat::WebP, "a.webp"}}) {
    settings.Output.Output = output;
    settings.Output.Encoding.Lossless = true;
    settings.Replace = ReplacePolicy::Always;
    EXPECT_EQ(Run().Written, 1);
    EXPECT_EQ(PixelsOf(DecodedFile(Out(name))), Composited(png.Pixels, 10, 200, 30)) << name;
  }
  // At half the size, the result is the nearest-neighbour stretch of the decoded source.
  settings.Sizing.Percent = 50;
  settings.Output.Output = ImageFormat::Png;
  settings.Output.Encoding.Lossless = false;
  EXPECT_EQ(Run().Written, 1);
  const Raster source = DecodedFile(In("a.png"), *settings.Output.Background);
  Raster half(32, 24);
  StretchNearest(source, half);
  EXPECT_EQ(PixelsOf(DecodedFile(Out("a.png"))), PixelsOf(half));
}

// A JPEG at its own size is copied as it is only into a JPEG result: into another format it
// is encoded, never its JPEG bytes under the other format's name.
TEST_F(BatchTest, CopyUnchangedCopiesOnlyIntoItsOwnFormat) {
  MakePhotos({"a.jpg"}, 64, 48);
  settings.Sizing.Percent = 100;
  settings.Output.CopyUnchanged = true;
  for (const auto& [output, name] :
       {std::pair{ImageFormat::Jpeg, "a.jpg"}, std::pair{ImageFormat::Png, "a.png"},
        std::pair{ImageFormat::WebP, "a.webp"}}) {
    settings.Output.Output = output;
    RecordingEvents sink;
    EXPECT_EQ(Run(sink).Written, 1) << name;
    EXPECT_EQ(sink.Results.at(0).Copied, output == ImageFormat::Jpeg) << name;
    const Bytes result = ReadBytes(Out(name));
    EXPECT_EQ(FormatOfData(result.data(), result.size()), output) << name;
  }
}

TEST_F(BatchTest, LossyWebPResultsFollowTheQuality) {
  MakePhotos({"a.jpg"}, 200, 150);
  settings.Output.Output = ImageFormat::WebP;
  std::size_t sizes[2] = {};
  for (const int quality : {30, 95}) {
    settings.Quality = quality;
    settings.Replace = ReplacePolicy::Always;
    EXPECT_EQ(Run().Written, 1);
    const auto image = LoadFile(Out("a.webp"));
    EXPECT_EQ(image->Width(), 100);
    sizes[quality == 95] = ReadBytes(Out("a.webp")).size();
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(BatchTest, KeptMetadataGoesIntoWebPAndPngResults) {
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  const ByteVector icc =
      RgbProfile({0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.329f}, ToneCurve::Gamma22);
  WriteBytes(In("a.png"), MakePng(40, 30, PNG_COLOR_TYPE_RGB, 8, false, 4,
                                  {icc, exif, "<x:xmpmeta>kept</x:xmpmeta>"})
                              .File);
  settings.Output.Formats = kAllFormats;
  for (const bool keep : {false, true})
    for (const ImageFormat output : {ImageFormat::Png, ImageFormat::WebP}) {
      settings.Output.Output = output;
      settings.Output.KeepMetadata = keep;
      settings.Replace = ReplacePolicy::Always;
      EXPECT_EQ(Run().Written, 1);
      const auto result = LoadFile(Out(output == ImageFormat::Png ? "a.png" : "a.webp"));
      const ImageMetadata& metadata = result->Metadata();
      EXPECT_EQ(metadata.Icc, icc) << "the profile always goes with the pixels";
      EXPECT_EQ(metadata.Exif.empty(), !keep) << FormatName(output);
      EXPECT_EQ(metadata.Xmp.size(), keep ? 1u : 0u) << FormatName(output);
    }
}

TEST(HeifSource, AnExifOrientationIsNotAppliedAgain) {
  const RgbaPixels pixels = test::RgbaLike(48, 32, 10, false);
  // The EXIF block says 6, as the camera held it; the irot box turns the picture already.
  const ByteVector exif = OrientationExif(6);
  const Bytes file = test::MakeHeif(
      pixels, false, {.Orientation = 6, .ExifTiff = Bytes(exif.begin() + 6, exif.end())});
  if (file.empty()) GTEST_SKIP() << "libheif has no encoder for this format here";
  test::TempDir dir;
  test::WriteBytes(dir / "in.heic", file);
  OutputOptions options;
  options.Formats = kAllFormats;
  options.AutoOrient = true;
  options.KeepMetadata = true;
  options.Output = ImageFormat::Png;
  ASSERT_EQ(test::RunSteps(dir / "in.heic", dir / "out.png", 32, 48, 90, nullptr, nullptr,
                           MachineMemoryBudget(), options),
            test::Outcome::Written);
  const auto result = LoadFile(dir / "out.png");
  EXPECT_EQ(result->Width(), 32);
  EXPECT_EQ(ExifOrientation(result->Metadata().Exif), 1) << "the kept EXIF says it is upright";
  EXPECT_LT(test::Compare(PixelsOf(DecodedFile(dir / "out.png")),
                          test::Composited(test::Turned(pixels, 6), 0, 0, 0))
                .Mean,
            2.0);
}

}  // namespace
}  // namespace imbrix::test
