// What the steps of one file assume of every option, checked on real photos option by option:
// the memory a result reserves covers what making it takes at its peak, and an option that
// makes a result differ from its source keeps --copy-unchanged from copying the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/batch/OptionRows.h"
#include "engine/batch/ProcessFile.h"
#include "platform/SystemMemory.h"
#include "tests/support/Fixtures.h"
#include "tests/support/System.h"
#include "tests/support/linux/CountingHeap.h"

namespace imbrix {
namespace {

// What the heap may hold beside the reservation: the codecs' structs and tables, the colour
// transform, the result's name and the file's bookkeeping, which no budget counts.
constexpr std::int64_t kUnreserved = 2 << 20;

class SizingHost : public FileHost {
 public:
  SizingHost(const SizingSettings& sizing, const MemoryBudget& memory)
      : sizing_(sizing), memory_(memory) {}
  SizingSettings Sizing() override { return sizing_; }
  void Sized(const FileSizes&) override {}
  void Report(const FileProblem& problem) override { reason += problem.Reason; }
  ReplaceChoice AskReplace(const std::string&) override { return ReplaceChoice::Yes; }
  // The reservation is grown before the decode and held to the end.
  void BetweenSteps() override { Note(); }
  void BeforePlacing(const std::uint8_t*, std::size_t) override { Note(); }

  std::size_t reserved = 0;
  std::string reason;

 private:
  void Note() { reserved = std::max(reserved, memory_.Reserved()); }
  SizingSettings sizing_;
  const MemoryBudget& memory_;
};

// The photos: a camera's JPEG with all a camera writes (its orientation turned, a wide-gamut
// profile, GPS, camera and dates), and the real HEIF files of other encoders.
class OptionSteps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepFreedMemory();  // as the programs run their batches
    folder = new test::TempDir;
    const std::string camera = *folder / "camera.jpg";
    test::MakeJpeg(camera, 2000, 1500, "-quality 92", 7);
    test::Run(
        "exiftool -q -overwrite_original -Orientation#=6 -Make=Cam -Model=X1 "
        "-SerialNumber=123 '-DateTimeOriginal=2026:01:01 10:00:00' -GPSLatitude=48.1 "
        "-GPSLatitudeRef=N -Artist=Ann -Copyright=AnnCo -XMP-dc:Title=Sea "
        "'-ICC_Profile<=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc' " +
        test::Quote(camera));
    photos = {camera};
    for (const char* real : {"kimono.rotate90.avif", "kimono.mirror-vertical.rotate270.crop.avif"})
      photos.push_back(std::string(IMBRIX_TEST_DATA "/heif/") + real);
  }
  static void TearDownTestSuite() { delete folder; }

  // A run with row's example set (and, where it goes with another option, the first other
  // row's example that meets its needs), at the photo's own size, every format taken.
  static BatchSettings WithExample(const OptionRow& row) {
    BatchSettings settings;
    settings.Quality = kDefaultQuality;
    settings.Sizing.Mode = SizingMode::smPercent;
    settings.Sizing.Percent = 100;
    OptionRowNamed("--formats").Apply(settings, "all");
    row.Apply(settings, row.Example);
    for (const OptionRow& other : OptionRows()) {
      if (row.NeedsMet(settings)) break;
      if (&other == &row || other.Kind != OptionKind::Result || other.Value.empty()) continue;
      BatchSettings both = settings;
      other.Apply(both, other.Example);
      if (row.NeedsMet(both)) settings = both;
    }
    return settings;
  }

  struct Made {
    FileResult result;
    std::size_t reserved = 0;
    std::int64_t peak = 0;  // the heap's most above what it held before
    std::string reason;
  };
  static Made Make(const std::string& photo, const BatchSettings& settings) {
    const ResultSettings result = ResultsOfRun(settings).front();
    MemoryBudget memory(MachineMemoryBudget());
    SizingHost host(result.Sizing, memory);
    const std::string target = *folder / "result";
    std::remove(target.c_str());
    const std::int64_t before = test::HeapBytesNow();
    test::HeapPeakSinceLast();
    Made made;
    made.result =
        ProcessFile({"photo", photo, target, true}, result.Quality, result.Output, host, memory);
    made.peak = test::HeapPeakSinceLast() - before;
    made.reserved = host.reserved;
    made.reason = host.reason;
    return made;
  }

  // The bytes of photo's result; copy: as --copy-unchanged may make it.
  static std::vector<std::uint8_t> Resized(const std::string& photo, BatchSettings settings,
                                           bool copy) {
    settings.Output.CopyUnchanged = copy;
    const Made made = Make(photo, settings);
    EXPECT_EQ(made.result.Outcome, FileOutcome::Written) << photo << ": " << made.reason;
    return test::ReadBytes(*folder / "result");
  }

  static test::TempDir* folder;
  static std::vector<std::string> photos;
};
test::TempDir* OptionSteps::folder = nullptr;
std::vector<std::string> OptionSteps::photos;

TEST_F(OptionSteps, TheReservationCoversThePeakOfEveryResultChangingOption) {
  ASSERT_GE(photos.size(), 3u);
  for (const std::string& photo : photos)
    for (const OptionRow& row : OptionRows()) {
      if (row.Kind != OptionKind::Result) continue;
      const Made made = Make(photo, WithExample(row));
      const std::string what = row.Name + " " + row.Example + " on " + photo;
      ASSERT_EQ(made.result.Outcome, FileOutcome::Written) << what << ": " << made.reason;
      EXPECT_LE(made.peak, static_cast<std::int64_t>(made.reserved) + kUnreserved)
          << what << ": " << made.peak / 1024 << " KiB at the peak, " << made.reserved / 1024
          << " KiB reserved";
    }
}

// Where an option changes what a photo's result holds (its bytes differ from the result
// without it), a copy of the source cannot be that result, unless the row says why it is.
TEST_F(OptionSteps, AnOptionThatChangesTheResultKeepsTheSourceFromBeingCopied) {
  const std::string plain = *folder / "plain.jpg";  // nothing a result would leave out: copied
  test::MakeJpeg(plain, 640, 480, "-quality 85", 3);
  std::vector<std::string> all = photos;
  all.push_back(plain);
  BatchSettings copying = WithExample(OptionRowNamed("--copy-unchanged"));
  ASSERT_TRUE(Make(plain, copying).result.Copied);
  for (const std::string& photo : all) {
    const std::vector<std::uint8_t> without = Resized(photo, copying, false);
    for (const OptionRow& row : OptionRows()) {
      if (row.Kind != OptionKind::Result || row.Name == "--copy-unchanged") continue;
      if (Resized(photo, WithExample(row), false) == without) continue;  // nothing to change
      BatchSettings settings = WithExample(row);
      OptionRowNamed("--copy-unchanged").Apply(settings, {});
      const Made made = Make(photo, settings);
      ASSERT_EQ(made.result.Outcome, FileOutcome::Written) << row.Name << ": " << made.reason;
      EXPECT_TRUE(!made.result.Copied || !row.CopiedBecause.empty())
          << row.Name << " " << row.Example << " on " << photo
          << ": copied as it is, though it changes the result, and the row does not say why the "
             "source may be its result";
    }
  }
}

}  // namespace
}  // namespace imbrix
