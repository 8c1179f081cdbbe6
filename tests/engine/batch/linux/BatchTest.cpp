// The batch on Linux: links, a full disk, and rights as an unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/engine/batch/BatchFixture.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchTest;
using test::Bytes;
using test::RecordingEvents;

TEST_F(BatchTest, LinksAreFollowedOrReported) {
  MakePhotos({"real.jpg"});
  fs::create_symlink(In("real.jpg"), In("link.jpg"));
  fs::create_symlink(In("nowhere.jpg"), In("dangling.jpg"));
  fs::create_symlink("loop.jpg", In("loop.jpg"));
  const FileNameList list = {"link.jpg", "dangling.jpg", "loop.jpg"};
  settings.Files = &list;
  Run();
  EXPECT_EQ(Width(Out("link.jpg")), 60);
  EXPECT_EQ(events.Only("problem"),
            (std::vector<std::string>{"problem open dangling.jpg", "problem open loop.jpg"}));
}

TEST_F(BatchTest, TargetThatIsALinkToTheSourceIsReplacedAsALink) {
  MakePhotos({"a.jpg", "b.jpg"});
  const Bytes before = test::ReadBytes(In("a.jpg"));
  fs::create_symlink("../in/a.jpg", Out("a.jpg"));
  fs::create_symlink("../in/b.jpg", Out("b.jpg"));
  events.Answers = {ReplaceChoice::Yes};
  const FileNameList first = {"a.jpg"}, second = {"b.jpg"};
  settings.Files = &first;
  Run();  // asks: the link names a file
  settings.Files = &second;
  settings.Replace = ReplacePolicy::Always;
  Run();  // replaces without asking
  EXPECT_EQ(test::ReadBytes(In("a.jpg")), before) << "the original photo is untouched";
  for (const char* name : {"a.jpg", "b.jpg"}) {
    EXPECT_FALSE(fs::is_symlink(Out(name))) << name;
    EXPECT_EQ(Width(Out(name)), 60) << name;
    EXPECT_EQ(Width(In(name)), 120) << name;
  }
}

// With -r, a level of the target tree that is a link to a folder elsewhere takes no result and
// gets no folder made below it, replacing or not: its photos fail and say why. With
// --follow-links the user means such links, and results go through them.
TEST_F(BatchTest, ResultsGoIntoRealFoldersBelowTheTargetOnly) {
  fs::create_directories(InDir() + "/2019");
  fs::create_directories(InDir() + "/2020/may");
  fs::create_directories(InDir() + "/2021");
  test::MakeJpeg(In("2019/a.jpg"), 120, 90, "", 1);
  test::MakeJpeg(In("2020/may/b.jpg"), 120, 90, "", 2);
  test::MakeJpeg(In("2021/c.jpg"), 120, 90, "", 3);
  const std::string elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  test::WriteBytes(elsewhere + "/a.jpg", test::kOld);
  fs::create_directories(OutDir());
  fs::create_symlink("../elsewhere", Out("2019"));
  fs::create_symlink(elsewhere, Out("2020"));
  settings.Scan.Recursive = true;
  settings.Replace = ReplacePolicy::Always;
  BatchSummary summary = Run();
  EXPECT_EQ(summary.Written, 1);
  EXPECT_EQ(summary.Failed, 2);
  EXPECT_EQ(events.Only("problem"),
            (std::vector<std::string>{"problem create " + Out("2019/a.jpg"),
                                      "problem create " + Out("2020/may/b.jpg")}));
  EXPECT_EQ(test::ReadBytes(elsewhere + "/a.jpg"), test::kOld);
  EXPECT_EQ(Entries(elsewhere), 1u) << "no folder made there either";
  EXPECT_EQ(Width(Out("2021/c.jpg")), 60);

  settings.DryRun = true;  // says the same, and makes nothing
  RecordingEvents dry;
  EXPECT_EQ(Run(dry).Failed, 2);
  EXPECT_EQ(dry.Only("problem"), events.Only("problem"));
  EXPECT_EQ(Entries(elsewhere), 1u);
  settings.DryRun = false;

  settings.Scan.FollowLinks = true;
  RecordingEvents sink;
  summary = Run(sink);
  EXPECT_EQ(summary.Written, 3);
  EXPECT_EQ(Width(elsewhere + "/a.jpg"), 60);
  EXPECT_EQ(Width(elsewhere + "/may/b.jpg"), 60);
}

// A full disk while replacing, in the target folder and in the source folder itself: every old
// file survives byte for byte. The file-size limit is process-wide, so the runs happen in a
// child process.
TEST_F(BatchTest, FullDiskLosesNoFile) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"}, 600, 400);
  std::vector<Bytes> before;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) before.push_back(test::ReadBytes(In(name)));
  const Bytes old(3000, 'o');
  test::WriteBytes(Out("a.jpg"), old);
  settings.Sizing.Percent = 100;
  settings.Replace = ReplacePolicy::Always;
  EXPECT_TRUE(test::InChildProcess([this] {
    test::LimitFileSize(4096);
    bool allFailed = true;
    for (const std::string& target : {OutDir(), InDir()}) {
      settings.TargetDir = target;
      RecordingEvents sink;
      allFailed = allFailed && Run(sink).Failed == 3;
    }
    return allFailed;
  }));
  EXPECT_EQ(test::ReadBytes(Out("a.jpg")), old);
  EXPECT_EQ(Entries(OutDir()), 1u);
  EXPECT_EQ(test::ReadBytes(In("a.jpg")), before[0]);
  EXPECT_EQ(test::ReadBytes(In("c.jpg")), before[2]);
  EXPECT_EQ(Entries(InDir()), 4u) << "the photos, and the journal a run that failed keeps";
  EXPECT_TRUE(fs::exists(In(RunJournal::kFileName)));
}

// What stands where an in-place run keeps its journal, and is none of the run's, stops the run
// before it replaces a photo (and never hangs it); a hard link to a file elsewhere is replaced
// by a journal of the run's own, and the file elsewhere stays as it was.
TEST_F(BatchTest, AJournalThatIsNoFileOfTheRunsStopsItOrIsReplaced) {
  MakePhotos({"a.jpg", "b.jpg"});
  settings.TargetDir = InDir();
  settings.Replace = ReplacePolicy::Always;
  const std::string journal = In(RunJournal::kFileName);
  const auto plant = [&](const char* what) {
    fs::remove_all(journal);
    const std::string kind = what;
    if (kind == "folder") fs::create_directory(journal);
    if (kind == "link") fs::create_symlink(Out("elsewhere"), journal);
    if (kind == "device link") fs::create_symlink("/dev/null", journal);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    }
  };
  test::WriteText(Out("elsewhere"), "precious");
  for (const char* what : {"folder", "link", "device link", "fifo"}) {
    plant(what);
    EXPECT_THROW(Run(), RunRefused) << what;
    EXPECT_EQ(Width(In("a.jpg")), 120) << what;
    EXPECT_EQ(test::ReadText(Out("elsewhere")), "precious") << what;
  }
  fs::remove_all(journal);
  fs::create_hard_link(Out("elsewhere"), journal);
  events.OnEvent = [this](const std::string& line) {
    if (line == "file a.jpg") stop = true;  // b.jpg is left: the journal is kept
  };
  EXPECT_EQ(Run().Written, 1);
  EXPECT_EQ(test::ReadText(Out("elsewhere")), "precious");
  EXPECT_EQ(fs::hard_link_count(journal), 1u);
  EXPECT_NE(test::ReadText(journal).find("a.jpg"), std::string::npos);
}

// A failure says what is true: a FIFO where a result goes is no folder, and a photo over the
// run's memory is over what the run may use, not what the computer has.
TEST_F(BatchTest, FailuresSayWhatIsTrue) {
  MakePhotos({"a.jpg", "b.jpg"}, 600, 400);
  ASSERT_EQ(mkfifo(Out("a.jpg").c_str(), 0600), 0);
  settings.Replace = ReplacePolicy::Always;
  MemoryBudget small(2 << 20);
  RecordingEvents sink;
  Batch(settings, sink, small, stop).Run();
  ASSERT_EQ(sink.Results.size(), 2u);
  EXPECT_EQ(sink.Results[0].Reason, "A FIFO, a device or a socket stands there, not a file");
  EXPECT_TRUE(fs::is_fifo(Out("a.jpg")));
  fs::remove(Out("a.jpg"));
  MemoryBudget tiny(300 * 1000);
  RecordingEvents over;
  Batch(settings, over, tiny, stop).Run();
  EXPECT_NE(over.Results.at(0).Reason.find("the run may use"), std::string::npos)
      << over.Results.at(0).Reason;
}

// Root reads every file, so the unreadable source is checked as an unprivileged user.
TEST_F(BatchTest, UnreadableSourceAndReadOnlyTargetAsAUser) {
  MakePhotos({"secret.jpg", "open.jpg"});
  const FileNameList list = {"secret.jpg", "open.jpg"};
  settings.Files = &list;
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(In("secret.jpg"), fs::perms(0600));
  fs::create_directory(Out("ro"));
  fs::permissions(Out("ro"), fs::perms(0555));
  settings.TargetDir = Out("ro");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  EXPECT_TRUE(test::InChildProcess([this] {
    if (!test::BecomeNobody()) return false;
    Run();
    return events.Only("problem") ==
           std::vector<std::string>{"problem open secret.jpg",
                                    "problem create " + Out("ro") + kPathSeparator + "open.jpg"};
  }));
}

}  // namespace
}  // namespace imbrix
