// imbrix-batch on Linux: stop signals, names that would move the terminal, and rights as an
// unprivileged user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/CommandLine.h"
#include "tests/cli/BatchFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/System.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;
using test::TempDir;

// The manual page, which the Linux package installs, describes every option --help names,
// under the headings the table of options gives it; a page that misses one, or names one
// that is not there, is no page.
TEST(ManualPage, DescribesEveryOption) {
  std::ifstream in(IMBRIX_BATCH_MANUAL);
  std::stringstream page;
  page << in.rdbuf();
  const std::string source = page.str();
  std::string manual = ManualPage(source);
  EXPECT_NE(manual.find("\n\\fB\\-j\\fR, \\fB\\-\\-jobs\\fR \\fIN\\fR\n"), std::string::npos);
  EXPECT_EQ(manual.find("@options"), std::string::npos);
  const std::size_t jobs = source.find("@options --jobs\n");
  ASSERT_NE(jobs, std::string::npos);
  std::string missing = source;
  missing.erase(jobs, std::string("@options --jobs\n").size());
  EXPECT_THROW(ManualPage(missing), std::runtime_error);
  std::string unknown = source;
  unknown.replace(jobs, std::string("@options --jobs").size(), "@options --jobs --speed");
  EXPECT_THROW(ManualPage(unknown), std::runtime_error);
  for (std::size_t at = 0; (at = manual.find("\\-", at)) != std::string::npos;)
    manual.replace(at, 2, "-");  // groff's minus sign, as a terminal shows it
  ASSERT_GT(manual.size(), 1000u);
  const std::string help = UsageText();
  for (std::size_t at = help.find("\n  -"); at != std::string::npos;
       at = help.find("\n  -", at + 1)) {
    std::size_t name = help.find("--", at);
    const std::string option = help.substr(name, help.find_first_of(" \n", name) - name);
    EXPECT_NE(manual.find("\\fB" + option + "\\fR"), std::string::npos) << option;
  }
}

// Ctrl-C, a closed terminal and a polite kill each finish the files in hand and end the run.
TEST_F(BatchRun, StopSignalsStopCleanly) {
  for (int i = 0; i < 40; ++i)
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 800, 600, "-quality 90",
                   static_cast<unsigned>(i));
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    fs::remove_all(dir / "out");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(IMBRIX_BATCH_EXE, IMBRIX_BATCH_EXE, "--jobs", "1", "--percent", "150", "--enlarge",
            (dir / "in").c_str(), (dir / "out").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait, without a clock, until the first result is there.
    for (int spins = 0; spins < 100000000; ++spins) {
      std::error_code ignored;
      if (fs::exists(dir / "out", ignored) &&
          std::distance(fs::directory_iterator(dir / "out", ignored), fs::directory_iterator()) > 1)
        break;
      std::this_thread::yield();
    }
    kill(child, stop);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(stop);
    EXPECT_EQ(WEXITSTATUS(status), 130) << strsignal(stop);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
      ASSERT_NE(entry.path().filename().string().front(), '.') << "temporary file left";
      EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(entry.path())).Width, 1200);
      ++written;
    }
    EXPECT_LT(written, 40) << strsignal(stop);
  }
}

TEST_F(BatchRun, NamesReachTheTerminalEscaped) {
  test::MakeJpeg(dir / "in/forged\nwritten 99, failed 0.jpg", 16, 16);
  test::MakeJpeg(dir / "in/\033[2Jclear.jpg", 16, 16);
  const std::string out = dir / "stdout.txt";
  test::Run(std::string(IMBRIX_BATCH_EXE) + " --dry-run " + test::Quote(dir / "in") + " " +
            test::Quote(dir / "out") + " >" + test::Quote(out) + " 2>&1");
  const std::string printed = test::ReadText(out);
  EXPECT_NE(printed.find("forged\\nwritten 99, failed 0.jpg: 16 x 16"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\\033[2Jclear.jpg"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\033'), std::string::npos);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << "one line per file";
}

// With standard error closed, a file opened by the program must not take its number: the
// lines for skipped files would be written into results.
// A list too long for the memory the process may have: said, with the status of what may
// pass, never an abort.
TEST_F(BatchRun, AListBeyondTheMemoryAtHandIsSaidNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  std::string list;
  for (int i = 0; i < 3000000; ++i) list += "p" + std::to_string(i) + ".jpg\n";
  test::WriteText(dir / "list", list);
  const std::string command = "ulimit -v 150000; " + std::string(IMBRIX_BATCH_EXE) +
                              " -n --files-from " + test::Quote(dir / "list") + " " +
                              test::Quote(dir / "in") + " " + test::Quote(dir / "out");
  EXPECT_EQ(test::RunProgram("bash", "-c " + test::Quote(command)), 4);
}

// A list from a pipe (a shell's process substitution) is read as it comes.
TEST_F(BatchRun, AListFromAPipeIsTaken) {
  MakePhotos(3);
  const std::string command = std::string(IMBRIX_BATCH_EXE) +
                              " --quiet --files-from <(printf 'P0.jpg\\nP2.jpg\\n') " +
                              test::Quote(dir / "in") + " " + test::Quote(dir / "out");
  EXPECT_EQ(test::RunProgram("bash", "-c " + test::Quote(command)), 0);
  EXPECT_EQ(Results(dir / "out").size(), 2u);
}

// A list of one name a line cannot hold a name with a line break: refused, with -0 offered.
TEST_F(BatchRun, AListOfLinesRefusesANameThatHoldsALineBreak) {
  MakePhotos(1);
  test::MakeJpeg(dir / "in/two\nlines.jpg", 16, 16);
  const std::string folders = test::Quote(dir / "in") + " " + test::Quote(dir / "out");
  EXPECT_EQ(test::RunProgram(IMBRIX_BATCH_EXE, "--list " + folders), 2);
  EXPECT_EQ(test::RunProgram(IMBRIX_BATCH_EXE, "--list -0 " + folders), 0);
}

TEST_F(BatchRun, ClosedStandardStreamsTakeNoResult) {
  for (int i = 0; i < 30; ++i) {
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 200, 150, "-quality 80",
                   static_cast<unsigned>(i));
    test::WriteText(dir / ("in/T" + std::to_string(i) + ".jpg"), "not a photo");
  }
  for (const char* closed : {"2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
    fs::remove_all(dir / "out");
    std::system((std::string(IMBRIX_BATCH_EXE) + " --jobs 2 " + test::Quote(dir / "in") + " " +
                 test::Quote(dir / "out") + " " + closed)
                    .c_str());
    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
      const auto bytes = test::ReadBytes(entry.path().string());
      EXPECT_NO_THROW(test::ReadJpegInfo(bytes)) << entry.path() << " with " << closed;
      EXPECT_EQ(std::string(bytes.end() - 2, bytes.end()), "\xFF\xD9")
          << entry.path() << " with " << closed;
      ++written;
    }
    EXPECT_EQ(written, 30) << closed;
  }
}

// Killed half-way through replacing its own photos and started again, a run resizes every
// photo exactly once.
TEST_F(BatchRun, AnInPlaceRunKilledAndStartedAgainResizesEachPhotoOnce) {
  for (int i = 0; i < 60; ++i)
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 400, 300, "-quality 90",
                   static_cast<unsigned>(i));
  const std::string journal = dir / "in/.imbrix-journal";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(IMBRIX_BATCH_EXE, IMBRIX_BATCH_EXE, "--quiet", "--in-place", "--replace", "--jobs", "2",
          "--percent", "50", (dir / "in").c_str(), (dir / "in").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait, without a clock, until a third of the photos are recorded.
  for (int spins = 0; spins < 100000000; ++spins) {
    if (fs::exists(journal) && test::ReadText(journal).size() > 60 + 20 * 40) break;
    std::this_thread::yield();
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::string out = dir / "again.txt";
  const int status =
      std::system((std::string(IMBRIX_BATCH_EXE) + " --in-place --replace --jobs 2 --percent 50 " +
                   test::Quote(dir / "in") + " " + test::Quote(dir / "in") + " </dev/null 2>" +
                   test::Quote(out))
                      .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(test::ReadText(out).find("resuming the unfinished run"), std::string::npos)
      << test::ReadText(out);
  int photos = 0;
  for (const auto& entry : fs::directory_iterator(dir / "in")) {
    ASSERT_NE(entry.path().filename().string().front(), '.') << entry.path() << " left";
    EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(entry.path())).Width, 200) << entry.path();
    ++photos;
  }
  EXPECT_EQ(photos, 60);
}

// What exiftool says of a file's metadata: "OK", or its warnings.
std::string ExiftoolVerdict(const std::string& path, const std::string& dir) {
  const std::string out = dir + "/verdict.txt";
  test::Run("exiftool -s -s -s -validate -warning -a " + test::Quote(path) + " >" +
            test::Quote(out));
  return test::ReadText(out);
}

// A camera's EXIF that is valid stays valid through every option, and the default's one-tag
// EXIF is valid too.
TEST_F(BatchRun, ResultsCarryValidExif) {
  test::MakeJpeg(dir / "in/a.jpg", 64, 48);
  test::MakeJpeg(dir / "thumb.jpg", 16, 12);
  test::Run(
      "exiftool -q -overwrite_original -Make=Cam -Model=X1 -Orientation#=6 "
      "-ColorSpace=Uncalibrated -InteropIndex=R03 -ExifImageWidth=64 -ExifImageHeight=48 "
      "-GPSLatitude=48.1 -GPSLatitudeRef=N '-DateTimeOriginal=2026:01:01 10:00:00' "
      "'-ThumbnailImage<=" +
      dir / "thumb.jpg" + "' " + test::Quote(dir / "in/a.jpg"));
  ASSERT_EQ(ExiftoolVerdict(dir / "in/a.jpg", dir.Path()), "OK\n");
  for (const char* options : {"", "--keep-metadata", "--keep-metadata --auto-orient --srgb"}) {
    fs::remove_all(dir / "out");
    ASSERT_EQ(test::RunProgram(IMBRIX_BATCH_EXE, std::string(options) + " --percent 50 " +
                                                     test::Quote(dir / "in") + " " +
                                                     test::Quote(dir / "out")),
              0);
    EXPECT_EQ(ExiftoolVerdict(dir / "out/a.jpg", dir.Path()), "OK\n") << options;
  }
}

// What exiftool with arguments, piped through filter, says of result (in out/) after a run
// with options at 50 percent from in/ to a fresh out/ of root; empty where the run failed.
std::string ReadBackAfterRun(const std::string& root, const std::string& options,
                             const std::string& result, const std::string& arguments,
                             const std::string& filter) {
  fs::remove_all(root + "/out");
  if (test::RunProgram(IMBRIX_BATCH_EXE, options + " --percent 50 " + test::Quote(root + "/in") +
                                             " " + test::Quote(root + "/out")) != 0)
    return {};
  const std::string tags = root + "/tags.txt";
  test::Run("exiftool " + arguments + " " + test::Quote(root + "/out/" + result) + " | " + filter +
            " >" + test::Quote(tags));
  return test::ReadText(tags);
}

// Metadata kept by group, read back by exiftool: what is stripped is gone from EXIF and XMP
// both, copyright survives every strip that does not name it, and every result is valid.
TEST_F(BatchRun, MetadataGroupsKeptAndStripped) {
  test::MakeJpeg(dir / "in/a.jpg", 64, 48);
  test::Run(
      "exiftool -q -overwrite_original -Make=Cam -Model=X1 -LensModel=L50 "
      "-SerialNumber=123 -ExposureTime=0.01 '-DateTimeOriginal=2026:01:01 10:00:00' "
      "-GPSLatitude=48.1 -GPSLatitudeRef=N -Artist=Ann -Copyright=AnnCo "
      "-ExifImageWidth=64 -ExifImageHeight=48 -XMP-exif:GPSLatitude=48.1N "
      "-XMP-dc:Rights=AnnCo -XMP-dc:Creator=Ann '-XMP-xmp:CreateDate=2026:01:01 10:00:00' "
      "-XMP-tiff:Model=X1 -XMP-dc:Title=Sea -Comment=hello " +
      test::Quote(dir / "in/a.jpg"));
  const struct {
    const char* options;
    const char* result;
    const char* tags;  // group:tag of what is there, in exiftool's order (-Model finds XMP's too)
  } cases[] = {
      {"--keep-metadata", "a.jpg",
       "IFD0:Make IFD0:Model XMP-tiff:Model ExifIFD:LensModel ExifIFD:SerialNumber "
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal GPS:GPSLatitude XMP-exif:GPSLatitude "
       "IFD0:Artist IFD0:Copyright XMP-dc:Rights XMP-dc:Creator XMP-xmp:CreateDate "
       "XMP-dc:Title File:Comment "},
      {"--strip gps", "a.jpg",
       "IFD0:Make IFD0:Model XMP-tiff:Model ExifIFD:LensModel ExifIFD:SerialNumber "
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal IFD0:Artist IFD0:Copyright XMP-dc:Rights "
       "XMP-dc:Creator XMP-xmp:CreateDate XMP-dc:Title File:Comment "},
      {"--strip camera,dates", "a.jpg",
       "ExifIFD:ExposureTime GPS:GPSLatitude XMP-exif:GPSLatitude IFD0:Artist IFD0:Copyright "
       "XMP-dc:Rights XMP-dc:Creator XMP-dc:Title File:Comment "},
      {"--strip gps,camera,dates,xmp,comment", "a.jpg",
       "ExifIFD:ExposureTime IFD0:Artist IFD0:Copyright "},
      {"--strip exif", "a.jpg",
       "GPS:GPSLatitude XMP-exif:GPSLatitude IFD0:Artist IFD0:Copyright XMP-dc:Rights "
       "XMP-dc:Creator XMP-dc:Title File:Comment "},
      {"--strip copyright", "a.jpg",
       "IFD0:Make IFD0:Model XMP-tiff:Model ExifIFD:LensModel ExifIFD:SerialNumber "
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal GPS:GPSLatitude XMP-exif:GPSLatitude "
       "XMP-xmp:CreateDate XMP-dc:Title File:Comment "},
      {"--keep copyright", "a.jpg", "IFD0:Artist IFD0:Copyright "},
      {"--keep copyright,xmp", "a.jpg",
       "IFD0:Artist IFD0:Copyright XMP-dc:Rights XMP-dc:Creator XMP-dc:Title "},
      {"--keep exif,comment --strip camera", "a.jpg",
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal File:Comment "},
      {"--strip gps --output-format webp", "a.webp",
       "IFD0:Make IFD0:Model XMP-tiff:Model ExifIFD:LensModel ExifIFD:SerialNumber "
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal IFD0:Artist IFD0:Copyright XMP-dc:Rights "
       "XMP-dc:Creator XMP-xmp:CreateDate XMP-dc:Title "},
      {"--strip gps,camera --output-format png", "a.png",
       "ExifIFD:ExposureTime ExifIFD:DateTimeOriginal IFD0:Artist IFD0:Copyright XMP-dc:Rights "
       "XMP-dc:Creator XMP-xmp:CreateDate XMP-dc:Title "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBackAfterRun(dir.Path(), c.options, c.result,
                               "-G1 -s -a -Make -Model -LensModel -SerialNumber -ExposureTime "
                               "-DateTimeOriginal -GPS:GPSLatitude -XMP-exif:GPSLatitude -Artist "
                               "-Copyright -XMP-dc:Rights -XMP-dc:Creator -XMP-xmp:CreateDate "
                               "-XMP-dc:Title -File:Comment",
                               "sed -E 's/^\\[([^]]*)\\] *([^ ]*).*/\\1:\\2/' | tr '\\n' ' '"),
              c.tags)
        << c.options;
    EXPECT_EQ(ExiftoolVerdict(dir / (std::string("out/") + c.result), dir.Path()), "OK\n")
        << c.options;
  }
}

// --dpi is read back where each format keeps it; without it, JPEG says what libjpeg writes.
TEST_F(BatchRun, PrintResolutionWhereEachFormatKeepsIt) {
  test::MakeJpeg(dir / "in/a.jpg", 64, 48);
  test::Run(
      "exiftool -q -overwrite_original -Model=X1 -XResolution=72 -YResolution=72 "
      "-ResolutionUnit=inches -ExifImageWidth=64 -ExifImageHeight=48 " +
      test::Quote(dir / "in/a.jpg"));
  const struct {
    const char* options;
    const char* result;
    const char* tags;  // exiftool -G1 -s -s -s -a: group and value per line
  } cases[] = {
      {"", "a.jpg", "JFIF 1\nJFIF 1\nJFIF None\n"},
      {"--dpi 300", "a.jpg", "JFIF 300\nJFIF 300\nJFIF inches\n"},
      {"--dpi 300 --keep-metadata", "a.jpg",
       "JFIF 300\nIFD0 300\nJFIF 300\nIFD0 300\nJFIF inches\nIFD0 inches\n"},
      {"--dpi 300 --output-format png", "a.png", "PNG-pHYs 11811\nPNG-pHYs meters\n"},
      {"--dpi 300 --output-format webp", "a.webp", "IFD0 300\nIFD0 300\nIFD0 inches\n"},
      {"--dpi 600 --output-format webp --keep-metadata", "a.webp",
       "IFD0 600\nIFD0 600\nIFD0 inches\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBackAfterRun(dir.Path(), c.options, c.result,
                               "-G1 -s -s -s -a -XResolution -YResolution -ResolutionUnit "
                               "-PixelsPerUnitY -PixelUnits",
                               "sed 's/ \\+/ /'"),
              c.tags)
        << c.options;
    EXPECT_EQ(ExiftoolVerdict(dir / (std::string("out/") + c.result), dir.Path()), "OK\n")
        << c.options;
  }
}

// A reader that goes away, or a disk that is full, loses lines but not the run, and the exit
// status says so.
TEST_F(BatchRun, LostOutputEndsNoRunButFailsIt) {
  for (int i = 0; i < 30; ++i) {
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 200, 150, "-quality 80",
                   static_cast<unsigned>(i));
    test::WriteText(dir / ("in/T" + std::to_string(i) + ".jpg"), "not a photo");
  }
  const std::string run = std::string(IMBRIX_BATCH_EXE) + " --jobs 2 " + test::Quote(dir / "in") +
                          " " + test::Quote(dir / "out");
  const int full = std::system((run + " --dry-run >/dev/full").c_str());
  EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 3);
  // A reader that has gone before the first line (as head does after its first): the pipe's
  // reading end is closed before the program starts.
  const auto intoClosedPipe = [this](bool dryRun) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[0]);
    const pid_t child = fork();
    if (child == 0) {
      dup2(ends[1], 1), dup2(ends[1], 2);
      execl(IMBRIX_BATCH_EXE, IMBRIX_BATCH_EXE, "--jobs", "2", dryRun ? "--dry-run" : "--quiet",
            (dir / "in").c_str(), (dir / "out").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  EXPECT_EQ(intoClosedPipe(true), 3);
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(intoClosedPipe(false), 3) << "not ended by SIGPIPE (141)";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 30);
}

// Typing at a terminal while the question goes to a log: nobody would see it, so it is not
// asked, and the file is declined with a line, as without a terminal.
TEST_F(BatchRun, NoQuestionWhereItCannotBeSeen) {
  MakePhotos(1);
  ASSERT_EQ(
      test::RunProgram(IMBRIX_BATCH_EXE, test::Quote(dir / "in") + " " + test::Quote(dir / "out")),
      0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string log = dir / "log.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int typing = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(typing, 0), dup2(file, 2);
    execl(IMBRIX_BATCH_EXE, IMBRIX_BATCH_EXE, (dir / "in").c_str(), (dir / "out").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (int spins = 0; spins < 20000 && waitpid(child, &status, WNOHANG) == 0; ++spins) usleep(1000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "it waited for an answer";
  }
  close(terminal);
  EXPECT_NE(test::ReadText(log).find("not replaced, there is no terminal to ask"),
            std::string::npos)
      << test::ReadText(log);
}

// Root reads everything, so this runs as an unprivileged user.
// A tree: a line for every folder not scanned, and an unreadable one fails the run.
TEST_F(BatchRun, FoldersOfATreeThatAreNotScannedAreLines) {
  fs::create_directories(dir / "in/closed");
  fs::create_directories(dir / "elsewhere");
  test::MakeJpeg(dir / "in/closed/a.jpg", 90, 70, "", 1);
  test::MakeJpeg(dir / "in/b.jpg", 90, 70, "", 2);
  fs::create_directory_symlink(dir / "elsewhere", dir / "in/linked");
  fs::permissions(dir.Path(), fs::perms(0777));
  fs::permissions(dir / "in", fs::perms(0777));
  fs::permissions(dir / "in/closed", fs::perms(0));
  options.Scan.Recursive = true;
  EXPECT_TRUE(test::AsBoundUser([this] {
    test::FakeConsole console;
    const BatchSummary summary = Run(console);
    return summary.Written == 1 && summary.UnreadFolders == 1 && ExitStatus(summary, false) == 1 &&
           SummaryLine(summary).find("folders unreadable 1") != std::string::npos &&
           console.Messages ==
               std::vector<std::string>{
                   "linked/: a link to a folder, not followed (--follow-links does)",
                   "Cannot read folder closed/: Permission denied"};
  }));
  fs::permissions(dir / "in/closed", fs::perms(0755));
}

TEST(ParseCommandLine, UnreadableSettingsFileAsAUser) {
  TempDir dir;
  test::WriteText(dir / "secret.ini", "[PROCESS]\r\nQuality=50\r\n");
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(dir / "secret.ini", fs::perms(0600));
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  EXPECT_TRUE(test::InChildProcess([&dir] {
    if (!test::BecomeNobody()) return false;
    try {
      ParseCommandLine({"--settings", dir / "secret.ini", dir.Path(), "o"}, 2);
    } catch (const UsageError& error) {
      return std::string(error.what()) ==
             "cannot read settings file " + dir / "secret.ini" + ": Permission denied";
    }
    return false;
  }));
}

}  // namespace
}  // namespace imbrix
