/*
 * Tests the steps that take one JPEG to one result. Decoding must match djpeg's pixels exactly,
 * and encoding must match cjpeg's progressive bytes exactly. The result keeps none of the source's
 * markers, and nearest-neighbour stretching is checked for block shapes, orientation and four
 * channels. Further tests cover damaged, cut and oversized sources, the Raster size limits, and
 * whether ProcessFile marks a failure as one that may pass. test::RunSteps runs the steps between
 * two files and reports an Outcome, with the djpeg, cjpeg and libjpeg helpers as the reference.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/codecs/Limits.h"
#include "engine/pixels/Stretch.h"
#include "platform/Failure.h"
#include "tests/engine/batch/RunSteps.h"
#include "tests/engine/codecs/OpenFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix {
namespace {

using test::TempDir;

void ResizeOne(const std::string& source, const std::string& target, int width, int height,
               int quality) {
  EXPECT_EQ(test::RunSteps(source, target, width, height, quality), test::Outcome::Written);
}

// Warnings are read only after DecodedWhole, so they cover the whole decode; a null pointer skips
// them.
std::vector<std::uint8_t> Decode(const std::string& path, int* warnings = nullptr) {
  const auto decoder = test::OpenFile(path);
  const Raster raster = test::DecodedWhole(*decoder);
  if (warnings != nullptr) *warnings = decoder->Warnings();
  return test::PixelsOf(raster);
}

struct Source {
  const char* name;
  int width, height;
  const char* cjpegOptions;
  int channels;
};

// Several sizes, such as 227x149 and 97x61, are not multiples of 16, so blocks at the right and
// bottom edges are partial; the last field is 1 for the grey source.
const Source kSources[] = {
    {"baseline 4:2:0", 227, 149, "-quality 92", 3},
    {"progressive 4:2:0", 160, 120, "-quality 85 -progressive", 3},
    {"baseline 4:4:4", 97, 61, "-quality 95 -sample 1x1", 3},
    {"restart markers", 128, 96, "-quality 80 -restart 1", 3},
    {"grey", 121, 77, "-quality 90", 1},
    {"arithmetic coding", 64, 48, "-quality 90 -arithmetic", 3},
};

TEST(FileSteps, DecodesExactlyLikeDjpeg) {
  TempDir dir;
  for (const Source& s : kSources) {
    const std::string path =
        test::MakeJpeg(dir / "in.jpg", s.width, s.height, s.cjpegOptions, 7, s.channels);
    EXPECT_EQ(Decode(path), test::DjpegRgb(path).Data) << s.name;
  }
}

// Each result has the source's own size, so the output must equal cjpeg run with -baseline
// -progressive on djpeg's decode of the same source, at the lowest, the highest and two middle
// qualities.
TEST(FileSteps, EncodesExactlyLikeCjpegProgressive) {
  TempDir dir;
  for (const Source& s : kSources) {
    const std::string source =
        test::MakeJpeg(dir / "in.jpg", s.width, s.height, s.cjpegOptions, 3, s.channels);
    const test::Pixels decoded = test::DjpegRgb(source);
    test::WritePnm(dir / "decoded.ppm", decoded);
    for (const int quality : {1, 50, 90, 100}) {
      ResizeOne(source, dir / "out.jpg", s.width, s.height, quality);
      test::Run(std::string(test::kCjpeg) + " -quality " + std::to_string(quality) +
                " -baseline -progressive -outfile " + test::Quote(dir / "oracle.jpg") + " " +
                test::Quote(dir / "decoded.ppm"));
      EXPECT_EQ(test::ReadBytes(dir / "out.jpg"), test::ReadBytes(dir / "oracle.jpg"))
          << s.name << " at quality " << quality;
    }
  }
}

TEST(FileSteps, ResultIsProgressiveRgbWithoutTheSourcesMarkers) {
  TempDir dir;
  test::MakeJpeg(dir / "in.jpg", 200, 150, "-quality 90", 5, 1);
  // Give the grey source a comment and an EXIF-like APP1 segment after SOI.
  std::vector<std::uint8_t> bytes = test::ReadBytes(dir / "in.jpg");
  // A COM segment and an APP1 segment, each with a length field of 6 (two length bytes plus four
  // of payload); inserting at offset 2 puts them right after the SOI marker.
  const std::vector<std::uint8_t> extra = {0xFF, 0xFE, 0x00, 0x06, 'h', 'i', '!', '!',
                                           0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'};
  bytes.insert(bytes.begin() + 2, extra.begin(), extra.end());
  test::WriteBytes(dir / "in.jpg", bytes);

  ResizeOne(dir / "in.jpg", dir / "out.jpg", 80, 60, 75);
  const test::JpegInfo info = test::ReadJpegInfo(test::ReadBytes(dir / "out.jpg"));
  EXPECT_TRUE(info.Progressive);
  EXPECT_EQ(info.Components, 3);
  EXPECT_EQ(info.Width, 80);
  EXPECT_EQ(info.Height, 60);
  EXPECT_EQ(info.AppMarkers, std::vector<int>{0});  // JFIF only
  EXPECT_FALSE(info.HasComment);
  const test::Pixels out = test::DjpegRgb(dir / "out.jpg");
  // The grey source comes out with three components, so every pixel's three samples must be equal.
  for (std::size_t i = 0; i < out.Data.size(); i += 3) {
    ASSERT_EQ(out.Data[i], out.Data[i + 1]);
    ASSERT_EQ(out.Data[i], out.Data[i + 2]);
  }
}

// The packed bytes are copied in one block starting at row 0, so rgb must hold width times height
// pixels of three bytes, rows laid end to end.
Raster MakeRaster(int width, int height, const std::vector<std::uint8_t>& rgb) {
  Raster raster(width, height);
  std::memcpy(raster.Row(0), rgb.data(), rgb.size());
  return raster;
}

TEST(StretchNearest, EnlargesIntoBlocksWithHardEdges) {
  const Raster source = MakeRaster(2, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  Raster target(6, 4);
  StretchNearest(source, target);
  // A 2x2 source onto 6x4 makes each source pixel a block three wide and two high: target (x, y)
  // takes source (x/3, y/2), with no blending at the edges.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(target.Row(y)[3 * x + c], source.Row(y / 2)[3 * (x / 3) + c]) << x << "," << y;
}

// Four channels (CMYK) move as one pixel, turned too: orientation 6 turns clockwise.
TEST(StretchNearest, FourChannelsMoveTogether) {
  // The third argument caps bytes, as the limits test shows, and SIZE_MAX leaves it open; the
  // fourth gives four channels, so 2x3 pixels are 24 bytes.
  Raster source(2, 3, SIZE_MAX, 4);
  for (int i = 0; i < 24; ++i) source.Row(0)[i] = static_cast<std::uint8_t>(i);
  Raster straight(2, 3, SIZE_MAX, 4), turned(3, 2, SIZE_MAX, 4);
  StretchNearest(source, straight);
  EXPECT_EQ(0, std::memcmp(straight.Row(0), source.Row(0), 24));
  StretchNearest(source, turned, 6);
  // Displayed row 0 is stored column 0 read bottom to top: stored pixels 4, 2, 0.
  const std::uint8_t expected[] = {16, 17, 18, 19, 8, 9, 10, 11, 0, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(turned.Row(0), expected, 12));
}

TEST(StretchNearest, SameSizeCopiesAndOtherProportionsScaleEachAxis) {
  const test::Pixels photo = test::PhotoLike(36, 23, 4);
  const Raster source = MakeRaster(36, 23, photo.Data);
  Raster copy(36, 23);
  StretchNearest(source, copy);
  EXPECT_EQ(0, std::memcmp(copy.Row(0), source.Row(0), source.Stride() * 23));

  // Width shrinks to a third while height doubles: columns 1, 4, 7, ... and every row twice.
  Raster stretched(12, 46);
  // The expected index is the centre of each target pixel's span, rounded down: (2x+1)*36/24 gives
  // columns 1, 4, 7 for x = 0, 1, 2, and (2y+1)*23/92 gives rows 0, 0, 1, 1 for y = 0 to 3, that
  // is y/2.
  StretchNearest(source, stretched);
  for (int y = 0; y < 46; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(0, std::memcmp(stretched.Row(y) + 3 * x, source.Row(y / 2) + 3 * (3 * x + 1), 3));

  Raster single(1, 1);
  StretchNearest(source, single);
  // For one pixel the centre is 36/2 = 18 across and 23/2 = 11 down, rounded down.
  EXPECT_EQ(0, std::memcmp(single.Row(0), source.Row(11) + 3 * 18, 3));  // the centre pixel
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

using test::Outcome;

TEST(FileSteps, BadInput) {
  TempDir dir;
  const auto baseline = test::ReadBytes(test::MakeJpeg(dir / "b.jpg", 160, 120, "-quality 90"));
  const auto progressive =
      test::ReadBytes(test::MakeJpeg(dir / "p.jpg", 160, 120, "-quality 90 -progressive"));
  const auto tiny = test::ReadBytes(test::MakeJpeg(dir / "t.jpg", 1, 1, ""));
  std::vector<std::uint8_t> damagedHeader = baseline;
  for (std::size_t i = 2; i + 1 < damagedHeader.size(); ++i)
    if (damagedHeader[i] == 0xFF && damagedHeader[i + 1] == 0xC0) {
      damagedHeader[i + 9] = 7;  // SOF claims seven components, with the data of three
      break;
    }
  const std::string text = "This is not a JPEG file, although its name says so.\n";

  // Damage that leaves no usable frame must fail to load and write nothing, while a cut in the
  // scan data still yields a result of the asked size, and a 1x1 source stretches to other sizes
  // and proportions.
  const struct {
    const char* guards;
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
    int width, height;
  } cases[] = {
      {"empty file", {}, Outcome::LoadFails, 10, 10},
      {"text named .jpg", {text.begin(), text.end()}, Outcome::LoadFails, 10, 10},
      {"SOI only", {0xFF, 0xD8}, Outcome::LoadFails, 10, 10},
      {"damaged frame header", damagedHeader, Outcome::LoadFails, 10, 10},
      {"cut inside the frame header", Cut(baseline, 170), Outcome::LoadFails, 10, 10},
      {"truncated baseline", Cut(baseline, baseline.size() * 2 / 3), Outcome::Written, 80, 60},
      {"truncated progressive", Cut(progressive, progressive.size() * 2 / 3), Outcome::Written, 80,
       60},
      {"1 x 1 source to 1 x 1", tiny, Outcome::Written, 1, 1},
      {"1 x 1 source enlarged", tiny, Outcome::Written, 33, 17},
      {"constant size of other proportions", baseline, Outcome::Written, 300, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guards);
    test::WriteBytes(dir / "in.jpg", c.bytes);
    // Removing the previous case's result lets the check below see only what this case wrote.
    std::filesystem::remove(dir / "out.jpg");
    ASSERT_EQ(test::RunSteps(dir / "in.jpg", dir / "out.jpg", c.width, c.height), c.outcome);
    if (c.outcome != Outcome::Written) {
      EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg"));
      continue;
    }
    const test::Pixels result = test::DjpegRgb(dir / "out.jpg");
    EXPECT_EQ(result.Width, c.width);
    EXPECT_EQ(result.Height, c.height);
  }
}

// Print workflows keep photos in CMYK (YCCK inside the file): resized as CMYK, the bytes
// libjpeg writes for the nearest samples of libjpeg's own decode.
TEST(FileSteps, CmykPhotosAreResizedAsCmyk) {
  TempDir dir;
  const test::Pixels cmyk = test::PhotoLike(37, 23, 5, 4);
  for (const bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    // The second pass sets the compressor's colour space to YCCK, so the file holds YCCK while the
    // pixels given are CMYK.
    const auto source = test::EncodeWithLibjpeg(cmyk, JCS_CMYK, [ycck](jpeg_compress_struct& c) {
      if (ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    });
    test::WriteBytes(dir / "in.jpg", source);
    ASSERT_EQ(test::RunSteps(dir / "in.jpg", dir / "out.jpg", 16, 9, 85), Outcome::Written);

    const test::Pixels decoded = test::DecodeWithLibjpeg(source, JCS_CMYK);
    test::Pixels sampled{16, 9, 4, {}};
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x) {
        // Each of the 9 rows and 16 columns takes the source sample at the centre of its span,
        // rounded down: row y = 8 reads 17*23/18 = 21 and column x = 15 reads 31*37/32 = 35, times
        // four bytes per pixel.
        const std::size_t from = (static_cast<std::size_t>((2 * y + 1) * 23 / 18) * 37 +
                                  static_cast<std::size_t>((2 * x + 1) * 37 / 32)) *
                                 4;
        sampled.Data.insert(sampled.Data.end(), decoded.Data.begin() + from,
                            decoded.Data.begin() + from + 4);
      }
    // The expectation is libjpeg's own CMYK encode of those samples at quality 85 with its simple
    // progression, and the result must match it byte for byte.
    const auto expected = test::EncodeWithLibjpeg(sampled, JCS_CMYK, [](jpeg_compress_struct& c) {
      jpeg_set_quality(&c, 85, TRUE);
      jpeg_simple_progression(&c);
    });
    EXPECT_EQ(test::ReadBytes(dir / "out.jpg"), expected);
  }
}

TEST(FileSteps, TruncatedSourceIsDecodedAsFarAsItGoesWithWarnings) {
  TempDir dir;
  const auto baseline = test::ReadBytes(test::MakeJpeg(dir / "b.jpg", 160, 120, "-quality 90"));
  test::WriteBytes(dir / "cut.jpg", Cut(baseline, baseline.size() / 2));
  int warnings = 0;
  const std::vector<std::uint8_t> pixels = Decode(dir / "cut.jpg", &warnings);
  EXPECT_GT(warnings, 0);
  // libjpeg fills the missing end with grey from its dummy end-of-image.
  const std::vector<std::uint8_t> full = Decode(dir / "b.jpg");
  // The first sixteen rows, 160 pixels of three bytes each, must match the whole file's decode;
  // the rest must differ.
  EXPECT_EQ(0, std::memcmp(pixels.data(), full.data(), 160 * 3 * 16));
  EXPECT_NE(pixels, full);
}

TEST(FileSteps, RefusesRastersOutsideTheLimits) {
  // Zero or negative sides, a width of 65501 and a height of 65536 are refused even with no byte
  // cap given.
  const std::int32_t bad[][2] = {{0, 5}, {5, 0}, {-1, 5}, {65501, 1}, {1, 65536}};
  for (const auto& size : bad)
    EXPECT_THROW(Raster(size[0], size[1]), Failure) << size[0] << "x" << size[1];
  // The third argument caps bytes: 1000x1000 at three bytes each is exactly the 3,000,000 allowed,
  // and one more row passes it.
  EXPECT_NO_THROW(Raster(1000, 1000, 3 * 1000 * 1000));
  EXPECT_THROW(Raster(1000, 1001, 3 * 1000 * 1000), Failure);
}

TEST(FileSteps, HugeHeaderIsRefusedBeforeAnyLargeAllocation) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = test::ReadBytes(test::MakeJpeg(dir / "b.jpg", 64, 64, ""));
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = bytes[i + 7] = 0xFF;  // 65500 x 65500 (0xFFDC)
      bytes[i + 6] = bytes[i + 8] = 0xDC;
      break;
    }
  test::WriteBytes(dir / "bomb.jpg", bytes);
  // The decoder is opened with a 1 GiB cap and reports the header's width; 65500 x 65500 x 3 bytes
  // is about 12.9 GB, far over 1 << 30, so Raster throws before such a buffer is made.
  const auto decoder = test::OpenFile(dir / "bomb.jpg", std::size_t{1} << 30);
  EXPECT_EQ(decoder->Width(), 65500);
  EXPECT_THROW(Raster(decoder->Width(), decoder->Height(), std::size_t{1} << 30), Failure);
}

// A scheduler retries a task whose failures may pass (a full disk, a target folder that went
// away) and not one whose photos are damaged or refused: each failure says which it is.
TEST(ProcessFile, FailuresThatMayPassAreToldApart) {
  TempDir dir;
  test::MakeJpeg(dir / "in.jpg", 64, 48, "", 1);
  test::WriteBytes(dir / "damaged.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0x00});
  constexpr int kNoMemory = -1;  // not an error number: the C++ library's own failure
  // The host gives 50 percent sizing, agrees to replace and ignores reports. It throws from
  // BeforePlacing: std::bad_alloc for kNoMemory, IoFailure with the error number for any other
  // nonzero value, and nothing for 0.
  class Host : public FileHost {
   public:
    explicit Host(int error) : error_(error) {}
    SizingSettings Sizing() override {
      SizingSettings sizing;
      sizing.Mode = SizingMode::smPercent;
      sizing.Percent = 50;
      return sizing;
    }
    void Sized(const FileSizes&) override {}
    void Report(const FileProblem&) override {}
    ReplaceChoice AskReplace(const std::string&) override { return ReplaceChoice::Yes; }
    void BeforePlacing(const std::uint8_t*, std::size_t) override {
      if (error_ == kNoMemory) throw std::bad_alloc();
      if (error_ != 0) throw IoFailure("Cannot write the result", error_);
    }

   private:
    int error_;
  };
  const struct {
    const char* source;
    const char* target;
    int writeError;
    bool mayPass;
  } cases[] = {
      {"in.jpg", "out.jpg", ENOSPC, true},    {"in.jpg", "out.jpg", ENOMEM, true},
      {"in.jpg", "out.jpg", EIO, true},       {"in.jpg", "out.jpg", EACCES, false},
      {"in.jpg", "gone/out.jpg", 0, true},  // the target folder went away
      {"in.jpg", "out.jpg", kNoMemory, true}, {"missing.jpg", "out.jpg", 0, false},
      {"damaged.jpg", "out.jpg", 0, false},
  };
  for (const auto& c : cases) {
    Host host(c.writeError);
    MemoryBudget memory(MachineMemoryBudget());
    const FileResult result =
        ProcessFile({c.source, dir / c.source, dir / c.target, true}, 90, {}, host, memory);
    // A damaged JPEG is skipped as the window skips it; the others fail.
    EXPECT_NE(result.Outcome, FileOutcome::Written) << c.source << " " << c.writeError;
    EXPECT_EQ(result.MayPass, c.mayPass) << c.source << " " << c.target << " " << c.writeError;
    if (c.writeError == kNoMemory) {
      EXPECT_EQ(result.Reason, "There is not enough memory for it at the moment.")
          << "in words, not the C++ library's name for it";
    }
  }
  // Every case failed before or while placing, so no out.jpg is left, even by cases whose source
  // was readable.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg")) << "a failed write leaves no result";
}

}  // namespace
}  // namespace imbrix
