// Several results of each photo (--also): each is the bytes a run of its own writes, and each
// is settled, asked about and counted on its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/batch/BatchFixture.h"

namespace imbrix::test {
namespace {

class SeveralResults : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    settings.Sizing.Mode = SizingMode::smResolution;  // the command line's defaults
    settings.Output.AtLeastOnePixel = true;
    // Large enough for every reduction, one of them turned by its EXIF, one with GPS.
    MakeJpeg(In("plain.jpg"), 640, 480, "", 3);
    WriteBytes(In("turned.jpg"), Oriented(ReadBytes(In("plain.jpg")), 6));
    files = {"plain.jpg", "turned.jpg"};
    settings.Files = &files;
  }
  // "out/t1" as a folder of the run.
  std::string Folder(const std::string& name) const { return dir / name; }
};

// One run with --also and a run of each result's options alone write the same files, byte
// for byte: the decodes shared (nearest neighbour's full one; a smooth filter's at each
// reduction) and those made apart give the same pixels, the metadata read for one result
// changes no other.
TEST_F(SeveralResults, EachResultIsTheBytesOfARunOfItsOwn) {
  const struct {
    std::string run;
    std::vector<std::string> also;
  } cases[] = {
      {"--max 320x320",
       {"--max 80x80 --quality 60 --to t1", "--percent 30 --output-format png --to t2",
        "--fill 100x100 --gravity entropy --to t3"}},
      {"--filter lanczos3 --max 400x400 --auto-orient --keep-metadata",
       {"--max 60x60 --sharpen --strip gps --to t1",
        "--max 300x300 --name \"{stem}-300.jpg\" --to t2",
        "--filter nearest --pad 100x100 --background #204080 --to t3",
        "--max-bytes 8K --linear --to t4", "--percent 100 --copy-unchanged --to t5",
        "--output-format webp --no-shrink-on-load --dpi 300 --to t6"}},
      {"--filter catrom --percent 25 --srgb",
       {"--percent 24 --keep-metadata --to t1", "--filter box --percent 12 --to t2"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string at = std::to_string(number++);
    BatchSettings together = settings;
    together.TargetDir = Folder("together" + at);
    ApplyOptions(together, c.run);
    BatchSettings own = together;
    own.TargetDir = Folder("alone" + at);
    ASSERT_EQ(Batch(own, events, memory, stop).Run().Written, 2) << c.run;
    std::vector<std::pair<std::string, std::string>> folders = {
        {together.TargetDir, own.TargetDir}};  // where a result went, and where alone
    for (const std::string& also : c.also) {
      own = together;
      own.Also.clear();
      ApplyOptions(own, also);
      const std::string k = std::to_string(folders.size());
      own.TargetDir = Folder("alone" + at + "-" + k);
      ASSERT_EQ(Batch(own, events, memory, stop).Run().Written, 2) << also;
      together.Also.push_back(also + " --to " + Folder("together" + at + "-" + k));
      folders.emplace_back(Folder("together" + at + "-" + k), own.TargetDir);
    }

    RecordingEvents sink;
    const BatchSummary summary = Batch(together, sink, memory, stop).Run();
    EXPECT_EQ(summary.Written, static_cast<int>(2 * folders.size())) << c.run;
    for (std::size_t k = 0; k < folders.size(); ++k)
      EXPECT_EQ(Results(folders[k].first), Results(folders[k].second))
          << c.run << " | " << (k == 0 ? "" : c.also[k - 1]);
    // A record for each result, in the order of the results, each file's after the one before.
    ASSERT_EQ(sink.Results.size(), 2 * folders.size());
    for (std::size_t i = 0; i < sink.Results.size(); ++i)
      EXPECT_EQ(sink.Results[i].Result, i % folders.size());
  }
}

// Each result has its own target: an existing one asks for itself alone, --update makes only
// what is missing or old, and a file that is no photo counts once.
TEST_F(SeveralResults, EachResultIsSettledAndAskedAboutOnItsOwn) {
  WriteBytes(In("notes.jpg"), {'n', 'o', 't', 'e', 's'});
  files.push_back("notes.jpg");
  settings.Also = {"--max 50x50 --to " + Folder("thumbs")};
  BatchSummary summary = Run();
  EXPECT_EQ(summary.Written, 4);
  EXPECT_EQ(summary.NotPictures, 1) << "a file, not each of its results";

  // An existing thumbnail asks for itself; the run's own result is asked about apart.
  events.Answers = {ReplaceChoice::No};
  const std::string thumbnail = Folder("thumbs") + kPathSeparator + "plain.jpg";
  std::filesystem::remove(Out("plain.jpg"));
  files = {"plain.jpg"};
  summary = Run();
  EXPECT_EQ(events.Only("ask "), std::vector<std::string>{"ask " + thumbnail});
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(summary.Declined, 1);

  // Only the missing result is made again.
  settings.UpdateOnly = true;
  std::filesystem::remove(thumbnail);
  events = RecordingEvents();
  summary = Run();
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(summary.UpToDate, 1);
  ASSERT_EQ(events.Results.size(), 2u);
  EXPECT_EQ(events.Results[0].Outcome, FileOutcome::UpToDate);
  EXPECT_EQ(events.Results[1].Outcome, FileOutcome::Written);
  EXPECT_EQ(Width(thumbnail), 50);

  // Two results of one photo that come to one file: the later fails, the first stays.
  settings.UpdateOnly = false;
  settings.Replace = ReplacePolicy::Always;
  settings.Also = {"--max 50x50 --name \"{stem}.jpg\""};
  summary = Run();
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(summary.Failed, 1);
  EXPECT_EQ(events.Only("problem ").back(), "problem process plain.jpg: its result " +
                                                Out("plain.jpg") +
                                                " is another of its results already");
  EXPECT_NE(Width(Out("plain.jpg")), 50);
}

// A run that replaces its photos makes no other results; a source that cannot be opened is
// said once, and each of its results fails.
TEST_F(SeveralResults, InPlaceRefusedAndASourceProblemSaidOnce) {
  settings.Also = {"--max 50x50 --to " + Folder("thumbs")};
  BatchSettings inPlace = settings;
  inPlace.TargetDir = InDir();
  EXPECT_THROW(Batch(inPlace, events, memory, stop).Run(), RunRefused);
  EXPECT_EQ(ReadBytes(In("turned.jpg")), Oriented(ReadBytes(In("plain.jpg")), 6));

  files = {"missing.jpg"};
  const BatchSummary summary = Run();
  EXPECT_EQ(summary.Failed, 2);
  EXPECT_EQ(events.Only("problem ").size(), 1u);
}

// Results are told apart by the folders they go to, however those are spelt: a result whose
// path is another's by another spelling fails, and never replaces it.
TEST_F(SeveralResults, OneFolderSpeltTwoWaysIsOneFolder) {
  std::filesystem::create_directories(In("sub"));
  MakeJpeg(In("sub/plain.jpg"), 320, 240, "", 5);
  files = {"plain.jpg", std::string("sub") + kPathSeparator + "plain.jpg"};
  settings.Scan.Recursive = true;
  settings.TargetDir = Folder("out");
  settings.Also = {"--percent 10 --to " + Folder("out") + "/./sub"};
  RecordingEvents sink;
  const BatchSummary summary = Batch(settings, sink, memory, stop).Run();
  EXPECT_EQ(summary.Written, 3) << "of four results, two have one path";
  EXPECT_EQ(summary.Failed, 1);
}

}  // namespace
}  // namespace imbrix::test
