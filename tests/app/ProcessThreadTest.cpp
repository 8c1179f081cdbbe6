// What the window's worker makes of a batch: the progress values and texts, the boxes, the
// cursor and Processing, and which steps wait for the UI thread. What the batch does with the
// files is the engine's, tested there.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ProcessThread.h"
#include "engine/codecs/ImageMetadata.h"
#include "platform/Folders.h"
#include "tests/app/RecordingHost.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/JpegSegments.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::RecordingHost;
using test::TempDir;

// Each test gets a fresh temporary folder with empty "in" and "out" subfolders and sizing set to
// 50 percent. The worker is built and driven by Run, and the host records what the worker asked
// the UI to show.
class ProcessThreadTest : public ::testing::Test {
 protected:
  // The 50 percent default is why a 120 x 90 source becomes 60 x 45 throughout, unless a test
  // changes sizing before Run.
  void SetUp() override {
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    sizing.Mode = SizingMode::smPercent;
    sizing.Percent = 50;
  }
  // Full paths of a file in the source and target folders, in the form the worker's boxes report
  // them.
  std::string In(const std::string& name) const { return dir / "in" + kPathSeparator + name; }
  std::string Out(const std::string& name) const { return dir / "out" + kPathSeparator + name; }

  // Seeds count up from 1, so each photo in one call gets different pixels. Names are appended to
  // files in the order given, and that list is what Run hands the worker unless it is given
  // another.
  void MakePhotos(std::initializer_list<const char*> names, int width = 120, int height = 90) {
    unsigned seed = 1;
    for (const char* name : names) {
      test::MakeJpeg(In(name), width, height, "-quality 90", seed++);
      files.push_back(name);
    }
  }
  // The worker gets quality 90 and the fixture's sizing and memory budget. OnWorker sees the
  // worker before it starts, so a test can keep a pointer and call into it mid-run. host.Run
  // returns only after the termination handler ran and every handed-over step was pumped.
  void Run(bool autoReplace = false, const FileNameList* list = nullptr) {
    TProcessThread worker(list != nullptr ? list : &files, dir / "in", dir / "out", autoReplace, 90,
                          sizing, host, memory);
    if (OnWorker) OnWorker(worker);
    host.Run(worker);
  }
  // Reads the width from the written JPEG's header, so the size of a result can be checked without
  // decoding it.
  int Width(const std::string& path) { return test::ReadJpegInfo(test::ReadBytes(path)).Width; }

  TempDir dir;
  FileNameList files;
  SizingSettings sizing;
  MemoryBudget memory{MachineMemoryBudget()};
  RecordingHost host;
  std::function<void(TProcessThread&)> OnWorker;
};

TEST_F(ProcessThreadTest, OneFileWalkthrough) {
  MakePhotos({"IMG_1.JPG"});
  Run();
  // One file publishes 0 when its name is known, 20 once both sizes are known, then 100. A first
  // empty 0 and the busy cursor come before any file, and the default cursor comes before
  // termination.
  const std::vector<std::string> expected = {
      "progress ||0",
      "cursor AppStart",
      "progress IMG_1.JPG||0",
      "progress IMG_1.JPG|120 x 90  ->  60 x 45|20",
      "progress IMG_1.JPG|120 x 90  ->  60 x 45|100",
      "cursor Default",
      "terminated",
  };
  EXPECT_EQ(host.Events(), expected);
  EXPECT_EQ(Width(Out("IMG_1.JPG")), 60);
  EXPECT_TRUE(host.Processing) << "the normal end leaves Processing to the window";
  // Decoding, scaling and encoding run on the worker: only the termination handler waits for
  // the UI thread.
  EXPECT_EQ(host.Waits, 1);
}

// A phone's photo stored sideways with its orientation, and a profile: the result keeps both,
// so that it shows as its source did.
TEST_F(ProcessThreadTest, ResultsCarryTheOrientationAndProfileTheyNeedToShowRight) {
  test::MakeJpeg(dir / "plain.jpg", 120, 90);
  const ByteVector icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 'p'};
  test::WriteBytes(In("turned.jpg"),
                   test::WithSegments(test::ReadBytes(dir / "plain.jpg"),
                                      {{0xE1, test::ExifSegment(6)}, {0xE2, icc}}));
  files.push_back("turned.jpg");
  Run();
  const auto result = test::ReadBytes(Out("turned.jpg"));
  const ImageMetadata kept = ReadJpegMetadata(result.data(), result.size());
  EXPECT_EQ(kept.Exif, OrientationExif(6));
  EXPECT_EQ(kept.Icc, ByteVector{'p'});
  EXPECT_EQ(Width(Out("turned.jpg")), 60) << "sized as stored";
}

TEST_F(ProcessThreadTest, WorkerRunsAtIdlePriority) {
  MakePhotos({"a.jpg"});
  // The host calls SetIdlePriority before Start, and the worker's SetCursor call records its own
  // thread's priority into WorkerPolicy.
  host.IdlePriority = true;
  Run();
  EXPECT_EQ(host.WorkerPolicy, test::kIdleThreadPriority);
}

TEST_F(ProcessThreadTest, ThreeFilesPublishTheDocumentedPercentages) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  Run();
  // With three files the shares are a third each: a.jpg goes 0, 7, 33; b.jpg 33, 40, 66; c.jpg 66,
  // 73, 100. Each file repeats the previous end value at its start and adds a fifth of a share
  // once sized. The first 0 is the initial one.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66, 66, 73, 100}));
  EXPECT_TRUE(host.Boxes().empty());
}

// The worker does not wait for its progress to be shown, so the user's Stop is pressed here
// while it waits for an answer about b.jpg.
TEST_F(ProcessThreadTest, StopEndsTheRunBeforeTheNextFileAndClearsProcessing) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  // An existing target makes the worker ask about b.jpg; OnQuestion raises Stop while that
  // question is open.
  test::WriteBytes(Out("b.jpg"), {'o'});
  host.Answers = {ReplaceChoice::Yes};
  host.OnQuestion = [this](const std::string&) { host.Stop = true; };
  Run();
  EXPECT_FALSE(fs::exists(Out("c.jpg")));
  // b.jpg still finishes at 66 after the Yes, but c.jpg never publishes its start value, so Stop
  // is honoured between files.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66}));
  const auto events = host.Events();
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"clear processing", "cursor Default", "terminated"}));
  EXPECT_FALSE(host.Processing);
}

TEST_F(ProcessThreadTest, StopDuringTheLastFileEndsNormally) {
  MakePhotos({"a.jpg", "b.jpg"});
  test::WriteBytes(Out("b.jpg"), {'o'});
  host.Answers = {ReplaceChoice::Yes};
  host.OnQuestion = [this](const std::string&) { host.Stop = true; };
  Run();
  // With no file left after b.jpg, the raised Stop changes nothing: b.jpg is written, Processing
  // stays set and the bar reaches 100.
  EXPECT_TRUE(fs::exists(Out("b.jpg")));
  EXPECT_TRUE(host.Processing);
  EXPECT_EQ(host.Percents().back(), 100);
}

TEST_F(ProcessThreadTest, ReplaceQuestionAnswers) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteBytes(Out(name), {'o'});
  host.Answers = {ReplaceChoice::Yes, ReplaceChoice::No, ReplaceChoice::Cancel};
  Run();
  EXPECT_EQ(Width(Out("a.jpg")), 60);
  EXPECT_EQ(test::ReadBytes(Out("b.jpg")), std::vector<std::uint8_t>{'o'});
  // c.jpg is sized, reaching 73, before its question is asked.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66, 66, 73}))
      << "No still advances the bar; Cancel ends the run";
  EXPECT_EQ(host.Boxes(),
            (std::vector<std::string>{"replace " + Out("a.jpg"), "replace " + Out("b.jpg"),
                                      "replace " + Out("c.jpg")}));
  // Cancel clears Processing as Stop does, unlike a normal end.
  EXPECT_FALSE(host.Processing);
}

TEST_F(ProcessThreadTest, AutoReplaceAsksNothing) {
  MakePhotos({"a.jpg"});
  test::WriteBytes(Out("a.jpg"), {'o'});
  Run(true);
  EXPECT_TRUE(host.Boxes().empty());
  EXPECT_EQ(Width(Out("a.jpg")), 60);
}

TEST_F(ProcessThreadTest, FailuresShowBoxesOrNothingAndTheBarWaits) {
  MakePhotos({"gone.jpg", "text.jpg", "tiny.jpg", "good.jpg"});
  // The name stays in the list while the file is gone, giving an open failure. text.jpg is not a
  // JPEG and fails to load without any box.
  fs::remove(In("gone.jpg"));
  test::WriteBytes(In("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
  test::MakeJpeg(In("tiny.jpg"), 1, 1);  // 50 percent of 1 x 1 is 0 x 0
  Run();
  const std::vector<std::string> boxes = host.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "open gone.jpg");
  // Only the start of the reason is checked; rfind at position 0 is a prefix test.
  EXPECT_EQ(boxes[1].rfind("process tiny.jpg: The image size 0 x 0", 0), 0u) << boxes[1];
  // Open and load failures publish nothing more; the next file's value follows.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 25, 50, 55, 75, 80, 100}));
}

TEST_F(ProcessThreadTest, EmptyAndAbsentLists) {
  FileNameList empty;
  Run(false, &empty);
  EXPECT_EQ(host.Events(), (std::vector<std::string>{"progress ||0", "cursor AppStart",
                                                     "cursor Default", "terminated"}));
  RecordingHost absentHost;
  TProcessThread worker(nullptr, dir / "in", dir / "out", false, 90, sizing, absentHost, memory);
  absentHost.Run(worker);
  EXPECT_EQ(absentHost.Events(), std::vector<std::string>{"terminated"});
}

TEST_F(ProcessThreadTest, CanEnlargeChangedDuringTheRunReachesTheNextFile) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  sizing.Percent = 200;
  // At 200 percent without enlarging, a 40 x 30 source stays 40 wide; with enlarging it becomes
  // 80.
  test::WriteBytes(Out("a.jpg"), {'o'});  // a question holds the worker after a.jpg is sized
  host.Answers = {ReplaceChoice::Yes};
  TProcessThread* running = nullptr;
  OnWorker = [&running](TProcessThread& worker) { running = &worker; };
  // Runs on the worker thread inside AskReplace after a.jpg was already sized, so only b.jpg sees
  // the change.
  host.OnQuestion = [&running](const std::string&) { running->SetCanEnlarge(true); };
  Run();
  EXPECT_EQ(Width(Out("a.jpg")), 40);
  EXPECT_EQ(Width(Out("b.jpg")), 80);
}

}  // namespace
}  // namespace imbrix
