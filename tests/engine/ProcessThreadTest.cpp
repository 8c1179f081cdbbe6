/*
 * Drives TProcessThread over real JPEG files in a temporary folder, through a RecordingHost whose
 * Events list records progress, cursor and termination events as strings. Tests steer the run
 * through the host's Answers, Stop, OnProgress and Settings. The fixture creates in/ and out/,
 * sizes results to 50 percent, and runs over its own file list unless another is given. On POSIX,
 * runs that limit file size or switch user happen in a child process, so the limit or identity
 * does not touch the test process. The last tests call ProcessFile directly, with a host that
 * plants a competing target file.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "engine/ProcessThread.h"
#include "platform/Folders.h"
#include "tests/engine/RecordingHost.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::RecordingHost;
using test::TempDir;

class ProcessThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(source.Path() + "/in");
    fs::create_directory(source.Path() + "/out");
    host.Settings.Mode = SizingMode::smPercent;
    host.Settings.Percent = 50;
  }
  // The separator the engine joins names with, so that reported paths compare equal.
  std::string In(const std::string& name = "") const { return InDir() + kPathSeparator + name; }
  std::string Out(const std::string& name = "") const { return OutDir() + kPathSeparator + name; }
  std::string InDir() const { return source.Path() + "/in"; }
  std::string OutDir() const { return source.Path() + "/out"; }

  // Each photo gets its own seed, so the files differ in content. Names go into files in the order
  // given, which is the order the worker processes them.
  void MakePhotos(std::initializer_list<const char*> names, int width = 120, int height = 90) {
    unsigned seed = 1;
    for (const char* name : names) {
      test::MakeJpeg(In(name), width, height, "-quality 90", seed++);
      files.push_back(name);
    }
  }
  void Run(bool autoReplace = false, const FileNameList* list = nullptr,
           const std::string& targetDir = "") {
    // A null list means the fixture's own files, and an empty targetDir means out/.
    TProcessThread worker(list != nullptr ? list : &files, InDir(),
                          targetDir.empty() ? OutDir() : targetDir, autoReplace, 90, host);
    host.Run(worker);
  }
  test::JpegInfo Info(const std::string& path) { return test::ReadJpegInfo(test::ReadBytes(path)); }

  TempDir source;
  FileNameList files;
  RecordingHost host;
};

TEST_F(ProcessThreadTest, OneFileWalkthrough) {
  MakePhotos({"IMG_1.JPG"});
  Run();
  // Each progress event reads file|sizes|percent. The first, with no name, is published before any
  // file, and the sizes show 50 percent of 120 x 90.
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
  const test::JpegInfo info = Info(Out("IMG_1.JPG"));
  EXPECT_TRUE(info.Progressive);
  EXPECT_EQ(info.Width, 60);
  EXPECT_EQ(info.Height, 45);
  EXPECT_TRUE(host.Processing) << "the normal end leaves Processing to the window";
}

TEST_F(ProcessThreadTest, WorkerRunsAtIdlePriority) {
  MakePhotos({"a.jpg"});
  host.IdlePriority = true;
  Run();
  EXPECT_EQ(host.WorkerPolicy, test::kIdleThreadPriority);
}

TEST_F(ProcessThreadTest, ThreeFilesPublishTheDocumentedPercentages) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  Run();
  // Each file publishes its start, then its start plus a fifth of its share once sized, then its
  // end. With three files the first gives 0, 7, 33, after the initial 0 published before any file.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66, 66, 73, 100}));
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(fs::exists(Out(name)));
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(ProcessThreadTest, StopTakesEffectBeforeTheNextFile) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  // Stop is raised as soon as b.jpg is announced. b.jpg is still finished, c.jpg never starts, and
  // a stopped run clears Processing itself.
  host.OnProgress = [this](const std::string& file, int) {
    if (file == "b.jpg") host.Stop = true;
  };
  Run();
  EXPECT_TRUE(fs::exists(Out("a.jpg")));
  EXPECT_TRUE(fs::exists(Out("b.jpg"))) << "the file in hand is finished";
  EXPECT_FALSE(fs::exists(Out("c.jpg")));
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66}));
  const auto events = host.Events();
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"clear processing", "cursor Default", "terminated"}));
  EXPECT_FALSE(host.Processing);
}

// A stop during the last file leaves nothing to skip, so the run ends like a normal one:
// Processing stays set and the bar reaches 100.
TEST_F(ProcessThreadTest, StopDuringTheLastFileEndsNormally) {
  MakePhotos({"a.jpg", "b.jpg"});
  host.OnProgress = [this](const std::string& file, int) {
    if (file == "b.jpg") host.Stop = true;
  };
  Run();
  EXPECT_TRUE(fs::exists(Out("b.jpg")));
  EXPECT_TRUE(host.Processing);
  EXPECT_EQ(host.Percents().back(), 100);
}

TEST_F(ProcessThreadTest, ReplaceQuestionAnswers) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteBytes(Out(name), {'o', 'l', 'd'});
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};

  // Answers are used one per question, in file order.
  host.Answers = {ReplaceAnswer::Yes, ReplaceAnswer::No, ReplaceAnswer::Cancel};
  Run();
  EXPECT_EQ(Info(Out("a.jpg")).Width, 60) << "Yes replaces";
  EXPECT_EQ(test::ReadBytes(Out("b.jpg")), old) << "No keeps the old file";
  EXPECT_EQ(test::ReadBytes(Out("c.jpg")), old) << "Cancel keeps the old file";
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 7, 33, 33, 40, 66, 66, 73}))
      << "No still advances the bar; Cancel ends the run";
  EXPECT_EQ(host.Boxes().at(0), "replace " + Out("a.jpg"));
  EXPECT_FALSE(host.Processing);
  EXPECT_EQ(std::distance(fs::directory_iterator(OutDir()), fs::directory_iterator()), 3)
      << "no temporary file is left behind";
}

TEST_F(ProcessThreadTest, CancelLeavesLaterFilesUntouched) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  test::WriteBytes(Out("b.jpg"), {'o', 'l', 'd'});
  host.Answers = {ReplaceAnswer::Cancel};
  Run();
  EXPECT_TRUE(fs::exists(Out("a.jpg")));
  EXPECT_EQ(test::ReadBytes(Out("b.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(Out("c.jpg")));
}

TEST_F(ProcessThreadTest, AutoReplaceAsksNothing) {
  MakePhotos({"a.jpg"});
  test::WriteBytes(Out("a.jpg"), {'o', 'l', 'd'});
  Run(true);
  EXPECT_TRUE(host.Boxes().empty());
  EXPECT_EQ(Info(Out("a.jpg")).Width, 60);
}

// Every result's target already exists as its own source, so each file triggers a question. Yes
// overwrites the source with the 60-pixel result.
TEST_F(ProcessThreadTest, SourceFolderAsTargetReplacesTheSourceOnYes) {
  MakePhotos({"a.jpg", "b.jpg"});
  host.Answers = {ReplaceAnswer::Yes, ReplaceAnswer::Yes};
  Run(false, nullptr, InDir());
  EXPECT_EQ(Info(In("a.jpg")).Width, 60);
  EXPECT_EQ(Info(In("b.jpg")).Width, 60);
  EXPECT_EQ(std::distance(fs::directory_iterator(InDir()), fs::directory_iterator()), 2)
      << "no temporary file is left behind";
}

TEST_F(ProcessThreadTest, FailuresAreReportedOrSkippedAndTheRunGoesOn) {
  MakePhotos({"gone.jpg", "text.jpg", "tiny.jpg", "good.jpg"});
  fs::remove(In("gone.jpg"));
  test::WriteBytes(In("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
  test::MakeJpeg(In("tiny.jpg"), 1, 1);  // 50 percent of 1 x 1 is 0 x 0 (1 rounds to even 0)
  Run();
  const std::vector<std::string> boxes = host.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "open gone.jpg");
  // rfind from position 0 checks only the prefix, so the rest of the failure text may vary.
  EXPECT_EQ(boxes[1].rfind("process tiny.jpg: The image size 0 x 0", 0), 0u) << boxes[1];
  EXPECT_FALSE(fs::exists(Out("text.jpg")));
  EXPECT_FALSE(fs::exists(Out("tiny.jpg")));
  EXPECT_TRUE(fs::exists(Out("good.jpg")));
  // Open and load failures publish nothing more; the next file's value follows.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 25, 50, 55, 75, 80, 100}));
}

TEST_F(ProcessThreadTest, MissingTargetFolderReportsEveryFile) {
  MakePhotos({"a.jpg", "b.jpg"});
  // The missing folder is not created for the run, so each file fails at creation and the full
  // target path is reported. With two files, the percentages are 0, 0 at start, then 10 once
  // sized.
  Run(false, nullptr, Out("missing"));
  EXPECT_EQ(host.Boxes(),
            (std::vector<std::string>{"create " + Out("missing") + kPathSeparator + "a.jpg",
                                      "create " + Out("missing") + kPathSeparator + "b.jpg"}));
  // A file that cannot be created publishes nothing after its sizes.
  EXPECT_EQ(host.Percents(), (std::vector<int>{0, 0, 10, 50, 60}));
}

TEST_F(ProcessThreadTest, EmptyAndAbsentLists) {
  FileNameList empty;
  Run(false, &empty);
  // An empty list still sets and restores the cursor, while a null list only terminates, with no
  // progress or cursor event.
  EXPECT_EQ(host.Events(), (std::vector<std::string>{"progress ||0", "cursor AppStart",
                                                     "cursor Default", "terminated"}));
  RecordingHost absentHost;
  TProcessThread worker(nullptr, InDir(), OutDir(), false, 90, absentHost);
  absentHost.Run(worker);
  EXPECT_EQ(absentHost.Events(), std::vector<std::string>{"terminated"});
}

TEST_F(ProcessThreadTest, CanEnlargeIsReadForEveryFile) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  host.Settings.Percent = 200;
  // a.jpg publishes 50, its end among two files, after it has already been sized. So CanEnlarge
  // affects only b.jpg: a stays at 40 while b doubles to 80.
  host.OnProgress = [this](const std::string& file, int percent) {
    if (file == "a.jpg" && percent == 50) host.Settings.CanEnlarge = true;
  };
  Run();
  EXPECT_EQ(Info(Out("a.jpg")).Width, 40);
  EXPECT_EQ(Info(Out("b.jpg")).Width, 80);
}

#ifndef _WIN32
// A full disk while replacing: the old file must survive byte for byte. The file-size limit is
// process-wide, so the run happens in a child process.
TEST_F(ProcessThreadTest, FullDiskWhileReplacingKeepsTheOldFile) {
  // The 800 x 600 result at 100 percent is expected to exceed the 8192-byte limit. One reported
  // problem, the old 3000 bytes intact, and a single file in out/ show that the failed write did
  // not touch the target.
  MakePhotos({"big.jpg"}, 800, 600);
  std::vector<std::uint8_t> old(3000, 'o');
  test::WriteBytes(Out("big.jpg"), old);
  host.Settings.Percent = 100;
  EXPECT_TRUE(test::InChildProcess([this] {
    test::LimitFileSize(8192);
    RecordingHost childHost;
    childHost.Settings = host.Settings;
    TProcessThread worker(&files, InDir(), OutDir(), true, 90, childHost);
    childHost.Run(worker);
    const auto boxes = childHost.Boxes();
    return boxes.size() == 1 && boxes[0].rfind("process big.jpg", 0) == 0;
  }));
  EXPECT_EQ(test::ReadBytes(Out("big.jpg")), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(OutDir()), fs::directory_iterator()), 1);
}

#endif

TEST_F(ProcessThreadTest, OddNamesAreProcessedAsTheyStand) {
#ifdef _WIN32
  // On Windows the names are UTF-8. Elsewhere a raw Latin-1 byte and a newline are kept in the
  // name as plain bytes.
  MakePhotos({"caf\xC3\xA9-\xE6\x97\xA5.jpg", "two words.jpg", "-dash.jpg"});
#else
  MakePhotos({"caf\xE9.jpg", "line\nbreak.jpg", "-dash.jpg"});
#endif
  Run();
  EXPECT_TRUE(host.Boxes().empty());
  for (const std::string& name : files) EXPECT_EQ(Info(Out(name)).Width, 60) << name;
}

#ifndef _WIN32
TEST_F(ProcessThreadTest, LinksAreFollowedOrReported) {
  MakePhotos({"real.jpg"});
  // A link to a regular file is followed. A dangling link and a link to itself both fail when
  // opened.
  fs::create_symlink(In("real.jpg"), In("link.jpg"));
  fs::create_symlink(In("nowhere.jpg"), In("dangling.jpg"));
  fs::create_symlink("loop.jpg", In("loop.jpg"));
  files = {"link.jpg", "dangling.jpg", "loop.jpg"};
  Run();
  EXPECT_EQ(Info(Out("link.jpg")).Width, 60);
  EXPECT_EQ(host.Boxes(), (std::vector<std::string>{"open dangling.jpg", "open loop.jpg"}));
}
#endif

TEST_F(ProcessThreadTest, TargetFolderThroughARegularFile) {
  MakePhotos({"a.jpg"});
  test::WriteBytes(Out("file"), {'x'});
  Run(false, nullptr, Out("file"));
  EXPECT_EQ(host.Boxes(),
            std::vector<std::string>{"create " + Out("file") + kPathSeparator + "a.jpg"});
}

#ifndef _WIN32
// Root reads every file, so the unreadable source is checked as an unprivileged user.
TEST_F(ProcessThreadTest, UnreadableSourceAndReadOnlyTargetAsAUser) {
  MakePhotos({"secret.jpg", "open.jpg"});
  // The tree is opened to others so the unprivileged user can reach in/, while secret.jpg stays
  // owner-only and ro/ grants no write.
  fs::permissions(source.Path(), fs::perms(0755));
  fs::permissions(In("secret.jpg"), fs::perms(0600));
  fs::create_directory(Out("ro"));
  fs::permissions(Out("ro"), fs::perms(0555));
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  EXPECT_TRUE(test::InChildProcess([this] {
    if (!test::BecomeNobody()) return false;
    RecordingHost childHost;
    childHost.Settings = host.Settings;
    TProcessThread worker(&files, InDir(), Out("ro"), false, 90, childHost);
    childHost.Run(worker);
    return childHost.Boxes() ==
           std::vector<std::string>{"open secret.jpg", "create " + Out("ro/open.jpg")};
  }));
}

// Source folder as target folder with auto-replace on a disk that fills: every source survives.
TEST_F(ProcessThreadTest, FullDiskInTheSourceFolderLosesNoPhoto) {
  // Each 600 x 400 result at 100 percent is expected to hit the 4096-byte limit, giving three
  // reports. Afterwards every source must match its saved bytes and no extra file may remain.
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"}, 600, 400);
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& name : files) before.push_back(test::ReadBytes(In(name)));
  host.Settings.Percent = 100;
  EXPECT_TRUE(test::InChildProcess([this] {
    test::LimitFileSize(4096);
    RecordingHost childHost;
    childHost.Settings = host.Settings;
    TProcessThread worker(&files, InDir(), InDir(), true, 90, childHost);
    childHost.Run(worker);
    return childHost.Boxes().size() == 3;
  }));
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(test::ReadBytes(In(files[i])), before[i]) << files[i];
  EXPECT_EQ(std::distance(fs::directory_iterator(InDir()), fs::directory_iterator()), 3);
}
#endif

}  // namespace
}  // namespace imbrix

namespace imbrix {
namespace {

#ifndef _WIN32
TEST_F(ProcessThreadTest, TargetThatIsALinkToTheSourceIsReplacedAsALink) {
  MakePhotos({"a.jpg", "b.jpg"});
  const auto before = test::ReadBytes(In("a.jpg"));
  // The targets are relative links back to the sources. Replacing must put a regular file where
  // each link was and leave the linked photo at its original width of 120.
  fs::create_symlink("../in/a.jpg", Out("a.jpg"));
  fs::create_symlink("../in/b.jpg", Out("b.jpg"));
  host.Answers = {ReplaceAnswer::Yes};
  const FileNameList first = {"a.jpg"}, second = {"b.jpg"};
  Run(false, &first);  // asks: the link names a file
  Run(true, &second);  // replaces without asking
  EXPECT_EQ(test::ReadBytes(In("a.jpg")), before) << "the original photo is untouched";
  for (const char* name : {"a.jpg", "b.jpg"}) {
    EXPECT_FALSE(fs::is_symlink(Out(name))) << name;
    EXPECT_EQ(Info(Out(name)).Width, 60) << name;
    EXPECT_EQ(Info(In(name)).Width, 120) << name;
  }
}
#endif

// A host that runs every step at once and puts a file where the target goes while the result
// is being prepared, as a second run into the same folder would.
class IntrudingHost : public FileHost {
 public:
  // Sizing is fixed at 50 percent and every step runs at once, so the intrusion is the only
  // difference from a normal run.
  explicit IntrudingHost(std::string target) : target_(std::move(target)) {
    sizing_.Mode = SizingMode::smPercent;
    sizing_.Percent = 50;
  }
  void RunStep(const std::function<void()>& step) override {
    // Steps are counted from one, and the rival file is written just before the fourth step runs.
    if (++steps_ == 4) test::WriteBytes(target_, {'t', 'h', 'e', 'i', 'r', 's'});  // PrepareTarget
    step();
  }
  SizingSettings Sizing() override { return sizing_; }
  void Sized(const std::string&, int) override {}
  void Done(int) override {}
  // Only the reason text is kept, which is enough to check that nothing was reported.
  void Report(const FileProblem& problem) override { Problems.push_back(problem.Reason); }
  ReplaceAnswer AskReplace(const std::string& targetPath) override {
    Questions.push_back(targetPath);
    return Answer;
  }
  ReplaceAnswer Answer = ReplaceAnswer::No;
  std::vector<std::string> Questions;
  std::vector<std::string> Problems;

 private:
  std::string target_;
  SizingSettings sizing_;
  int steps_ = 0;
};

TEST_F(ProcessThreadTest, TargetThatAppearsMeanwhileIsAskedAboutNotOverwritten) {
  MakePhotos({"a.jpg"});
  // Both answers must raise exactly one question about the planted target. No keeps "theirs" and
  // gives Declined, Yes writes the 60-pixel result, and either way out/ holds a single file.
  for (const ReplaceAnswer answer : {ReplaceAnswer::No, ReplaceAnswer::Yes}) {
    fs::remove(Out("a.jpg"));
    IntrudingHost intruder(Out("a.jpg"));
    intruder.Answer = answer;
    ImagePipeline pipeline(90);
    const FileResult result =
        ProcessFile(pipeline, JobInFolders(InDir(), OutDir(), "a.jpg", false, 0, 1), intruder);
    EXPECT_EQ(intruder.Questions, std::vector<std::string>{Out("a.jpg")});
    EXPECT_TRUE(intruder.Problems.empty());
    if (answer == ReplaceAnswer::No) {
      EXPECT_EQ(result.Outcome, FileOutcome::Declined);
      EXPECT_EQ(test::ReadText(Out("a.jpg")), "theirs");
    } else {
      EXPECT_EQ(result.Outcome, FileOutcome::Written);
      EXPECT_EQ(Info(Out("a.jpg")).Width, 60);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(OutDir()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace imbrix
