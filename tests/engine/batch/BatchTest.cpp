// The batch runner under both front ends, through a recording events sink: the order of
// events, the questions, Stop and Cancel, jobs, the memory budget, problems, and the dry run
// against the real run.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/batch/Batch.h"
#include "engine/batch/ProcessFile.h"
#include "platform/FileStream.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"
#include "platform/TemporaryFiles.h"
#include "tests/engine/batch/BatchFixture.h"
#include "tests/engine/batch/RecordingEvents.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/LibjpegEncode.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchTest;
using test::Bytes;
using test::kOld;
using test::Numbered;
using test::Oriented;
using test::RecordingEvents;
TEST_F(BatchTest, OneFileFromStartToFinish) {
  MakePhotos({"IMG_1.JPG"});
  const BatchSummary summary = Run();
  EXPECT_EQ(events.Lines,
            (std::vector<std::string>{"started 1", "file IMG_1.JPG", "sized IMG_1.JPG 120x90 60x45",
                                      "done IMG_1.JPG written", "finished"}));
  const test::JpegInfo info = test::ReadJpegInfo(test::ReadBytes(Out("IMG_1.JPG")));
  EXPECT_TRUE(info.Progressive);
  EXPECT_EQ(info.Width, 60);
  EXPECT_EQ(info.Height, 45);
  EXPECT_EQ(summary.Written, 1);
  EXPECT_FALSE(summary.Stopped || summary.Cancelled || summary.NoFiles);
  EXPECT_EQ(events.Results.at(0).Sizes, (FileSizes{120, 90, 60, 45}));
}

// A side the size rule rounds to nothing: the window's rule fails the photo, the command
// line's makes it one pixel, as other resizers do.
TEST_F(BatchTest, ASideThatRoundsToNothingIsOnePixelWhereAsked) {
  struct Case {
    const char* name;
    int width, height;
    SizingMode mode;
    int resultWidth, resultHeight;
  };
  const Case cases[] = {{"dot.jpg", 1, 1, SizingMode::smPercent, 1, 1},
                        {"line.jpg", 3, 1, SizingMode::smPercent, 2, 1},
                        {"panorama.jpg", 400, 1, SizingMode::smMaximum, 100, 1}};
  settings.Sizing.SizeX = settings.Sizing.SizeY = 100;
  settings.Replace = ReplacePolicy::Always;
  for (const Case& c : cases) {
    test::MakeJpeg(In(c.name), c.width, c.height, "", 1);
    const FileNameList list = {c.name};
    settings.Files = &list;
    settings.Sizing.Mode = c.mode;
    settings.Output.AtLeastOnePixel = false;
    RecordingEvents sink;
    EXPECT_EQ(Run(sink).Failed, 1) << c.name;
    settings.Output.AtLeastOnePixel = true;
    EXPECT_EQ(Run().Written, 1) << c.name;
    const test::JpegInfo info = test::ReadJpegInfo(test::ReadBytes(Out(c.name)));
    EXPECT_EQ(info.Width, c.resultWidth) << c.name;
    EXPECT_EQ(info.Height, c.resultHeight) << c.name;
  }
}

// A tree's results go to the same paths below the target, folders made as needed; a target
// inside the source is never taken as a source, so a second run finds only the photos.
TEST_F(BatchTest, ATreeIsResizedIntoTheSameTreeBelowTheTarget) {
  fs::create_directories(InDir() + "/2024/may");
  test::MakeJpeg(In("a.jpg"), 120, 90, "", 1);
  test::MakeJpeg(In(std::string("2024") + kPathSeparator + "may" + kPathSeparator + "b.jpg"), 80,
                 60, "", 2);
  settings.Scan.Recursive = true;
  settings.TargetDir = In("small");
  for (int run = 0; run < 2; ++run) {
    RecordingEvents sink;
    settings.Replace = ReplacePolicy::Always;
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(summary.Written, 2) << "run " << run;
    EXPECT_EQ(sink.Lines.at(0), "started 2");
  }
  EXPECT_EQ(Width(In("small") + kPathSeparator + "a.jpg"), 60);
  EXPECT_EQ(Width(In("small") + kPathSeparator + "2024" + kPathSeparator + "may" + kPathSeparator +
                  "b.jpg"),
            40);
  EXPECT_EQ(Entries(In("small")), 2u);  // a.jpg and 2024, nothing temporary, no small/small

  // A level of the tree that cannot be a folder fails its files alone.
  fs::remove_all(In("small"));
  fs::create_directories(In("2023"));
  test::MakeJpeg(In(std::string("2023") + kPathSeparator + "c.jpg"), 80, 60, "", 3);
  test::WriteBytes(Out("2023"), kOld);
  settings.TargetDir = OutDir();
  RecordingEvents sink;
  const BatchSummary summary = Run(sink);
  EXPECT_EQ(summary.Written, 2);
  EXPECT_EQ(summary.Failed, 1);
  EXPECT_EQ(sink.Only("problem"),
            std::vector<std::string>{"problem create " +
                                     Out(std::string("2023") + kPathSeparator + "c.jpg")});
}

// A results folder inside the tree is left out of it; one that holds originals of its own is
// refused before anything is written, so that no original is replaced by a namesake's result.
TEST_F(BatchTest, AResultsFolderInTheTreeThatHoldsOriginalsIsRefused) {
  const std::string sep(1, kPathSeparator);
  fs::create_directories(In("2019"));
  test::MakeJpeg(In("a.jpg"), 120, 90, "", 1);
  test::MakeJpeg(In("2019" + sep + "a.jpg"), 80, 60, "", 2);
  test::MakeJpeg(In("2019" + sep + "b.jpg"), 80, 60, "", 3);
  settings.Scan.Recursive = true;
  settings.Replace = ReplacePolicy::Always;
  for (const bool also : {false, true}) {
    settings.TargetDir = also ? Out("web") : In("2019");
    settings.Also =
        also ? std::vector<std::string>{"--to " + In("2019")} : std::vector<std::string>{};
    for (const bool dry : {true, false}) {
      settings.DryRun = dry;
      RecordingEvents sink;
      try {
        Run(sink);
        ADD_FAILURE() << "the run went ahead, also " << also << ", dry " << dry;
      } catch (const RunRefused& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("b.jpg"), std::string::npos) << refusal.what();
      }
      EXPECT_EQ(Width(In("2019" + sep + "a.jpg")), 80) << "the original stays";
    }
  }
  // A folder of this tree's results, made by an earlier run with other formats, is no such
  // folder: the same run again goes ahead.
  settings.Also.clear();
  settings.DryRun = false;
  settings.TargetDir = In("web");
  fs::create_directories(In("web" + sep + "2019"));
  test::MakeJpeg(In("web" + sep + "2019" + sep + "a.jpg"), 40, 30, "", 4);
  test::WriteBytes(In("c.png"), kOld);  // a name an earlier run may have taken
  test::MakeJpeg(In("web" + sep + "c.jpg"), 40, 30, "", 5);
  for (int run = 0; run < 2; ++run) EXPECT_EQ(Run().Written, 3) << "run " << run;
  EXPECT_EQ(Width(In("web" + sep + "2019" + sep + "b.jpg")), 40);
}

// A size limit: the quality searched, then the pixels shrunk; the same bytes for any number of
// jobs; what cannot be met is written at the smallest it got, and counted.
TEST_F(BatchTest, ResultsWithinASizeLimit) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, 400, 300);
  settings.Sizing.Percent = 100;
  const struct {
    std::uint64_t maxBytes;
    bool shrunk;
  } cases[] = {{1u << 20, false}, {6000, false}, {2500, true}};
  for (const auto& c : cases) {
    settings.Output.MaxBytes = c.maxBytes;
    std::map<std::string, Bytes> first;
    for (const int jobs : {1, 3}) {
      fs::remove_all(OutDir());
      settings.Jobs = jobs;
      RecordingEvents sink;
      const BatchSummary summary = Run(sink);
      EXPECT_EQ(summary.Written, 4);
      EXPECT_EQ(summary.OverMaxBytes, 0);
      for (const FileResult& result : sink.Results) {
        EXPECT_LE(result.BytesOut, c.maxBytes);
        EXPECT_EQ(result.BytesOut, fs::file_size(result.TargetPath));
        EXPECT_EQ(result.Sizes.TargetWidth < 400, c.shrunk) << c.maxBytes;
        EXPECT_EQ(Width(result.TargetPath), result.Sizes.TargetWidth);
        EXPECT_EQ(result.Quality < 90, c.maxBytes < (1u << 20));
      }
      if (jobs == 1)
        first = Results(OutDir());
      else
        EXPECT_EQ(Results(OutDir()), first) << c.maxBytes;
    }
  }
  settings.Output.MaxBytes = 1000;  // below what the metadata kept alone takes
  settings.Output.KeepMetadata = true;
  test::WriteBytes(In("a.jpg"),
                   test::WithSegments(test::ReadBytes(In("a.jpg")), {{0xFE, Bytes(3000, 'c')}}));
  const auto before = test::ReadBytes(Out("a.jpg"));
  RecordingEvents sink;
  settings.Replace = ReplacePolicy::Always;
  const BatchSummary summary = Run(sink);
  EXPECT_EQ(summary.Failed, 1) << "refused before its decode: a stamp-sized result helps nobody";
  EXPECT_EQ(summary.OverMaxBytes, 0);
  EXPECT_NE(sink.Results.at(0).Reason.find("more than the 1 kB it may have"), std::string::npos)
      << sink.Results.at(0).Reason;
  EXPECT_EQ(test::ReadBytes(Out("a.jpg")), before) << "the target stays as it was";
}

// A name pattern: results by their new names; of two photos given one name the earlier in the
// list has it, whatever the jobs, and the other fails without touching it.
TEST_F(BatchTest, NamedResultsNeverOverwriteEachOther) {
  MakePhotos({"a.jpg", "a.jpeg", "b.jpg", "c.JPG"});
  const struct {
    const char* pattern;
    std::vector<std::string> written;
    std::vector<std::string> failed;
  } cases[] = {
      {"{stem}-small.jpg", {"a-small.jpg", "b-small.jpg", "c-small.jpg"}, {"a.jpeg"}},
      {"{width}.jpg", {"60.jpg"}, {"a.jpeg", "b.jpg", "c.JPG"}},
      {"{name}", {"a.jpeg", "a.jpg", "b.jpg", "c.JPG"}, {}},
      {"{n:02}-{stem}.jpg", {"01-a.jpg", "02-a.jpg", "03-b.jpg", "04-c.jpg"}, {}},
  };
  for (const auto& c : cases) {
    for (const int jobs : {1, 3}) {
      if (std::string(c.pattern) == "{width}.jpg" && jobs == 3)
        continue;  // which photo has a name that hangs on sizes depends on who is first
      fs::remove_all(OutDir());
      settings.ResultName = c.pattern;
      settings.Jobs = jobs;
      RecordingEvents sink;
      Run(sink);
      std::vector<std::string> written, failed;
      for (const auto& [name, bytes] : Results(OutDir())) written.push_back(name);
      for (const std::string& line : sink.Only("problem"))
        failed.push_back(line.substr(std::string("problem process ").size(),
                                     line.find(':') - std::string("problem process ").size()));
      EXPECT_EQ(written, c.written) << c.pattern;
      EXPECT_EQ(failed, c.failed) << c.pattern;
      for (const FileResult& result : sink.Results) {
        if (result.Outcome == FileOutcome::Written) {
          EXPECT_EQ(Width(result.TargetPath), 60);
        }
      }
    }
  }
  // {n} is the place among the paths sorted, not in the list given.
  fs::remove_all(OutDir());
  const FileNameList reversed = {"c.JPG", "b.jpg", "a.jpg", "a.jpeg"};
  settings.Files = &reversed;
  settings.ResultName = "{n}.{ext}";
  RecordingEvents sink;
  Run(sink);
  std::vector<std::string> written;
  for (const auto& [name, bytes] : Results(OutDir())) written.push_back(name);
  EXPECT_EQ(written, (std::vector<std::string>{"1.jpeg", "2.jpg", "3.jpg", "4.JPG"}));
}

// {date} and {camera} come from each photo's EXIF; a photo without a date takes its file's.
TEST_F(BatchTest, NamesFromTheDateTakenAndTheCamera) {
  MakePhotos({"dated.jpg", "undated.jpg"});
  const Bytes exif =
      test::ExifBlock({.Ifd0 = {test::AsciiEntry(0x0110, "DMC/FZ 1000 ")},
                       .ExifIfd = {test::AsciiEntry(0x9003, "2023:12:31 23:59:58")}});
  test::WriteBytes(In("dated.jpg"),
                   test::WithSegments(test::ReadBytes(In("dated.jpg")), {{0xE1, exif}}));
  const std::tm local =
      LocalTime(FileStream::OpenRead(In("undated.jpg"))->ModificationTime().tv_sec);
  char fileDate[32];
  std::strftime(fileDate, sizeof fileDate, "%Y%m%d-%H%M%S", &local);
  for (const bool update : {false, true}) {
    fs::remove_all(OutDir());
    settings.ResultName = "{date:%Y%m%d-%H%M%S} {camera}.jpg";
    settings.UpdateOnly = update;
    RecordingEvents sink;
    Run(sink);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : Results(OutDir())) written.push_back(name);
    EXPECT_EQ(written, (std::vector<std::string>{"20231231-235958 DMC_FZ 1000.jpg",
                                                 std::string(fileDate) + " unknown.jpg"}));
  }
}

// Sharpening follows a reduction only: an enlargement or a photo at its own size is as it was.
TEST_F(BatchTest, SharpenOnlyAfterAReduction) {
  MakePhotos({"a.jpg"});
  settings.Replace = ReplacePolicy::Always;
  settings.Sizing.CanEnlarge = true;
  settings.Output.Scaling = Filter::Lanczos3;
  for (const int percent : {25, 50, 100, 150}) {
    settings.Sizing.Percent = percent;
    settings.Output.Sharpen = false;
    Run();
    const Bytes plain = test::ReadBytes(Out("a.jpg"));
    settings.Output.Sharpen = true;
    Run();
    EXPECT_EQ(test::ReadBytes(Out("a.jpg")) == plain, percent >= 100) << percent;
  }
}

// A photo whose result would change nothing that was asked for is copied, byte for byte.
TEST_F(BatchTest, UnchangedPhotosAreCopiedAsTheyAre) {
  MakePhotos({"plain.jpg"});
  const Bytes plain = test::ReadBytes(In("plain.jpg"));
  const struct {
    const char* what;
    Bytes source;
    int percent;
    OutputOptions output;
    bool copied;
  } cases[] = {
      {"its own size", plain, 100, {}, true},
      {"smaller", plain, 50, {}, false},
      {"EXIF that a result drops", Oriented(plain, 1), 100, {}, false},
      {"EXIF kept", Oriented(plain, 1), 100, {.KeepMetadata = true}, true},
      {"turned upright",
       Oriented(plain, 6),
       100,
       {.AutoOrient = true, .KeepMetadata = true},
       false},
      {"upright already",
       Oriented(plain, 1),
       100,
       {.AutoOrient = true, .KeepMetadata = true},
       true},
      {"over the size limit", plain, 100, {.MaxBytes = plain.size() - 1}, false},
      {"within it", plain, 100, {.MaxBytes = plain.size()}, true},
  };
  for (const auto& c : cases) {
    test::WriteBytes(In("plain.jpg"), c.source);
    fs::remove_all(OutDir());
    settings.Sizing.Percent = c.percent;
    settings.Output = c.output;
    settings.Output.CopyUnchanged = true;
    RecordingEvents sink;
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(summary.Written, 1) << c.what;
    EXPECT_EQ(summary.Copied, c.copied ? 1 : 0) << c.what;
    EXPECT_EQ(sink.Results.at(0).Copied, c.copied) << c.what;
    EXPECT_EQ(test::ReadBytes(Out("plain.jpg")) == c.source, c.copied) << c.what;
  }
}

// Smooth filters give the size rule's sizes, decode large reductions at a reduced size, turn
// as nearest neighbour does, and differ from its pixels only by being smooth.
TEST_F(BatchTest, SmoothFiltersTakeTheSameSizesAndTurns) {
  MakePhotos({"a.jpg"}, 400, 300);
  test::WriteBytes(In("a.jpg"), Oriented(test::ReadBytes(In("a.jpg")), 6));
  settings.Output.AutoOrient = true;
  settings.Sizing.CanEnlarge = true;
  for (const int percent : {10, 45, 130}) {
    settings.Sizing.Percent = percent;
    settings.Output.Scaling = Filter::Nearest;
    Run();
    const test::Pixels nearest = test::DecodeWithLibjpeg(test::ReadBytes(Out("a.jpg")), JCS_RGB);
    for (const Filter filter :
         {Filter::Box, Filter::Triangle, Filter::CatmullRom, Filter::Mitchell, Filter::Lanczos3}) {
      settings.Output.Scaling = filter;
      settings.Replace = ReplacePolicy::Always;
      RecordingEvents sink;
      Run(sink);
      const test::Pixels smooth = test::DecodeWithLibjpeg(test::ReadBytes(Out("a.jpg")), JCS_RGB);
      ASSERT_EQ(smooth.Width, nearest.Width) << FilterName(filter) << percent;
      ASSERT_EQ(smooth.Height, nearest.Height);
      EXPECT_EQ(smooth.Width, 300 * percent / 100) << "turned: the stored height is the width";
      double difference = 0;
      for (std::size_t i = 0; i < smooth.Data.size(); ++i)
        difference += std::abs(smooth.Data[i] - nearest.Data[i]);
      EXPECT_LT(difference / static_cast<double>(smooth.Data.size()), 12)
          << FilterName(filter) << " " << percent << "%: turned another way?";
    }
  }
}

TEST_F(BatchTest, AGivenListIsTakenInItsOrderAnEmptyOneEndsAtOnce) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  const FileNameList list = {"c.jpg", "a.jpg"};
  settings.Files = &list;
  Run();
  EXPECT_EQ(events.Only("file"), (std::vector<std::string>{"file c.jpg", "file a.jpg"}));
  EXPECT_FALSE(fs::exists(Out("b.jpg")));

  const FileNameList empty;
  settings.Files = &empty;
  RecordingEvents none;
  EXPECT_TRUE(Run(none).NoFiles);
  EXPECT_EQ(none.Lines, (std::vector<std::string>{"started 0", "finished"}));
}

TEST_F(BatchTest, StopTakesEffectBeforeTheNextFile) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  events.OnEvent = [this](const std::string& line) {
    if (line == "file b.jpg") stop = true;
  };
  const BatchSummary summary = Run();
  EXPECT_TRUE(fs::exists(Out("a.jpg")));
  EXPECT_TRUE(fs::exists(Out("b.jpg"))) << "the file in hand is finished";
  EXPECT_FALSE(fs::exists(Out("c.jpg")));
  EXPECT_TRUE(summary.Stopped);
  EXPECT_EQ(events.Lines.back(), "finished");
  EXPECT_EQ(events.Only("file").size(), 2u);

  // Stop while the last file is in hand: nothing is left, so the run ends normally.
  stop = false;
  RecordingEvents last;
  last.Answers = {ReplaceChoice::YesToAll};
  last.OnEvent = [this](const std::string& line) {
    if (line == "file c.jpg") stop = true;
  };
  EXPECT_FALSE(Run(last).Stopped);
}

TEST_F(BatchTest, ReplaceQuestionAnswers) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) test::WriteBytes(Out(name), kOld);
  events.Answers = {ReplaceChoice::Yes, ReplaceChoice::No, ReplaceChoice::Cancel};
  const BatchSummary summary = Run();
  EXPECT_EQ(Width(Out("a.jpg")), 60) << "Yes replaces";
  EXPECT_EQ(test::ReadBytes(Out("b.jpg")), kOld) << "No keeps the old file";
  EXPECT_EQ(test::ReadBytes(Out("c.jpg")), kOld) << "Cancel keeps the old file";
  EXPECT_EQ(test::ReadBytes(Out("d.jpg")), kOld) << "and ends the run";
  EXPECT_EQ(events.Only("ask"),
            (std::vector<std::string>{"ask " + Out("a.jpg"), "ask " + Out("b.jpg"),
                                      "ask " + Out("c.jpg")}));
  EXPECT_EQ(events.Only("done"),
            (std::vector<std::string>{"done a.jpg written", "done b.jpg declined",
                                      "done c.jpg cancelled"}));
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_FALSE(summary.Stopped);
  EXPECT_EQ(Entries(OutDir()), 4u) << "no temporary file is left behind";
}

TEST_F(BatchTest, AllAndSkipAllAnswerEveryLaterQuestion) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  for (const ReplaceChoice choice : {ReplaceChoice::YesToAll, ReplaceChoice::NoToAll}) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteBytes(Out(name), kOld);
    RecordingEvents sink;
    sink.Answers = {ReplaceChoice::No, choice};
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(sink.Only("ask").size(), 2u);
    EXPECT_EQ(summary.Written, choice == ReplaceChoice::YesToAll ? 2 : 0);
    EXPECT_EQ(test::ReadBytes(Out("a.jpg")), kOld);
    EXPECT_EQ(test::ReadBytes(Out("c.jpg")) == kOld, choice == ReplaceChoice::NoToAll);
  }
}

TEST_F(BatchTest, ReplacePoliciesThatAskNothing) {
  MakePhotos({"a.jpg"});
  test::WriteBytes(Out("a.jpg"), kOld);
  settings.Replace = ReplacePolicy::Never;
  EXPECT_EQ(Run().Declined, 1);
  EXPECT_EQ(test::ReadBytes(Out("a.jpg")), kOld);
  settings.Replace = ReplacePolicy::Always;
  EXPECT_EQ(Run().Written, 1);
  EXPECT_EQ(Width(Out("a.jpg")), 60);
  EXPECT_TRUE(events.Only("ask").empty());
}

TEST_F(BatchTest, SourceFolderAsTargetReplacesTheSourceOnYes) {
  MakePhotos({"a.jpg", "b.jpg"});
  settings.TargetDir = InDir();
  events.Answers = {ReplaceChoice::Yes, ReplaceChoice::Yes};
  Run();
  EXPECT_EQ(Width(In("a.jpg")), 60);
  EXPECT_EQ(Width(In("b.jpg")), 60);
  EXPECT_EQ(Entries(InDir()), 2u) << "no temporary file is left behind";
}

// A run in its own folder that ends early (here a stop; a crash or a kill leaves the same
// journal) and is started again resizes each photo once: the ones it finished are skipped.
TEST_F(BatchTest, AnInPlaceRunStartedAgainSkipsWhatItFinished) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  events.OnEvent = [this](const std::string& line) {
    if (line == "file b.jpg") stop = true;
  };
  ASSERT_TRUE(Run().Stopped);
  EXPECT_TRUE(fs::exists(In(RunJournal::kFileName))) << "kept for the next run";
  stop = false;

  RecordingEvents again;
  const BatchSummary summary = Run(again);
  EXPECT_EQ(again.Lines.front(), "earlier run resumed");
  EXPECT_EQ(again.Only("done"),
            (std::vector<std::string>{"done a.jpg already done", "done b.jpg already done",
                                      "done c.jpg written", "done d.jpg written"}));
  EXPECT_EQ(summary.AlreadyDone, 2);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) EXPECT_EQ(Width(In(name)), 60);
  EXPECT_EQ(Entries(InDir()), 4u) << "the journal of a run that went through is gone";

  // A photo put back in place of a finished one (or a result that never took its place) is
  // no finished file; a run of other settings sets the journal aside and resizes everything.
  events = RecordingEvents();
  events.OnEvent = [this](const std::string& line) {
    if (line == "file a.jpg") stop = true;
  };
  Run();
  stop = false;
  test::MakeJpeg(In("a.jpg"), 120, 90, "", 9);
  RecordingEvents replaced;
  Run(replaced);
  EXPECT_EQ(replaced.Only("done").front(), "done a.jpg written");
  EXPECT_EQ(Width(In("a.jpg")), 60);

  events = RecordingEvents();
  events.OnEvent = [this](const std::string& line) {
    if (line == "file a.jpg") stop = true;
  };
  Run();
  stop = false;
  settings.Quality = 80;
  RecordingEvents other;
  Run(other);
  EXPECT_EQ(other.Lines.front(), "earlier run set aside");
  EXPECT_TRUE(other.Only("done a.jpg written").size() == 1);
}

// A run in its own folder that failed a photo keeps its journal: the same run again, once the
// cause is mended, resizes what is left and leaves the photos it did alone.
TEST_F(BatchTest, AnInPlaceRunThatFailedAPhotoIsResumedNotRepeated) {
  MakePhotos({"a.jpg", "b.jpg"});
  const std::vector<std::uint8_t> big = test::ReadBytes(test::MakeJpeg(Out("big.jpg"), 600, 400));
  test::WriteBytes(In("c.jpg"), big);
  files.push_back("c.jpg");
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  MemoryBudget small(200 * 1000);  // too little for c.jpg alone
  RecordingEvents first;
  EXPECT_EQ(Batch(settings, first, small, stop).Run().Failed, 1);
  EXPECT_EQ(Width(In("a.jpg")), 60);
  EXPECT_TRUE(fs::exists(In(RunJournal::kFileName))) << "kept for the run that finishes";

  RecordingEvents again;
  const BatchSummary summary = Run(again);
  EXPECT_EQ(again.Lines.front(), "earlier run resumed");
  EXPECT_EQ(summary.AlreadyDone, 2);
  EXPECT_EQ(summary.Written, 1);
  for (const char* name : {"a.jpg", "b.jpg"}) EXPECT_EQ(Width(In(name)), 60) << "halved once";
  EXPECT_EQ(Width(In("c.jpg")), 300);
  EXPECT_FALSE(fs::exists(In(RunJournal::kFileName))) << "every photo is finished now";
}

// A result is never named as the run's own files: there it would end the run's journal.
TEST_F(BatchTest, AResultIsNeverNamedAsTheRunsJournalOrLock) {
  MakePhotos({"a.jpg"});
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  for (const char* name : {RunJournal::kFileName, FolderLock::kFileName}) {
    settings.ResultName = name;
    RecordingEvents events;
    const BatchSummary summary = Batch(settings, events, memory, stop).Run();
    EXPECT_EQ(summary.Failed, 1) << name;
    EXPECT_FALSE(fs::exists(In(name)) && test::ReadBytes(In(name)).size() > 1000)
        << name << " holds a photo";
  }
}

// One run at a time replaces a folder's photos; the second is refused before it touches one.
TEST_F(BatchTest, ASecondInPlaceRunInTheSameFolderIsRefused) {
  MakePhotos({"a.jpg"});
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  {
    const std::unique_ptr<FolderLock> first = FolderLock::TryTake(InDir());
    ASSERT_TRUE(first);
    EXPECT_FALSE(FolderLock::TryTake(InDir())) << "held";
    RecordingEvents second;
    try {
      Run(second);
      ADD_FAILURE() << "a second run went ahead";
    } catch (const RunRefused& refusal) {
      EXPECT_NE(std::string(refusal.what()).find("another run is replacing the photos of"),
                std::string::npos)
          << refusal.what();
    }
    EXPECT_TRUE(second.Lines.empty());
    EXPECT_EQ(Width(In("a.jpg")), 120);
  }
  EXPECT_EQ(Run().Written, 1) << "free once the first has ended";
  EXPECT_EQ(Width(In("a.jpg")), 60);
  EXPECT_TRUE(FolderLock::TryTake(InDir())) << "a run lets go of the folder when it ends";
}

// A photo saved again while it is resized (an editor, a sync client) is never replaced by the
// result of its old content; elsewhere that result is written but is not current for --update.
TEST_F(BatchTest, APhotoSavedAgainDuringItsResizeIsNotLost) {
  MakePhotos({"a.jpg", "b.jpg"});
  const auto saveAgain = [this](const std::string& line) {
    if (line.rfind("sized a.jpg", 0) == 0) test::MakeJpeg(In("a.jpg"), 200, 100, "", 7);
  };
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  events.OnEvent = saveAgain;
  BatchSummary summary = Run();
  EXPECT_EQ(summary.Failed, 1);
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(Width(In("a.jpg")), 200) << "the photo saved meanwhile stays";
  EXPECT_EQ(Width(In("b.jpg")), 60);
  ASSERT_EQ(events.Only("problem").size(), 1u);
  EXPECT_NE(events.Only("problem")[0].find("saved again while it was resized"), std::string::npos);

  settings.TargetDir = OutDir();
  RecordingEvents first;
  first.OnEvent = [&](const std::string& line) {
    if (line.rfind("sized a.jpg", 0) == 0) test::MakeJpeg(In("a.jpg"), 160, 80, "", 8);
  };
  EXPECT_EQ(Run(first).Written, 2);
  settings.UpdateOnly = true;
  RecordingEvents again;
  summary = Run(again);
  EXPECT_EQ(summary.UpToDate, 1) << "b.jpg";
  EXPECT_EQ(summary.Written, 1) << "a.jpg was made from content it no longer holds";
  EXPECT_EQ(Width(Out("a.jpg")), 80);
}

// In place, a result named after another photo of the run never replaces that photo, in
// whichever order the photos come.
TEST_F(BatchTest, InPlaceAResultNeverReplacesAnotherPhoto) {
  for (const bool jpegFirst : {false, true}) {
    fs::remove_all(InDir());
    fs::create_directory(InDir());
    files.clear();
    if (jpegFirst)
      MakePhotos({"a.jpg", "a.jpeg"});
    else
      MakePhotos({"a.jpeg", "a.jpg"});
    test::MakeJpeg(In("a.jpg"), 100, 80, "", 3);  // told apart by its size
    settings.TargetDir = InDir();
    settings.Replace = ReplacePolicy::Always;
    settings.ResultName = "{stem}.jpg";
    RecordingEvents sink;
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(summary.Written, 1) << jpegFirst;
    EXPECT_EQ(summary.Failed, 1) << jpegFirst;
    EXPECT_EQ(Width(In("a.jpg")), 50) << "a.jpg's own result, not a.jpeg's";
    EXPECT_EQ(Width(In("a.jpeg")), 120) << "a.jpeg is left as it was";
  }
}

TEST_F(BatchTest, FailuresAreReportedOrSkippedAndTheRunGoesOn) {
  MakePhotos({"gone.jpg", "text.jpg", "tiny.jpg", "good.jpg"});
  const FileNameList list = {"gone.jpg", "text.jpg", "tiny.jpg", "good.jpg"};
  settings.Files = &list;
  fs::remove(In("gone.jpg"));
  test::WriteBytes(In("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
  test::MakeJpeg(In("tiny.jpg"), 1, 1);  // 50 percent of 1 x 1 is 0 x 0 (1 rounds to even 0)
  // Every problem is told after the file's memory is given back.
  std::vector<std::size_t> heldAtProblems;
  events.OnEvent = [&](const std::string& line) {
    if (line.rfind("problem", 0) == 0) heldAtProblems.push_back(memory.Reserved());
  };
  const BatchSummary summary = Run();
  const std::vector<std::string> problems = events.Only("problem");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "problem open gone.jpg");
  EXPECT_EQ(problems[1].rfind("problem process tiny.jpg: The image size 0 x 0", 0), 0u);
  EXPECT_EQ(heldAtProblems, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(events.Only("done"),
            (std::vector<std::string>{"done gone.jpg failed", "done text.jpg not jpeg",
                                      "done tiny.jpg failed", "done good.jpg written"}));
  EXPECT_EQ(summary.Failed, 2);
  EXPECT_EQ(summary.NotPictures, 1);
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(Entries(OutDir()), 1u);
}

TEST_F(BatchTest, TargetFolderThroughARegularFile) {
  MakePhotos({"a.jpg"});
  test::WriteBytes(Out("file"), {'x'});
  settings.TargetDir = Out("file");
  Run();
  EXPECT_EQ(events.Only("problem"),
            std::vector<std::string>{"problem create " + Out("file") + kPathSeparator + "a.jpg"});
  EXPECT_TRUE(events.Only("sized").empty()) << "failed at once, not after decoding";
}

TEST_F(BatchTest, CanEnlargeIsReadForEveryFile) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  settings.Sizing.Percent = 200;
  Batch batch(settings, events, memory, stop);
  events.OnEvent = [&batch](const std::string& line) {
    if (line == "done a.jpg written") batch.SetCanEnlarge(true);
  };
  batch.Run();
  EXPECT_EQ(Width(Out("a.jpg")), 40);
  EXPECT_EQ(Width(Out("b.jpg")), 80);
}

TEST_F(BatchTest, SameBytesAndOrderedEventsWhateverTheJobs) {
  const std::vector<std::string> names = Names(9);
  for (int i = 0; i < 9; ++i)
    test::MakeJpeg(In(names[static_cast<std::size_t>(i)]), 90 + i, 70, "-quality 85",
                   static_cast<unsigned>(i + 3));
  test::WriteBytes(In("text.jpg"), {'n', 'o'});
  test::MakeJpeg(In("tiny.jpg"), 1, 1);
  std::map<std::string, Bytes> first;
  std::vector<std::string> firstOrder;
  for (const int jobs : {1, 2, 3, 4}) {
    fs::remove_all(OutDir());
    settings.Jobs = jobs;
    RecordingEvents sink;
    const BatchSummary summary = Run(sink);
    EXPECT_EQ(summary.Written, 9) << jobs << " jobs";
    EXPECT_EQ(summary.NotPictures, 1);
    EXPECT_EQ(summary.Failed, 1);
    // Problems and results come in the list's order, each problem before its file's result.
    std::vector<std::string> ordered;
    for (const std::string& line : sink.Lines)
      if (line.rfind("done", 0) == 0 || line.rfind("problem", 0) == 0) ordered.push_back(line);
    if (jobs == 1) {
      first = Results(OutDir());
      firstOrder = ordered;
      continue;
    }
    EXPECT_EQ(Results(OutDir()), first) << jobs << " jobs";
    EXPECT_EQ(ordered, firstOrder) << jobs << " jobs";
  }
}

// Cancel at the first question ends the whole run, whatever the other jobs were doing.
TEST_F(BatchTest, CancelWithSeveralJobsAsksOnceAndWritesNothingMore) {
  const std::vector<std::string> names = Names(8);
  for (const std::string& name : names) {
    test::MakeJpeg(In(name), 64, 48);
    test::WriteBytes(Out(name), kOld);
  }
  settings.Jobs = 4;
  events.Answers = {ReplaceChoice::Cancel, ReplaceChoice::Yes, ReplaceChoice::Yes};
  const BatchSummary summary = Run();
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_EQ(events.Only("ask").size(), 1u);
  EXPECT_EQ(summary.Written, 0);
  for (const std::string& name : names) EXPECT_EQ(test::ReadBytes(Out(name)), kOld) << name;
}

// A failure of the front end's own ends the run with every job's thread ended, then reaches
// the caller.
TEST_F(BatchTest, AFailureThatEscapesAJobReachesTheCallerAfterEveryJobEnded) {
  const std::vector<std::string> names = Names(6);
  for (const std::string& name : names) test::MakeJpeg(In(name), 64, 48);
  settings.Jobs = 3;
  events.OnEvent = [](const std::string& line) {
    if (line.rfind("done P1.jpg", 0) == 0) throw std::runtime_error("the front end broke");
  };
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(memory.Reserved(), 0u);
}

// Files of several jobs share one budget: two that do not fit beside each other are done one
// after the other, and neither fails.
TEST_F(BatchTest, JobsShareOneMemoryBudget) {
  MakePhotos({"a.jpg", "b.jpg"}, 1000, 1000);
  MemoryBudget small(std::size_t{10} << 20);  // one file needs about 7 MB
  settings.Jobs = 2;
  const BatchSummary summary = Batch(settings, events, small, stop).Run();
  EXPECT_EQ(summary.Written, 2);
  EXPECT_EQ(small.Reserved(), 0u);

  MemoryBudget tiny(std::size_t{1} << 20);
  RecordingEvents refused;
  EXPECT_EQ(Batch(settings, refused, tiny, stop).Run().Failed, 2);
  EXPECT_NE(refused.Only("problem").at(0).find("more than the 1 MB"), std::string::npos);

  // A file larger than the budget is refused before it is read.
  test::WriteBytes(In("a.jpg"), Bytes(std::size_t{3} << 20, 0xFF));
  files = {"a.jpg"};
  RecordingEvents large;
  EXPECT_EQ(Batch(settings, large, tiny, stop).Run().Failed, 1);
  EXPECT_NE(large.Only("problem").at(0).find("needs 7 MB of memory"), std::string::npos)
      << large.Only("problem").at(0);
}

TEST_F(BatchTest, StaleTemporaryFilesOfKilledRunsAreRemovedAtTheStart) {
  MakePhotos({"a.jpg"});
  const std::string ours = TemporaryFileName(1);  // .imbrix-ID-PID-START-1.tmp
  const std::string id = ours.substr(8, 16);
  const std::string stale = ".imbrix-" + id + "-999999999-1-1.tmp";
  const std::string foreign = ".imbrix-0123456789abcdef-1-1-1.tmp";
  test::WriteBytes(Out(stale), {'x'});
  test::WriteBytes(Out(foreign), {'x'});
  Run();
  EXPECT_EQ(fs::exists(Out(stale)), id == std::string(16, '0'));
  EXPECT_TRUE(fs::exists(Out(foreign))) << "perhaps another machine's, still writing";
}

// Two runs into one folder that may replace nothing: each file is written by exactly one.
TEST_F(BatchTest, TwoRunsThatReplaceNothingNeverOverwriteEachOther) {
  constexpr int kFiles = 60;
  fs::create_directories(dir / "in2");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = Numbered("P", i);
    test::MakeJpeg(In(name), 64, 48, "-quality 80", static_cast<unsigned>(i));
    test::MakeJpeg(dir / ("in2/" + name), 32, 24, "-quality 80", static_cast<unsigned>(i));
  }
  settings.Replace = ReplacePolicy::Never;
  settings.Jobs = 2;
  BatchSettings other = settings;
  other.SourceDir = dir / "in2";
  BatchSummary a, b;
  std::thread first([&] {
    RecordingEvents sink;
    a = Batch(settings, sink, memory, stop).Run();
  });
  std::thread second([&] {
    RecordingEvents sink;
    b = Batch(other, sink, memory, stop).Run();
  });
  first.join();
  second.join();
  EXPECT_EQ(a.Written + b.Written, kFiles);
  EXPECT_EQ(a.Declined + b.Declined, kFiles);
  EXPECT_EQ(a.Failed + b.Failed, 0);
  for (const auto& entry : fs::directory_iterator(OutDir()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left";
}

// The dry run sizes every file as the real run does: every sizing mode, every orientation.
TEST_F(BatchTest, DryRunSizesAsTheRealRunDoes) {
  const Bytes stored = test::ReadBytes(test::MakeJpeg(dir / "p.jpg", 400, 300));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    test::WriteBytes(In(Numbered("o", orientation)), Oriented(stored, orientation));
    files.push_back(Numbered("o", orientation));
  }
  test::MakeJpeg(In("tiny.jpg"), 1, 1);
  files.push_back("tiny.jpg");
  settings.Files = &files;
  test::WriteBytes(Out("o3.jpg"), kOld);
  SizingSettings percent, size, maximum, resolution;
  percent.Mode = SizingMode::smPercent;
  percent.Percent = 37;
  size.Mode = SizingMode::smSize;
  size.SizeX = 123;
  size.SizeY = 45;
  maximum.Mode = SizingMode::smMaximum;
  maximum.SizeX = maximum.SizeY = 200;
  resolution.ResolutionIndex = 11;  // 0,1 MPix
  for (const SizingSettings& sizing : {percent, size, maximum, resolution}) {
    for (const bool autoOrient : {false, true}) {
      settings.Sizing = sizing;
      settings.Output.AutoOrient = autoOrient;
      settings.Replace = ReplacePolicy::Always;
      settings.DryRun = true;
      RecordingEvents dry;
      const BatchSummary planned = Run(dry);
      EXPECT_EQ(planned.Planned + planned.Failed, 9);
      if (sizing.Mode == SizingMode::smPercent) {  // 37 percent of 1 x 1 is 0 x 0
        EXPECT_EQ(dry.Only("problem").size(), 1u) << "the dry run tells of what would fail";
      }
      EXPECT_EQ(Results(OutDir()).size(), 1u) << "the dry run writes nothing";
      settings.DryRun = false;
      RecordingEvents real;
      Run(real);
      EXPECT_EQ(dry.Only("sized"), real.Only("sized"));
      EXPECT_EQ(dry.Only("problem"), real.Only("problem"));
      for (const FileResult& result : real.Results) {
        if (result.Outcome != FileOutcome::Written) continue;
        EXPECT_TRUE(std::any_of(dry.Results.begin(), dry.Results.end(),
                                [&](const FileResult& r) { return r.Sizes == result.Sizes; }));
      }
      for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = Numbered("o", orientation);
        const test::JpegInfo info = test::ReadJpegInfo(test::ReadBytes(Out(name)));
        const FileSizes& sizes = dry.Results.at(static_cast<std::size_t>(orientation - 1)).Sizes;
        EXPECT_EQ(info.Width, sizes.TargetWidth) << name;
        EXPECT_EQ(info.Height, sizes.TargetHeight) << name;
      }
      fs::remove_all(OutDir());
      fs::create_directory(OutDir());
      test::WriteBytes(Out("o3.jpg"), kOld);
    }
  }
  settings.DryRun = true;
  settings.Sizing = percent;
  RecordingEvents dry;
  Run(dry);
  EXPECT_EQ(dry.Only("done o3.jpg"), std::vector<std::string>{"done o3.jpg planned (exists)"});
}

// A file that appears where the target goes while the result is being made (a second run into
// the same folder) is asked about, never overwritten unasked.
TEST_F(BatchTest, TargetThatAppearsMeanwhileIsAskedAboutNotOverwritten) {
  MakePhotos({"a.jpg"});
  class IntrudingHost : public FileHost {
   public:
    explicit IntrudingHost(std::string target) : target_(std::move(target)) {
      sizing_.Mode = SizingMode::smPercent;
      sizing_.Percent = 50;
    }
    SizingSettings Sizing() override { return sizing_; }
    void Sized(const FileSizes&) override {}
    void Report(const FileProblem& problem) override { Problems.push_back(problem.Reason); }
    ReplaceChoice AskReplace(const std::string& targetPath) override {
      Questions.push_back(targetPath);
      return Answer;
    }
    void BetweenSteps() override {
      if (++steps_ == 3) test::WriteBytes(target_, {'t', 'h', 'e', 'i', 'r', 's'});
    }
    ReplaceChoice Answer = ReplaceChoice::No;
    std::vector<std::string> Questions;
    std::vector<std::string> Problems;

   private:
    std::string target_;
    SizingSettings sizing_;
    int steps_ = 0;
  };
  for (const ReplaceChoice answer : {ReplaceChoice::No, ReplaceChoice::Yes}) {
    fs::remove(Out("a.jpg"));
    IntrudingHost intruder(Out("a.jpg"));
    intruder.Answer = answer;
    const FileResult result =
        ProcessFile(JobInFolders(InDir(), OutDir(), "a.jpg", false), 90, {}, intruder, memory);
    EXPECT_EQ(intruder.Questions, std::vector<std::string>{Out("a.jpg")});
    EXPECT_TRUE(intruder.Problems.empty());
    if (answer == ReplaceChoice::No) {
      EXPECT_EQ(result.Outcome, FileOutcome::Declined);
      EXPECT_EQ(test::ReadText(Out("a.jpg")), "theirs");
    } else {
      EXPECT_EQ(result.Outcome, FileOutcome::Written);
      EXPECT_EQ(Width(Out("a.jpg")), 60);
    }
    EXPECT_EQ(Entries(OutDir()), 1u);
  }
}

TEST_F(BatchTest, OddNamesAreProcessedAsTheyStand) {
  const std::vector<std::string> names = test::OddJpegNames();
  for (const std::string& name : names) test::MakeJpeg(In(name), 120, 90);
  Run();
  EXPECT_TRUE(events.Only("problem").empty());
  for (const std::string& name : names) EXPECT_EQ(Width(Out(name)), 60) << name;
}

}  // namespace
}  // namespace imbrix
