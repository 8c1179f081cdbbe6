// Files that a folder can hold and that no camera writes: each is refused or processed within
// bounded time and memory, and nothing crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/codecs/Limits.h"
#include "platform/Failure.h"
#include "tests/engine/batch/RunSteps.h"
#include "tests/engine/codecs/OpenFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::Outcome;
// Quality is fixed at 90; failure and warnings are optional outputs that tests pass when they
// check the message or the count.
constexpr auto Resize = [](const std::string& source, const std::string& target, int width,
                           int height, std::string* failure = nullptr, int* warnings = nullptr) {
  return test::RunSteps(source, target, width, height, 90, failure, warnings);
};

// The search starts at 2 to step past the start marker, and the first match is returned.
std::size_t FindMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
  return std::string::npos;
}

// Rewrites the frame header's size.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> bytes, int width, int height) {
  // A progressive file has SOF2 instead of SOF0.
  std::size_t sof = FindMarker(bytes, 0xC0);
  if (sof == std::string::npos) sof = FindMarker(bytes, 0xC2);
  // After the marker come two length bytes and one precision byte, then height and width, each
  // big-endian: 65500 is written as 0xFF, 0xDC.
  bytes[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  bytes[sof + 6] = static_cast<std::uint8_t>(height & 0xFF);
  bytes[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  bytes[sof + 8] = static_cast<std::uint8_t>(width & 0xFF);
  return bytes;
}

// A valid progressive grey JPEG with one scan per coefficient and bit up to lastCoefficient:
// hundreds of scans for 63. cjpeg's script reader stops at 100, so libjpeg is driven directly.
std::vector<std::uint8_t> ManyScans(int size, int lastCoefficient) {
  std::vector<jpeg_scan_info> scans;
  const auto add = [&scans](int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.Ss = ss, scan.Se = se, scan.Ah = ah, scan.Al = al;
    scans.push_back(scan);
  };
  // The first scan carries DC only.
  add(0, 0, 0, 0);
  for (int k = 1; k <= lastCoefficient; ++k) {
    // Each AC coefficient gets a first scan at Al 9 and nine refinements, 10 scans per
    // coefficient: 1 + 63 × 10 = 631 scans for 63, and 1 + 3 × 10 + 1 = 32 for 3.
    add(k, k, 0, 9);
    for (int al = 9; al >= 1; --al) add(k, k, al, al - 1);
  }
  // The remaining coefficients go in one scan so that the file is complete.
  if (lastCoefficient < 63) add(lastCoefficient + 1, 63, 0, 0);
  return test::EncodeWithLibjpeg(test::PhotoLike(size, size, 3, 1), JCS_GRAYSCALE,
                                 [&scans](jpeg_compress_struct& cinfo) {
                                   // scans is captured by reference, so its data stays valid while
                                   // the encoder reads it.
                                   cinfo.scan_info = scans.data();
                                   cinfo.num_scans = static_cast<int>(scans.size());
                                 });
}

class HostileInput : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, int w, int h, const std::string& options = "",
                   int channels = 3) {
    // channels 1 gives a grey file.
    return test::MakeJpeg(dir / name, w, h, options, 5, channels);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    test::WriteBytes(dir / name, bytes);
    // The path is returned so that a call can feed Resize directly.
    return dir / name;
  }
  TempDir dir;
};

TEST_F(HostileInput, RefusedAtLoad) {
  const auto baseline = test::ReadBytes(Make("b.jpg", 64, 48));
  // A PNG signature followed by the start of a chunk, to be written under a .jpg name.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  auto lossless = baseline;
  // Only the marker byte changes to SOF3; the data that follows is still baseline.
  lossless[FindMarker(lossless, 0xC0) + 1] = 0xC3;
  const struct {
    const char* guards;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"PNG bytes named .jpg", png},
      {"65535 x 65535 frame", WithFrameSize(baseline, 65535, 65535)},
      {"zero width frame", WithFrameSize(baseline, 0, 48)},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_EQ(Resize(Write("in.jpg", c.bytes), dir / "out.jpg", 8, 8, &failure), Outcome::LoadFails)
        << c.guards;
    // A refusal at load must leave no result file behind.
    EXPECT_FALSE(fs::exists(dir / "out.jpg")) << c.guards;
  }
  // Lossless (SOF3): libjpeg-turbo 2.1 cannot read it; later versions decode it.
  std::string failure;
  const Outcome outcome = Resize(Write("in.jpg", lossless), dir / "out.jpg", 8, 8, &failure);
  EXPECT_NE(outcome, Outcome::Written) << "a lossless frame header on baseline data";
}

TEST_F(HostileInput, DecompressionBombsAreRefusedQuicklyAndSmall) {
  // Both cases give a 65500 × 65500 frame backed by 64 × 64 worth of data; the message must name
  // that size.
  for (const char* options : {"", "-progressive"}) {
    const auto small = test::ReadBytes(Make("s.jpg", 64, 64, options));
    const std::string bomb = Write("bomb.jpg", WithFrameSize(small, 65500, 65500));
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    EXPECT_EQ(Resize(bomb, dir / "out.jpg", 100, 100, &failure), Outcome::DecodeFails) << options;
    EXPECT_NE(failure.find("65500 x 65500"), std::string::npos) << failure;
    // Figures, not a timing assertion: the refusal happens before any large allocation.
    RecordProperty(std::string("bomb_ms") + options,
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()));
  }
}

// Huffman coding spends at least a bit on every block of a complete file, so a file shorter
// than that is refused before anything large is allocated; complete files never are, however
// well they compress, and arithmetic coding, which can spend less, is left to decode.
TEST_F(HostileInput, TooLittleDataForTheFrameIsRefusedBeforeDecoding) {
  // A 2000 × 2000 flat picture compresses to very little, so these files test that the
  // too-little-data check never rejects a complete file.
  test::Pixels flat{2000, 2000, 3, std::vector<std::uint8_t>(2000 * 2000 * 3, 77)};
  test::WritePnm(dir / "flat.ppm", flat);
  for (const char* options : {"-baseline", "-progressive", "-arithmetic"})
    test::Run(std::string(test::kCjpeg) + " -quality 50 " + options + " -outfile " +
              test::Quote(dir / (std::string("flat") + options + ".jpg")) + " " +
              test::Quote(dir / "flat.ppm"));
  const auto progressive = test::ReadBytes(Make("p.jpg", 64, 64, "-progressive"));
  const auto grey = test::ReadBytes(Make("g.jpg", 64, 64, "", 1));
  const auto photo = test::ReadBytes(Make("photo.jpg", 800, 600));
  const struct {
    const char* guards;
    std::string source;
    Outcome outcome;
  } cases[] = {
      {"30000 x 30000 progressive in 64 x 64 worth of data",
       Write("bomb1.jpg", WithFrameSize(progressive, 30000, 30000)), Outcome::DecodeFails},
      {"45000 x 45000 grey", Write("bomb2.jpg", WithFrameSize(grey, 45000, 45000)),
       Outcome::DecodeFails},
      {"flat colour, baseline", dir / "flat-baseline.jpg", Outcome::Written},
      {"flat colour, progressive", dir / "flat-progressive.jpg", Outcome::Written},
      {"flat colour, arithmetic coding", dir / "flat-arithmetic.jpg", Outcome::Written},
      {"a photo cut in half is still written",
       Write("half.jpg", {photo.begin(), photo.begin() + static_cast<long>(photo.size() / 2)}),
       Outcome::Written},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_EQ(Resize(c.source, dir / "out.jpg", 50, 50, &failure), c.outcome) << c.guards;
    if (c.outcome == Outcome::DecodeFails) {
      // Only the refused cases must give this reason.
      EXPECT_NE(failure.find("too little data"), std::string::npos) << failure;
    }
  }
}

TEST_F(HostileInput, ProgressiveBombHitsTheCodecMemoryLimit) {
  // With a budget that lets the raster through, libjpeg's own limit stops the coefficient
  // buffers of a progressive file before they are allocated.
  const auto small = test::ReadBytes(Make("s.jpg", 64, 64, "-progressive"));
  const std::string bomb = Write("bomb.jpg", WithFrameSize(small, 20000, 20000));
  // The decoder's limit here is 64 << 20 = 67,108,864 bytes.
  const auto decoder = test::OpenFile(bomb, std::size_t{64} << 20);
  Raster raster(20000, 20000);  // 1.2 GB, beyond the limit the decoder has
  EXPECT_THROW(decoder->DecodeInto(raster, 1, {}), Failure);
}

TEST_F(HostileInput, HundredsOfScansAreRefusedAFewDozenAreNot) {
  Write("many.jpg", ManyScans(256, 63));
  Write("some.jpg", ManyScans(256, 3));
  // The script gives 631 scans and 32 scans; the limit in the message is 100.
  EXPECT_GT(test::ReadJpegInfo(test::ReadBytes(dir / "many.jpg")).Scans, 600);
  EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(dir / "some.jpg")).Scans, 32);
  std::string failure;
  EXPECT_EQ(Resize(dir / "many.jpg", dir / "out.jpg", 32, 32, &failure), Outcome::DecodeFails);
  EXPECT_EQ(failure, "The file has more than 100 scans.");
  EXPECT_EQ(Resize(dir / "some.jpg", dir / "out.jpg", 32, 32), Outcome::Written);
}

TEST_F(HostileInput, DamagedDataIsDecodedAsFarAsItGoes) {
  // "-restart 1" puts a restart marker after every MCU row.
  auto baseline = test::ReadBytes(Make("b.jpg", 160, 120, "-restart 1"));
  auto progressive = test::ReadBytes(Make("p.jpg", 160, 120, "-progressive"));
  auto corrupt = baseline;
  const std::size_t sos = FindMarker(corrupt, 0xDA);
  // Every 97th byte from 40 past SOS to 10 before the end is flipped, leaving the headers and the
  // end of the file intact.
  for (std::size_t i = sos + 40; i < corrupt.size() - 10; i += 97) corrupt[i] ^= 0x5A;
  auto restarts = baseline;  // restart markers renumbered wrongly
  for (std::size_t i = sos; i + 1 < restarts.size(); ++i)
    if (restarts[i] == 0xFF && restarts[i + 1] >= 0xD0 && restarts[i + 1] <= 0xD7)
      restarts[i + 1] = static_cast<std::uint8_t>(0xD0 + (restarts[i + 1] + 3) % 8);
  // A cut right after the second scan's Huffman table marker: the table is incomplete.
  auto cutTable = progressive;
  std::size_t dht = FindMarker(cutTable, 0xDA);
  // The search runs on the bytes after the first SOS, and the offset is added back to get a
  // position in the whole file.
  dht = FindMarker(std::vector<std::uint8_t>(cutTable.begin() + static_cast<long>(dht) + 2,
                                             cutTable.end()),
                   0xC4) +
        dht + 2;
  // What is kept after the second table's marker is its two length bytes and two bytes of the
  // table.
  cutTable.resize(dht + 6);

  const struct {
    const char* guards;
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
  } cases[] = {
      {"corrupt entropy data", corrupt, Outcome::Written},
      {"damaged restart intervals", restarts, Outcome::Written},
      {"progressive cut inside a Huffman table between scans", cutTable, Outcome::DecodeFails},
  };
  for (const auto& c : cases) {
    // Removed first so that a case cannot pass on the previous case's result.
    fs::remove(dir / "out.jpg");
    int warnings = 0;
    EXPECT_EQ(Resize(Write("in.jpg", c.bytes), dir / "out.jpg", 80, 60, nullptr, &warnings),
              c.outcome)
        << c.guards;
    if (c.outcome == Outcome::Written) {
      // Written damaged files must report warnings and still give the asked width.
      EXPECT_GT(warnings, 0) << c.guards;
      EXPECT_EQ(test::DjpegRgb(dir / "out.jpg").Width, 80) << c.guards;
    }
  }
}

TEST_F(HostileInput, AFloodOfWarningsIsCountedNotPrinted) {
  // "1B" puts a restart after every block: a 1024 × 1024 grey file has 16384 blocks, so there are
  // thousands of markers.
  auto bytes = test::ReadBytes(Make("b.jpg", 1024, 1024, "-restart 1B -quality 50", 1));
  const std::size_t sos = FindMarker(bytes, 0xDA);
  for (std::size_t i = sos; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7) bytes[i + 1] = 0xD0;
  int warnings = 0;
  // Stderr is captured to show that the warnings are only counted.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Resize(Write("in.jpg", bytes), dir / "out.jpg", 64, 64, nullptr, &warnings),
            Outcome::Written);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(warnings, 1000);
}

TEST_F(HostileInput, ExtremeShapesHaveNoOverflow) {
  // The wide picture is resized to 655 × 1; the tall one keeps its full 65500 rows, which djpeg
  // confirms.
  EXPECT_EQ(Resize(Make("wide.jpg", 65500, 1), dir / "out.jpg", 655, 1), Outcome::Written);
  EXPECT_EQ(Resize(Make("tall.jpg", 1, 65500), dir / "out.jpg", 1, 65500), Outcome::Written);
  EXPECT_EQ(test::DjpegRgb(dir / "out.jpg").Height, 65500);
}

TEST_F(HostileInput, TwelveBitFailsCleanly) {
  const auto baseline = test::ReadBytes(Make("b.jpg", 32, 32));
  auto twelve = baseline;
  // The precision byte, right after the two length bytes, is set to 12 while the data stays 8-bit;
  // only a failure with a message is required.
  twelve[FindMarker(twelve, 0xC0) + 4] = 12;  // sample precision
  std::string failure;
  EXPECT_NE(Resize(Write("in.jpg", twelve), dir / "out.jpg", 8, 8, &failure), Outcome::Written);
  EXPECT_FALSE(failure.empty());
}

}  // namespace
}  // namespace imbrix
