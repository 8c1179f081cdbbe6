// jpegli as the JPEG encoder: every kind of source gives a file libjpeg reads, of the size
// asked, near libjpeg-turbo's result in its pixels, with the same metadata.
#include <cstdlib>
#include <filesystem>

#include "tests/engine/batch/BatchFixture.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix::test {
namespace {

namespace fs = std::filesystem;

// The mean of the absolute differences of two rasters' samples.
double MeanDifference(const Pixels& a, const Pixels& b) {
  EXPECT_EQ(a.Data.size(), b.Data.size());
  if (a.Data.size() != b.Data.size() || a.Data.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.Data.size(); ++i) sum += std::abs(a.Data[i] - b.Data[i]);
  return sum / static_cast<double>(a.Data.size());
}

TEST_F(BatchTest, JpegliWritesEverySourceKindAsLibjpegTurboDoes) {
  const Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 'p', 'r'};
  const Bytes xmp = [] {
    const std::string text = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x/>";
    return Bytes(text.begin(), text.end());
  }();
  const struct {
    const char* name;
    int channels;
    bool metadata;
    std::vector<int> appMarkers;
  } cases[] = {
      {"colour", 3, false, {0}},
      {"grey", 1, false, {0}},
      {"cmyk", 4, false, {14}},
      {"metadata", 3, true, {0, 1, 2, 1}},
  };
  settings.Sizing.Percent = 50;
  settings.Quality = 90;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(InDir());
    fs::create_directory(InDir());
    const Pixels photo = PhotoLike(240, 160, 3, c.channels);
    Bytes source = EncodeWithLibjpeg(photo, c.channels == 4   ? JCS_CMYK
                                            : c.channels == 1 ? JCS_GRAYSCALE
                                                              : JCS_RGB);
    if (c.metadata)
      source = WithSegments(
          source, {{0xE1, ExifSegment(1)}, {0xE2, icc}, {0xE1, xmp}, {0xFE, Bytes{'h', 'i'}}});
    WriteBytes(In("p.jpg"), source);
    files = {"p.jpg"};
    settings.Files = &files;
    settings.Output.KeepMetadata = c.metadata;
    Bytes made[2];
    for (const JpegLibrary library : {JpegLibrary::LibjpegTurbo, JpegLibrary::Jpegli}) {
      fs::remove_all(OutDir());
      settings.Output.Encoding.Jpeg = library;
      RecordingEvents sink;
      ASSERT_EQ(Run(sink).Written, 1);
      made[static_cast<int>(library)] = ReadBytes(Out("p.jpg"));
    }
    const Bytes& turbo = made[0];
    const Bytes& jpegli = made[1];
    const JpegInfo info = ReadJpegInfo(jpegli);
    EXPECT_TRUE(info.Progressive);
    EXPECT_EQ(info.Width, 120);
    EXPECT_EQ(info.Height, 80);
    EXPECT_EQ(info.Components, c.channels == 1 ? 3 : c.channels);
    EXPECT_EQ(info.AppMarkers, c.appMarkers);
    EXPECT_EQ(info.HasComment, c.metadata);
    EXPECT_NE(jpegli, turbo);
    // Decoded by libjpeg, the pictures agree as two good encodes of noisy content do; a colour
    // space or an ink inverted would be off by a hundred levels.
    const J_COLOR_SPACE space = c.channels == 4 ? JCS_CMYK : JCS_RGB;
    const Pixels fromJpegli = DecodeWithLibjpeg(jpegli, space);
    EXPECT_EQ(fromJpegli.Width, 120);
    EXPECT_EQ(fromJpegli.Height, 80);
    EXPECT_LT(MeanDifference(fromJpegli, DecodeWithLibjpeg(turbo, space)), 8.0);
  }
}

// The bytes hang on the photo and the options only: the same for one job or two, each within
// --max-bytes, searched on jpegli's quality scale.
TEST_F(BatchTest, JpegliResultsHoldTheirCapWhateverTheJobs) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, 320, 240);
  settings.Output.Encoding.Jpeg = JpegLibrary::Jpegli;
  settings.Output.MaxBytes = 9000;
  settings.Sizing.Percent = 100;
  std::map<std::string, Bytes> first;
  for (const int jobs : {1, 2}) {
    fs::remove_all(OutDir());
    settings.Jobs = jobs;
    RecordingEvents sink;
    ASSERT_EQ(Run(sink).Written, 4);
    for (const auto& result : sink.Results) {
      EXPECT_LE(fs::file_size(result.TargetPath), 9000u);
      EXPECT_LT(result.Quality, 90);
      EXPECT_GE(result.Quality, settings.Output.MinQuality);
    }
    if (jobs == 1)
      first = Results(OutDir());
    else
      EXPECT_EQ(Results(OutDir()), first);
  }
}

}  // namespace
}  // namespace imbrix::test
