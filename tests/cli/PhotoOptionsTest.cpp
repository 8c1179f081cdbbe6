// imbrix-batch's options for real photographs: orientation, colour profiles, metadata, dates,
// and the command line's forms and safeguards.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "engine/codecs/ImageMetadata.h"
#include "tests/cli/BatchFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;

// Fixture for the batch tests below: it builds on BatchRun, whose options, dir and Run(console) it
// uses, and each test changes options between calls to Run.
class PhotoOptions : public test::BatchRun {
 protected:
  // Full size and one job unless a test says otherwise, so size checks start from the source's own
  // dimensions.
  void SetUp() override {
    BatchRun::SetUp();
    options.Sizing.Percent = 100;
    options.Jobs = 1;
  }
  // The out folder is cleared first so each run writes fresh results instead of meeting earlier
  // ones as existing files. The console is replaced so Messages and Questions hold this run's
  // lines only.
  BatchSummary Run() {
    std::filesystem::remove_all(dir / "out");
    console = test::FakeConsole();
    return BatchRun::Run(console);
  }
  // Reads the whole file and parses its metadata segments from the bytes.
  ImageMetadata MetadataOf(const std::string& path) {
    const auto bytes = test::ReadBytes(path);
    return ReadJpegMetadata(bytes.data(), bytes.size());
  }
  test::FakeConsole console;
};

// A 32 x 16 picture in four flat quarters: red, green above; blue, yellow below.
std::vector<std::uint8_t> Quarters(const std::string& folder) {
  // Width 32, height 16, 3 channels; Data starts empty and is filled row by row as interleaved
  // RGB.
  test::Pixels pixels{32, 16, 3, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool right = x >= 16, bottom = y >= 8;
      // Red is on where right equals bottom: top-left (false, false) gives red alone, and
      // bottom-right (true, true) gives red with green, that is yellow.
      const std::uint8_t r = right == bottom ? 255 : 0;
      const std::uint8_t g = right ? 255 : 0;
      const std::uint8_t b = bottom && !right ? 255 : 0;
      pixels.Data.insert(pixels.Data.end(), {r, g, b});
    }
  test::WritePnm(folder + "/q.ppm", pixels);
  // Quality 100 and 1x1 sampling keep each quarter's flat colour through compression, so the
  // corner checks see clean colours.
  test::Run(std::string(test::kCjpeg) + " -quality 100 -sample 1x1 -outfile " +
            test::Quote(folder + "/q.jpg") + " " + test::Quote(folder + "/q.ppm"));
  // Only the bytes are kept; both intermediate files are removed from the folder.
  const auto bytes = test::ReadBytes(folder + "/q.jpg");
  fs::remove(folder + "/q.jpg");
  fs::remove(folder + "/q.ppm");
  return bytes;
}

enum Colour { Red, Green, Blue, Yellow };

// The offset is (y * Width + x) * 3, for example x 31, y 0 in a 32-wide picture gives 93. Only red
// and green are tested, so any pixel dark in both counts as Blue.
Colour Nearest(const test::Pixels& p, int x, int y) {
  const std::uint8_t* px = &p.Data[static_cast<std::size_t>((y * p.Width + x) * 3)];
  if (px[0] > 128 && px[1] > 128) return Yellow;
  if (px[0] > 128) return Red;
  if (px[1] > 128) return Green;
  return Blue;
}

// Each row gives the corner colours that orientation must show once upright. For example,
// orientation 6 turns the stored picture a quarter clockwise: the stored bottom-left blue comes to
// the top-left, and the stored top-left red comes to the top-right.
TEST_F(PhotoOptions, EveryOrientationComesOutUprightAndSizedAsDisplayed) {
  const auto stored = Quarters(dir.Path());
  const struct {
    int orientation;
    Colour topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {1, Red, Green, Blue, Yellow}, {2, Green, Red, Yellow, Blue}, {3, Yellow, Blue, Green, Red},
      {4, Blue, Yellow, Red, Green}, {5, Red, Blue, Green, Yellow}, {6, Blue, Red, Yellow, Green},
      {7, Yellow, Green, Blue, Red}, {8, Green, Yellow, Red, Blue},
  };
  options.Output.AutoOrient = true;
  for (const auto& c : cases) {
    // The in folder is rebuilt for each case so p.jpg is the only photo, and Written must be
    // exactly 1.
    fs::remove_all(dir / "in");
    fs::create_directories(dir / "in");
    test::WriteBytes(
        dir / "in/p.jpg",
        test::WithSegments(stored, {{0xE1, test::ExifSegment(c.orientation, c.orientation % 2)}}));
    ASSERT_EQ(Run().Written, 1) << c.orientation;
    const test::Pixels out = test::DjpegRgb(dir / "out/p.jpg");
    // Orientations 5 to 8 swap the axes, so the 32 x 16 stored picture comes out 16 x 32.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(out.Width, turned ? 16 : 32) << c.orientation;
    EXPECT_EQ(out.Height, turned ? 32 : 16) << c.orientation;
    EXPECT_EQ(Nearest(out, 0, 0), c.topLeft) << c.orientation;
    EXPECT_EQ(Nearest(out, out.Width - 1, 0), c.topRight) << c.orientation;
    EXPECT_EQ(Nearest(out, 0, out.Height - 1), c.bottomLeft) << c.orientation;
    EXPECT_EQ(Nearest(out, out.Width - 1, out.Height - 1), c.bottomRight) << c.orientation;
    EXPECT_TRUE(MetadataOf(dir / "out/p.jpg").Exif.empty()) << "no orientation tag is written";
  }
  // p.jpg still holds the last case, orientation 8. Without AutoOrient its stored width of 32
  // stays.
  options.Output.AutoOrient = false;  // the default keeps the stored pixels, as the window does
  Run();
  EXPECT_EQ(test::DjpegRgb(dir / "out/p.jpg").Width, 32);
}

// An RGB profile of Adobe RGB (1998)'s primaries, white and gamma.
// A profile's bytes; the profile is closed.
ByteVector Saved(cmsHPROFILE profile) {
  // The first call, with no buffer, only reports the size; the second fills a buffer of exactly
  // that size.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  ByteVector bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  // The handle is closed here, so callers must not use it after passing it in.
  cmsCloseProfile(profile);
  return bytes;
}

ByteVector AdobeRgbProfile() {
  // D65 white and the three primaries as xy chromaticities. 563/256 is about 2.199, the gamma
  // shared by all three channels.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  const ByteVector bytes = Saved(cmsCreateRGBProfile(&white, &primaries, curves));
  // The curve is freed only after the profile has been built, saved and closed.
  cmsFreeToneCurve(gamma);
  return bytes;
}

// A CMYK profile of the plain ink model (each ink takes away its opposite primary, black takes
// away all), as sRGB colours in Lab: enough to see CMYK photos become the colours they describe.
int PlainInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
  // Called by cmsStageSampleCLut16bit for every grid node; in holds C, M, Y, K in 0..65535. For
  // example, full cyan with no other ink gives k 1 and rgb (0, 1, 1), sRGB cyan.
  const double k = 1 - in[3] / 65535.0;
  const double rgb[3] = {(1 - in[0] / 65535.0) * k, (1 - in[1] / 65535.0) * k,
                         (1 - in[2] / 65535.0) * k};
  cmsCIELab lab{};
  cmsDoTransform(toLab, rgb, &lab, 1);
  // The Lab result is stored in the table's 16-bit Lab encoding. Returning TRUE lets the sampling
  // go on to the next node.
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

ByteVector PlainInkCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // A double-precision sRGB-to-Lab transform, passed to PlainInk as its cargo.
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  // A version 4 output profile that maps CMYK device values to the Lab connection space.
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // 9 grid points on each of the 4 inputs gives 9^4 = 6561 nodes, each with 3 outputs.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, PlainInk, toLab, 0);
  // A version 4 table takes curves around its grid: identities here.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // The CMYK-to-Lab direction is written as AToB0. The white point is D50, the connection space's
  // own.
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  const ByteVector bytes = Saved(profile);
  // The pipeline, transform and helper profiles are released only after Saved has serialised and
  // closed the new profile.
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

// The colour of an 8-bit RGB pixel in CIE Lab, through a profile (sRGB when empty).
cmsCIELab Lab(const std::uint8_t* rgb, const ByteVector& profile) {
  // One pixel is transformed, and every handle is created and released within the call.
  cmsHPROFILE source =
      profile.empty()
          ? cmsCreate_sRGBProfile()
          : cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCIELab out{};
  cmsDoTransform(transform, rgb, &out, 1);
  cmsDeleteTransform(transform);
  cmsCloseProfile(lab);
  cmsCloseProfile(source);
  return out;
}

// CIE 1976 colour difference, the straight distance in Lab. For example, L differing by 3 and a by
// 4 gives 5.
double DeltaE76(const cmsCIELab& a, const cmsCIELab& b) {
  return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) +
                   (a.b - b.b) * (a.b - b.b));
}

TEST_F(PhotoOptions, AdobeRgbPhotoConvertedToSrgbKeepsItsColours) {
  const ByteVector adobe = AdobeRgbProfile();
  test::Pixels orange{48, 48, 3, {}};
  // Saturated, yet inside sRGB's gamut, so that the conversion need not clip it.
  for (int i = 0; i < 48 * 48; ++i) orange.Data.insert(orange.Data.end(), {200, 120, 50});
  test::WritePnm(dir / "o.ppm", orange);
  test::Run(std::string(test::kCjpeg) + " -quality 100 -sample 1x1 -outfile " +
            test::Quote(dir / "o.jpg") + " " + test::Quote(dir / "o.ppm"));
  // The APP2 chunk header: the identifier with its NUL, then chunk 1 of 1, followed by the whole
  // profile.
  ByteVector chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  chunk.insert(chunk.end(), adobe.begin(), adobe.end());
  test::WriteBytes(dir / "in/orange.jpg",
                   test::WithSegments(test::ReadBytes(dir / "o.jpg"), {{0xE2, chunk}}));
  const test::Pixels source = test::DjpegRgb(dir / "in/orange.jpg");
  // The centre pixel (24, 24) is at index (24 * 48 + 24) * 3 = 3528. It is read through the Adobe
  // profile, as a colour-managed viewer would show it.
  const cmsCIELab seen = Lab(&source.Data[(24 * 48 + 24) * 3], adobe);  // colour-managed

  // At 50 percent the output is 24 x 24, so the matching centre pixel is at (12, 12).
  options.Sizing.Percent = 50;
  options.Quality = 100;
  options.Output.ConvertToSrgb = true;
  ASSERT_EQ(Run().Written, 1);
  test::Pixels converted = test::DjpegRgb(dir / "out/orange.jpg");
  // The converted pixel, read as plain sRGB, must stay within 1 unit of the colour the source
  // showed.
  EXPECT_LT(DeltaE76(Lab(&converted.Data[(12 * 24 + 12) * 3], {}), seen), 1.0);
  EXPECT_TRUE(MetadataOf(dir / "out/orange.jpg").Icc.empty()) << "pixels-only sRGB";

  options.Output.ConvertToSrgb = false;
  Run();
  converted = test::DjpegRgb(dir / "out/orange.jpg");
  // Without conversion, the Adobe values read as sRGB must differ by more than 5, which shows that
  // the check above is not trivially met.
  EXPECT_GT(DeltaE76(Lab(&converted.Data[(12 * 24 + 12) * 3], {}), seen), 5.0)
      << "unconverted pixels read as sRGB are off";
  EXPECT_EQ(MetadataOf(dir / "out/orange.jpg").Icc, adobe) << "so the profile goes with them";

  // A camera that says Adobe RGB only in EXIF: converted as Adobe RGB, and EXIF says sRGB then.
  const ByteVector exif = test::ExifBlock({.ExifIfd = {test::ShortEntry(0xA001, 0xFFFF)},
                                           .Interop = {test::AsciiEntry(0x0001, "R03")}});
  test::WriteBytes(dir / "in/orange.jpg",
                   test::WithSegments(test::ReadBytes(dir / "o.jpg"), {{0xE1, exif}}));
  // Assigning the whole Output resets every field left out, AutoOrient among them, to its default.
  options.Output = {.ConvertToSrgb = true, .KeepMetadata = true};
  ASSERT_EQ(Run().Written, 1);
  converted = test::DjpegRgb(dir / "out/orange.jpg");
  EXPECT_LT(DeltaE76(Lab(&converted.Data[(12 * 24 + 12) * 3], {}), seen), 1.0);
  EXPECT_FALSE(ExifSaysAdobeRgb(MetadataOf(dir / "out/orange.jpg").Exif));

  // A damaged profile: written unconverted, and said so on its line.
  chunk.resize(60);
  test::WriteBytes(dir / "in/orange.jpg",
                   test::WithSegments(test::ReadBytes(dir / "o.jpg"), {{0xE2, chunk}}));
  options.Output = {.ConvertToSrgb = true};
  EXPECT_EQ(Run().Written, 1);
  EXPECT_EQ(console.Messages,
            std::vector<std::string>{"orange.jpg: its colour profile is damaged; written "
                                     "unconverted"});
}

TEST_F(PhotoOptions, KeepMetadataCopiesWhatTheDefaultRemoves) {
  // A 500-byte thumbnail filled with 0xAB, so its presence in the output can be counted.
  const ByteVector thumbnail(500, 0xAB);
  const ByteVector xmp = [] {
    // The length 29 counts the identifier's terminating NUL, which the XMP segment needs before
    // its packet.
    const std::string text = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta/>";
    return ByteVector(text.begin(), text.end());
  }();
  ByteVector icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  const ByteVector adobe = AdobeRgbProfile();
  icc.insert(icc.end(), adobe.begin(), adobe.end());
  // The source carries EXIF with orientation 6 and a thumbnail, an ICC profile, XMP in a second
  // APP1, and a COM (0xFE) comment.
  test::WriteBytes(dir / "in/p.jpg",
                   test::WithSegments(test::ReadBytes(test::MakeJpeg(dir / "s.jpg", 40, 30)),
                                      {{0xE1, test::ExifSegment(6, false, thumbnail)},
                                       {0xE2, icc},
                                       {0xE1, xmp},
                                       {0xFE, {'m', 'i', 'n', 'e'}}}));
  Run();
  ImageMetadata kept = MetadataOf(dir / "out/p.jpg");
  // By default EXIF is cut down to the orientation tag. The profile stays, and XMP and comments
  // go.
  EXPECT_EQ(kept.Exif, OrientationExif(6)) << "by default only what shows the pixels as stored";
  EXPECT_EQ(kept.Icc, adobe);
  EXPECT_TRUE(kept.Xmp.empty() && kept.Comments.empty());

  options.Output.KeepMetadata = true;
  options.Output.AutoOrient = true;
  Run();
  kept = MetadataOf(dir / "out/p.jpg");
  // With AutoOrient the pixels are turned, so the kept EXIF must say orientation 1, and the
  // thumbnail's 0xAB bytes must be gone.
  EXPECT_EQ(ExifOrientation(kept.Exif), 1) << "the pixels were turned";
  EXPECT_EQ(std::count(kept.Exif.begin(), kept.Exif.end(), 0xAB), 0) << "no thumbnail";
  EXPECT_EQ(kept.Icc, adobe);
  EXPECT_EQ(kept.Xmp, std::vector<ByteVector>{xmp});
  EXPECT_EQ(kept.Comments, (std::vector<ByteVector>{{'m', 'i', 'n', 'e'}}));

  // KeepMetadata and AutoOrient are still on here; only the profile should disappear.
  options.Output.ConvertToSrgb = true;
  Run();
  EXPECT_TRUE(MetadataOf(dir / "out/p.jpg").Icc.empty()) << "converted: no profile to keep";

  // KeepMetadata returns to false with this assignment, so neither EXIF nor a profile has a reason
  // to be written.
  options.Output = {.AutoOrient = true, .ConvertToSrgb = true};
  Run();
  kept = MetadataOf(dir / "out/p.jpg");
  EXPECT_TRUE(kept.Exif.empty() && kept.Icc.empty()) << "turned and converted: nothing to say";
}

// A CMYK photo stays CMYK with its profile; with --srgb it becomes the sRGB it describes.
TEST_F(PhotoOptions, CmykPhotoKeepsItsInksOrBecomesSrgbThroughItsProfile) {
  // Stored inverted, as with every Adobe marker: 55 is much cyan, 255 no ink.
  test::Pixels cyan{32, 32, 4, {}};
  // Stored 55 is ink 200 of 255 and 255 is no ink. Through PlainInk the red channel becomes 255 *
  // (1 - 200/255) = 55, so the sRGB result should be about (55, 255, 255).
  for (int i = 0; i < 32 * 32; ++i) cyan.Data.insert(cyan.Data.end(), {55, 255, 255, 255});
  ByteVector chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  const ByteVector profile = PlainInkCmykProfile();
  ASSERT_FALSE(profile.empty());
  chunk.insert(chunk.end(), profile.begin(), profile.end());
  test::WriteBytes(dir / "in/c.jpg",
                   test::WithSegments(test::EncodeWithLibjpeg(cyan, JCS_CMYK), {{0xE2, chunk}}));
  // At half size the 32 x 32 photo comes out 16 wide.
  options.Sizing.Percent = 50;
  ASSERT_EQ(Run().Written, 1);
  auto bytes = test::ReadBytes(dir / "out/c.jpg");
  // Unconverted CMYK stays at 4 components with its profile alongside.
  EXPECT_EQ(test::ReadJpegInfo(bytes).Components, 4);
  EXPECT_EQ(ReadJpegMetadata(bytes.data(), bytes.size()).Icc, profile);

  options.Output.ConvertToSrgb = true;
  ASSERT_EQ(Run().Written, 1);
  bytes = test::ReadBytes(dir / "out/c.jpg");
  EXPECT_EQ(test::ReadJpegInfo(bytes).Components, 3);
  EXPECT_TRUE(ReadJpegMetadata(bytes.data(), bytes.size()).Icc.empty());
  const test::Pixels rgb = test::DjpegRgb(dir / "out/c.jpg");
  EXPECT_EQ(rgb.Width, 16);
  EXPECT_NEAR(rgb.Data[0], 55, 8);
  EXPECT_NEAR(rgb.Data[1], 255, 8);
  EXPECT_NEAR(rgb.Data[2], 255, 8);

  // Without a profile there is nothing to convert it through: written as it is, and said.
  fs::remove(dir / "in/c.jpg");
  test::WriteBytes(dir / "in/plain.jpg", test::EncodeWithLibjpeg(cyan, JCS_CMYK));
  ASSERT_EQ(Run().Written, 1);
  EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(dir / "out/plain.jpg")).Components, 4);
  EXPECT_EQ(console.Messages,
            std::vector<std::string>{"plain.jpg: it is CMYK without a colour profile to convert "
                                     "it through; written unconverted"});
  // The profiled photo is put back for the size-limit case.
  fs::remove(dir / "in/plain.jpg");
  test::WriteBytes(dir / "in/c.jpg",
                   test::WithSegments(test::EncodeWithLibjpeg(cyan, JCS_CMYK), {{0xE2, chunk}}));

  // Shrunk for a size limit after the conversion: the converted pixels, not CMYK.
  options.Output.MaxBytes = 300;
  ASSERT_EQ(Run().Written, 1);
  bytes = test::ReadBytes(dir / "out/c.jpg");
  EXPECT_EQ(test::ReadJpegInfo(bytes).Components, 3);
  const test::Pixels shrunk = test::DjpegRgb(dir / "out/c.jpg");
  EXPECT_LT(shrunk.Width, 16);
  EXPECT_NEAR(shrunk.Data[0], 55, 8);
  EXPECT_NEAR(shrunk.Data[1], 255, 8);
  EXPECT_NEAR(shrunk.Data[2], 255, 8);
}

// A profile that no size limit leaves room for: the result is as small as it gets, the line
// says what the profile takes, and --update does not take such a result for a current one.
TEST_F(PhotoOptions, AProfileLargerThanTheSizeLimitIsSaidAndNotCurrent) {
  // 14 header bytes plus 30000 bytes of 7: a profile bigger than the 20000-byte limit set below,
  // so no result can fit.
  ByteVector chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  chunk.resize(chunk.size() + 30000, 7);
  const auto plain = test::ReadBytes(test::MakeJpeg(dir / "plain.jpg", 64, 48));
  test::WriteBytes(dir / "in/p.jpg", test::WithSegments(plain, {{0xE2, chunk}}));
  options.Output.MaxBytes = 20000;
  const BatchSummary first = Run();
  EXPECT_EQ(first.Failed, 1) << "refused: no picture fits beside its profile";
  ASSERT_EQ(console.Messages.size(), 1u);
  EXPECT_NE(console.Messages[0].find("its colour profile above all, takes 30 kB, more than the 20 "
                                     "kB it may have: --srgb converts its colours"),
            std::string::npos)
      << console.Messages[0];
  // BatchRun::Run is called directly, not Run, so the out folder is left as the first run left it
  // for the update check to look at.
  options.UpdateOnly = true;
  console = test::FakeConsole();
  const BatchSummary again = BatchRun::Run(console);
  EXPECT_EQ(again.UpToDate, 0) << "never written: not current";
  EXPECT_EQ(again.Failed, 1);
}

TEST_F(PhotoOptions, KeepDateGivesTheSourcesModificationTime) {
  test::MakeJpeg(dir / "in/p.jpg", 20, 20);
  // Years ago, with a fraction of a second that every file system here keeps (100 ns).
  const auto old = fs::last_write_time(dir / "in/p.jpg") - std::chrono::hours(24 * 365 * 20) +
                   std::chrono::nanoseconds(123456700);
  fs::last_write_time(dir / "in/p.jpg", old);
  // Read back so the comparison uses the time as the file system stored it.
  const auto source = fs::last_write_time(dir / "in/p.jpg");
  Run();
  EXPECT_NE(fs::last_write_time(dir / "out/p.jpg"), source) << "by default the result is new";
  options.Output.KeepDate = true;
  Run();
  EXPECT_EQ(fs::last_write_time(dir / "out/p.jpg"), source);
}

TEST_F(PhotoOptions, TellsWhatWasSkippedDamagedOrMissing) {
  test::WriteBytes(dir / "in/notes.jpg.txt", {'h', 'i'});
  const auto photo = test::ReadBytes(test::MakeJpeg(dir / "whole.jpg", 200, 150));
  // Only the first half of a 200 x 150 JPEG, so its data ends early.
  test::WriteBytes(dir / "in/cut.jpg", {photo.begin(), photo.begin() + photo.size() / 2});
  BatchSummary summary = Run();
  // Sorted so the checks do not depend on the order in which the files were handled.
  std::sort(console.Messages.begin(), console.Messages.end());
  ASSERT_EQ(console.Messages.size(), 2u);
  EXPECT_EQ(console.Messages[0], "cut.jpg: written, but its data is damaged or ends early");
  // rfind from position 0 is a starts-with test; the reason inside the brackets is not checked.
  EXPECT_EQ(console.Messages[1].rfind("notes.jpg.txt: not a JPEG, skipped (", 0), 0u);
  EXPECT_EQ(summary.Damaged, 1);
  EXPECT_NE(SummaryLine(summary).find("written 1 (1 from damaged data), skipped as not JPEG 1"),
            std::string::npos)
      << SummaryLine(summary);

  fs::remove_all(dir / "in");
  fs::create_directories(dir / "in");
  summary = Run();
  // An empty in folder gives a single message and exit status 1.
  EXPECT_EQ(console.Messages, std::vector<std::string>{"no JPEG files in " + dir / "in"});
  EXPECT_EQ(ExitStatus(summary, false), 1);
}

TEST_F(PhotoOptions, ReplaceAllAndSkipAll) {
  for (int i = 0; i < 4; ++i) test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 20, 20);
  // Puts a one-byte placeholder at each of the four output names, so every result meets an
  // existing file.
  const auto existing = [this] {
    fs::create_directories(dir / "out");
    for (int i = 0; i < 4; ++i)
      test::WriteBytes(dir / ("out/P" + std::to_string(i) + ".jpg"), {'o'});
  };
  for (const ReplaceChoice all : {ReplaceChoice::YesToAll, ReplaceChoice::NoToAll}) {
    console = test::FakeConsole();
    // The first question is answered No and the second with the answer for all. YesToAll then
    // writes the other 3 and declines 1; NoToAll declines all 4.
    console.Answers = {ReplaceChoice::No, all};
    fs::remove_all(dir / "out");
    existing();
    const BatchSummary summary = BatchRun::Run(console);
    EXPECT_EQ(console.Questions.size(), 2u) << "nothing more is asked after an answer for all";
    EXPECT_EQ(summary.Written, all == ReplaceChoice::YesToAll ? 3 : 0);
    EXPECT_EQ(summary.Declined, all == ReplaceChoice::YesToAll ? 1 : 4);
  }
}

TEST(CommandLine, OptionForms) {
  test::TempDir dir;
  const std::string in = dir.Path();
  const auto parse = [](std::vector<std::string> args) { return ParseCommandLine(args, 2); };
  // Long options take =value, and short ones take a separate or attached value, as the -j cases
  // show.
  EXPECT_EQ(parse({"--quality=75", in, "o"}).Run.Quality, 75);
  EXPECT_EQ(parse({"--max=800x600", in, "o"}).Run.Sizing.SizeX, 800);
  EXPECT_EQ(parse({"-j", "4", in, "o"}).Run.Jobs, 4);
  EXPECT_EQ(parse({"-j3", in, "o"}).Run.Jobs, 3);
  EXPECT_EQ(parse({"--jobs=1", in, "o"}).Run.Jobs, 1);
  CommandLine o = parse({"-qn", in, "o"});
  EXPECT_TRUE(o.Quiet && o.Run.DryRun);
  // Bundled short flags, where the last one takes the next argument as its value.
  o = parse({"-nqj", "2", in, "o"});
  EXPECT_TRUE(o.Quiet && o.Run.DryRun);
  EXPECT_EQ(o.Run.Jobs, 2);
  EXPECT_TRUE(parse({"-h"}).Help);
  EXPECT_TRUE(parse({"-V"}).Version);
  const OutputOptions all =
      parse({"--auto-orient", "--srgb", "--keep-metadata", "--keep-date", in, "o"}).Run.Output;
  EXPECT_TRUE(all.AutoOrient && all.ConvertToSrgb && all.KeepMetadata && all.KeepDate);
  // After "--" nothing counts as an option, so "-o" is taken as the target folder.
  EXPECT_EQ(parse({"--", in, "-o"}).Run.TargetDir, "-o");
  // Rejected forms: an unknown flag, a value on a flag that takes none, an empty value, zero jobs,
  // an unknown letter in a bundle, and a missing value.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"-x", in, "o"},
                                             {"--quiet=1", in, "o"},
                                             {"--quality=", in, "o"},
                                             {"-j", "0", in, "o"},
                                             {"-qz", in, "o"},
                                             {"--quality"}})
    EXPECT_THROW(parse(bad), UsageError) << bad[0];
}

TEST(CommandLine, TargetFolderThatIsTheSourceNeedsInPlace) {
  test::TempDir dir;
  fs::create_directories(dir / "src");
  const auto parse = [](std::vector<std::string> args) { return ParseCommandLine(args, 2); };
  // Different spellings of the source folder, plus paths through levels that do not exist yet and
  // lead back to it.
  std::vector<std::string> targets = test::SameFolderSpellings(dir / "src");
  // Levels that do not exist yet lead back to the source once created.
  for (const std::string& spelling :
       {std::string("/new/.."), std::string("/new/deeper/../../"), std::string("/./new/..")})
    targets.push_back(dir / "src" + spelling);
  targets.push_back(dir / "src");
  for (const std::string& target : targets) {
    // Each spelling must throw a UsageError that names --in-place; reaching ADD_FAILURE means
    // nothing was thrown.
    try {
      parse({dir / "src", target});
      ADD_FAILURE() << target;
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find("--in-place"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(parse({"--in-place", dir / "src", target}).InPlace) << target;
    // A dry run is accepted with the source as target, without --in-place.
    EXPECT_TRUE(parse({"--dry-run", dir / "src", target}).Run.DryRun) << "a dry run writes nothing";
  }
  EXPECT_NO_THROW(parse({dir / "src", dir / "other"}));
  // src/new/../small resolves to src/small, a different folder inside the source, so it is
  // accepted.
  EXPECT_NO_THROW(parse({dir / "src", dir / "src/new/../small"}));
  // Parsing resolves these paths without creating the levels they pass through.
  EXPECT_FALSE(fs::exists(dir / "src/new")) << "a parsed command line creates no folder";
}

}  // namespace
}  // namespace imbrix
