/*
 * Tests the batch front end built on ParseBatchOptions, RunBatch and DryRun. It covers parsing of
 * command lines and settings files into BatchOptions, the files and messages runs produce through
 * a scripted FakeConsole, and the built program's exit codes and signal handling. Run tests use
 * the BatchRun fixture, whose in/ and out/ folders live in a fresh TempDir and whose options start
 * at 40 percent and quiet; each test changes those options before running. The fixture's stop flag
 * is handed to every run and is never set here, so runs end by finishing, by a Cancel answer or,
 * for the real program, by a signal.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/BatchOptions.h"
#include "cli/BatchRunner.h"
#include "cli/TerminalText.h"
#include "engine/Limits.h"
#include "engine/MemoryReservation.h"
#include "engine/ProcessThread.h"
#include "platform/TemporaryFiles.h"
#include "tests/cli/BatchFixture.h"
#include "tests/engine/RecordingHost.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;
using test::FakeConsole;
using test::TempDir;

// Every parse in this file passes 2 as the second argument of ParseBatchOptions; GoodCommandLines
// reads Jobs 2 back from parses that give no --jobs.
BatchOptions Parse(std::vector<std::string> args) {
  return ParseBatchOptions(args, 2);
}

// Checks the values with only the two folders given, then each option's effect. Resolution text
// lands on an index: "2,5" gives index 3 and "0.75" gives index 7, so a comma is read as a decimal
// mark.
TEST(ParseBatchOptions, GoodCommandLines) {
  TempDir dir;
  const std::string in = dir.Path();
  BatchOptions o = Parse({in, "out"});
  EXPECT_EQ(o.Sizing.Mode, SizingMode::smResolution);
  EXPECT_EQ(o.Sizing.ResolutionIndex, 6);
  EXPECT_EQ(o.Quality, 90);
  EXPECT_EQ(o.Jobs, 2);
  EXPECT_EQ(o.Replace, ReplaceMode::Ask);
  // --replace sets ReplaceMode::Always and --no-replace sets Never; with neither, the mode stays
  // Ask.
  o = Parse({"--resolution", "2,5", "--quality", "75", "--enlarge", "--replace", in, "out"});
  EXPECT_EQ(o.Sizing.ResolutionIndex, 3);
  EXPECT_EQ(o.Quality, 75);
  EXPECT_TRUE(o.Sizing.CanEnlarge);
  EXPECT_EQ(o.Replace, ReplaceMode::Always);
  EXPECT_EQ(Parse({"--resolution", "0.75", in, "o"}).Sizing.ResolutionIndex, 7);
  o = Parse({"--max", "800x600", "--jobs", "1", "--no-replace", "--dry-run", "--quiet", in, "o"});
  EXPECT_EQ(o.Sizing.Mode, SizingMode::smMaximum);
  EXPECT_EQ(o.Sizing.SizeX, 800);
  EXPECT_EQ(o.Sizing.SizeY, 600);
  EXPECT_EQ(o.Jobs, 1);
  EXPECT_TRUE(o.DryRun && o.Quiet);
  EXPECT_EQ(o.Replace, ReplaceMode::Never);
  // After "--" every argument is positional, so "-o" becomes the target folder instead of an
  // option. Percent 999 is accepted here, while 1000 is refused in UsageErrors.
  EXPECT_EQ(Parse({"--percent", "999", "--", in, "-o"}).TargetDir, "-o");
  // --help parses without any folders, unlike every other form, which needs both a source and a
  // target.
  EXPECT_TRUE(Parse({"--help"}).Help);

  // A settings file gives every value; the command line overrides it.
  const std::string ini = dir / "imbrix.ini";
  // INI text with CRLF line ends. DIRECTORIES gives both folders, PROCESS gives replacing and
  // quality, and RESIZE switches from resolution to percent sizing at 30.
  const std::string content = "[DIRECTORIES]\r\nSource=" + in +
                              "\r\nTarget=/t\r\n[PROCESS]\r\n"
                              "Autoreplace=1\r\nQuality=55\r\n[RESIZE]\r\nIsResolution=0\r\n"
                              "IsPercent=1\r\nPercent=30\r\n";
  test::WriteBytes(ini, {content.begin(), content.end()});
  // With only --settings, the source and target come from the file, so no positional folders are
  // needed.
  o = Parse({"--settings", ini});
  EXPECT_EQ(o.SourceDir, in);
  EXPECT_EQ(o.TargetDir, "/t");
  EXPECT_EQ(o.Quality, 55);
  EXPECT_EQ(o.Sizing.Mode, SizingMode::smPercent);
  EXPECT_EQ(o.Sizing.Percent, 30);
  EXPECT_EQ(o.Replace, ReplaceMode::Always);
  // Options on the line win over the file whether they come before or after --settings: quality 80
  // beats 55, and --size replaces the file's percent mode.
  o = Parse({"--quality", "80", "--settings", ini, "--size", "100x200"});
  EXPECT_EQ(o.Quality, 80);
  EXPECT_EQ(o.Sizing.Mode, SizingMode::smSize);
}

// Each argument list must throw UsageError, and the joined arguments are streamed into the failure
// message so that a failing case names itself. The cases are an unknown option, values out of
// range, malformed sizes, a missing value, too few or too many positional arguments, and a source
// or settings file that does not exist.
TEST(ParseBatchOptions, UsageErrors) {
  TempDir dir;
  const std::string in = dir.Path();
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus", in, "o"},
      {"--percent", "0", in, "o"},
      {"--percent", "1000", in, "o"},
      {"--size", "5x5", in, "o"},
      {"--max", "800", in, "o"},
      {"--quality", "0", in, "o"},
      {"--resolution", "7", in, "o"},
      {"--jobs", "0", in, "o"},
      {"--percent"},
      {in},
      {in, "o", "extra"},
      {dir / "missing", "o"},
      {"--settings", dir / "missing.ini"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_THROW(Parse(args), UsageError) << line;
  }
}

TEST_F(BatchRun, SameBytesAsTheWindowsWorkerWhateverTheJobs) {
  MakePhotos(7);
  // Two bytes that do not start a JPEG, under a .jpg name.
  test::WriteBytes(dir / "in/text.jpg", {'n', 'o'});
  test::MakeJpeg(dir / "in/tiny.jpg", 1, 1);  // 40 percent of 1 x 1: an empty target

  FileNameList files;
  // The reference worker walks the file list this scan fills.
  ScanSourceFolder(dir / "in", files);
  test::RecordingHost host;
  // The reference uses the same sizing and quality as the batch runs, so any byte difference comes
  // from the run path and not from the settings.
  host.Settings = options.Sizing;
  fs::create_directories(dir / "window");
  {
    TProcessThread worker(&files, dir / "in", dir / "window", false, options.Quality, host);
    host.Run(worker);
  }
  const auto window = Results(dir / "window");

  std::vector<std::string> firstMessages;
  for (const int jobs : {1, 2, 3}) {
    // out/ is emptied before each job count, so files from the previous count cannot hide a
    // missing result.
    fs::remove_all(dir / "out");
    options.Jobs = jobs;
    FakeConsole console;
    const BatchSummary summary = RunBatch(options, console, stop);
    EXPECT_EQ(Results(dir / "out"), window) << jobs << " jobs";
    EXPECT_EQ(summary.Written, 7);
    EXPECT_EQ(summary.NotJpeg, 1);
    EXPECT_EQ(summary.Failed, 1);
    EXPECT_EQ(summary.ExitStatus(), 1);
    ASSERT_EQ(console.Messages.size(), 2u);
    std::vector<std::string> lines = console.Messages;
    // Jobs may report in either order here, so the lines are sorted before the checks;
    // rfind(prefix, 0) == 0 tests that a line starts with the prefix.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0].rfind("Cannot process file tiny.jpg: The image size 0 x 0", 0), 0u);
    EXPECT_EQ(lines[1].rfind("text.jpg: not a JPEG, skipped (", 0), 0u);
  }
}

// Every second file in scan order gets a folder where its target would go, so writing it fails.
// With three jobs, the failure messages must still come in the scan order of their files, not in
// the order the jobs finish.
TEST_F(BatchRun, MessagesComeInTheFoldersOrder) {
  MakePhotos(6);
  FileNameList files;
  ScanSourceFolder(dir / "in", files);
  fs::create_directories(dir / "out");
  for (std::size_t i = 0; i < files.size(); i += 2) fs::create_directory(dir / ("out/" + files[i]));
  options.Jobs = 3;
  FakeConsole console;
  RunBatch(options, console, stop);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < files.size(); i += 2)
    expected.push_back("Cannot create target file " + Target(files[i]) + ": Is a directory");
  EXPECT_EQ(console.Messages, expected);
}

// All three targets already exist. Without a terminal, each is declined with a message and the
// exit status is 0. With one, the scripted answers Yes then Cancel write one file and end the run
// before a third question is asked.
TEST_F(BatchRun, ReplaceQuestionWithAndWithoutATerminal) {
  MakePhotos(3);
  fs::create_directories(dir / "out");
  for (int i = 0; i < 3; ++i) test::WriteBytes(dir / ("out/P" + std::to_string(i) + ".jpg"), {'o'});
  options.Jobs = 1;
  FakeConsole silent;
  silent.CanAsk = false;
  BatchSummary summary = RunBatch(options, silent, stop);
  EXPECT_EQ(summary.Declined, 3);
  EXPECT_EQ(summary.ExitStatus(), 0);
  // at(0) makes a missing message fail the test instead of reading out of range.
  EXPECT_NE(silent.Messages.at(0).find("not replaced, there is no terminal to ask"),
            std::string::npos);

  FakeConsole person;
  person.Answers = {ReplaceChoice::Yes, ReplaceChoice::Cancel};
  summary = RunBatch(options, person, stop);
  EXPECT_EQ(summary.Written, 1);
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_EQ(person.Questions.size(), 2u) << "Cancel ends the run";
  // The question holds the whole target path: it starts with out/ followed by the separator and
  // "P".
  EXPECT_EQ(person.Questions[0].rfind(Target("P"), 0), 0u) << "the full target path";
}

// DryRun reports each file's sizes and whether its target exists, and out/ must still hold only
// the P1.jpg placed there. At 40 percent, 90 x 70 becomes 36 x 28, and 91 x 70 does too, since 91
// * 0.4 = 36.4.
TEST_F(BatchRun, DryRunWritesNothing) {
  MakePhotos(2);
  test::WriteBytes(dir / "in/text.jpg", {'n', 'o'});
  fs::create_directories(dir / "out");
  test::WriteBytes(dir / "out/P1.jpg", {'o'});
  FakeConsole console;
  DryRun(options, console);
  // DryRun's order of lines is not checked here, so they are sorted before comparing.
  std::sort(console.Messages.begin(), console.Messages.end());
  EXPECT_EQ(console.Messages,
            (std::vector<std::string>{"P0.jpg: 90 x 70  ->  36 x 28",
                                      "P1.jpg: 91 x 70  ->  36 x 28, target exists",
                                      "text.jpg: not a JPEG, skipped (Not a JPEG file: "
                                      "starts with 0x6e 0x6f)"}));
  EXPECT_EQ(Results(dir / "out").size(), 1u);
}

// The real program: exit codes, and Ctrl-C in the middle of a run.
#ifdef _WIN32
int RunProgram(const std::string& arguments) {
  // cmd.exe drops the outer quotes of a command line that starts with one.
  return std::system(
      ("\"" + test::Quote(IMBRIX_BATCH_EXE) + " " + arguments + " <NUL >NUL 2>&1\"").c_str());
}
#else
// Input comes from /dev/null, so the program has no terminal to ask on. std::system returns a wait
// status; WIFEXITED and WEXITSTATUS turn it into the exit code, and any other kind of end gives
// -1.
int RunProgram(const std::string& arguments) {
  const int status = std::system(
      (std::string(IMBRIX_BATCH_EXE) + " " + arguments + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// The built program exits 2 on a usage error (percent 0) and 0 on a normal run. It also exits 0
// when every target exists and is declined for lack of a terminal, 1 when the target path is a
// file, and 0 for --version.
TEST_F(BatchRun, ExitStatusOfTheProgram) {
  MakePhotos(2);
  const std::string folders = test::Quote(dir / "in") + " " + test::Quote(dir / "out");
  EXPECT_EQ(RunProgram("--percent 0 " + folders), 2);
  EXPECT_EQ(RunProgram(folders), 0);
  EXPECT_EQ(RunProgram(folders), 0) << "declined without a terminal";
  test::WriteBytes(dir / "file", {'x'});
  EXPECT_EQ(RunProgram(test::Quote(dir / "in") + " " + test::Quote(dir / "file")), 1);
  EXPECT_EQ(RunProgram("--version"), 0);
}

#ifndef _WIN32
// Ctrl-C, a closed terminal and a polite kill each finish the files in hand and end the run.
TEST_F(BatchRun, StopSignalsStopCleanly) {
  // Forty 800 x 600 photos, so that one job at 150 percent runs long enough to be interrupted part
  // way.
  for (int i = 0; i < 40; ++i)
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 800, 600, "-quality 90",
                   static_cast<unsigned>(i));
  // Each of SIGINT, SIGTERM and SIGHUP goes to a fresh child; this loop variable shadows the
  // fixture's stop flag.
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    fs::remove_all(dir / "out");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, execl replaces the process image. _exit(127) runs only if exec fails, and it
    // ends the copy without running the parent's exit handlers.
    if (child == 0) {
      execl(IMBRIX_BATCH_EXE, IMBRIX_BATCH_EXE, "--jobs", "1", "--percent", "150", "--enlarge",
            (dir / "in").c_str(), (dir / "out").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait, without a clock, until the first result is there.
    for (int spins = 0; spins < 100000000; ++spins) {
      std::error_code ignored;
      // More than one entry is required, so that a lone file still being written is not taken as a
      // finished result. The error_code overloads keep a folder that does not exist yet from
      // throwing.
      if (fs::exists(dir / "out", ignored) &&
          std::distance(fs::directory_iterator(dir / "out", ignored), fs::directory_iterator()) > 1)
        break;
      std::this_thread::yield();
    }
    kill(child, stop);
    int status = 0;
    waitpid(child, &status, 0);
    // For every signal, the program must exit normally with status 130 rather than die by the
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(stop);
    EXPECT_EQ(WEXITSTATUS(status), 130) << strsignal(stop);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
      // A name starting with '.' would be a left temporary file. Every file left must be a whole
      // result 1200 wide, which is 150 percent of 800.
      ASSERT_NE(entry.path().filename().string().front(), '.') << "temporary file left";
      EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(entry.path())).Width, 1200);
      ++written;
    }
    // Fewer than 40 results shows that the signal ended the run early.
    EXPECT_LT(written, 40) << strsignal(stop);
  }
}
#endif

// Cancel at the first question ends the whole run, whatever the other jobs were doing.
TEST_F(BatchRun, CancelWithSeveralJobsAsksAndWritesNothingMore) {
  // Eight existing targets and four jobs. The first answer is Cancel, so exactly one question is
  // asked and every one-byte target keeps its content, even though three Yes answers stay unused
  // in the script.
  MakePhotos(8);
  fs::create_directories(dir / "out");
  for (int i = 0; i < 8; ++i) test::WriteBytes(dir / ("out/P" + std::to_string(i) + ".jpg"), {'o'});
  options.Jobs = 4;
  FakeConsole person;
  person.Answers = {ReplaceChoice::Cancel, ReplaceChoice::Yes, ReplaceChoice::Yes,
                    ReplaceChoice::Yes};
  const BatchSummary summary = RunBatch(options, person, stop);
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_EQ(person.Questions.size(), 1u);
  EXPECT_EQ(summary.Written, 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(test::ReadBytes(dir / ("out/P" + std::to_string(i) + ".jpg")),
              std::vector<std::uint8_t>{'o'});
}

// Two runs into one folder that may replace nothing: each file is written by exactly one.
TEST_F(BatchRun, TwoRunsThatReplaceNothingNeverOverwriteEachOther) {
  // Two runs write the same 60 names from different sources into one out/ at the same time, with
  // Replace Never. Between them, each name must be written once and declined once, with no
  // failures and no temporary file left.
  constexpr int kFiles = 60;
  fs::create_directories(dir / "in2");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    test::MakeJpeg(dir / "in/P" + name, 64, 48, "-quality 80", static_cast<unsigned>(i));
    test::MakeJpeg(dir / "in2/P" + name, 32, 24, "-quality 80", static_cast<unsigned>(i));
  }
  options.Replace = ReplaceMode::Never;
  options.Jobs = 2;
  // A copy of the fixture's options that differs only in its source folder.
  BatchOptions other = options;
  other.SourceDir = dir / "in2";
  BatchSummary first, second;
  // Each thread has its own console, and the two summaries are read only after both joins.
  std::thread a([&] {
    FakeConsole console;
    first = RunBatch(options, console, stop);
  });
  std::thread b([&] {
    FakeConsole console;
    second = RunBatch(other, console, stop);
  });
  a.join();
  b.join();
  EXPECT_EQ(first.Written + second.Written, kFiles);
  EXPECT_EQ(first.Declined + second.Declined, kFiles);
  EXPECT_EQ(first.Failed + second.Failed, 0);
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left";
}

// Files of the whole process share one memory budget: two files that do not fit beside each
// other are done one after the other, and neither fails.
TEST_F(BatchRun, JobsShareOneMemoryBudget) {
  // Two 1000 x 1000 progressive photos, each needing about 7 MB under a 10 MB budget. They cannot
  // be held at once, so the two jobs must take turns, and both must succeed.
  for (int i = 0; i < 2; ++i)
    test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 1000, 1000, "-progressive",
                   static_cast<unsigned>(i));
  // The process-wide budget is saved and put back after the run, so later tests see the usual
  // limit.
  const std::size_t saved = MemoryBudget();
  SetMemoryBudget(std::size_t{10} << 20);  // one file needs about 7 MB
  options.Jobs = 2;
  FakeConsole console;
  const BatchSummary summary = RunBatch(options, console, stop);
  SetMemoryBudget(saved);
  EXPECT_EQ(summary.Written, 2) << (console.Messages.empty() ? "" : console.Messages[0]);
  // Every reservation must be returned once the run has ended.
  EXPECT_EQ(ReservedMemory(), 0u);
}

// A temporary name carrying this machine's ID and another process's number is handled at the start
// of a run, while a name with a different ID must stay.
TEST_F(BatchRun, StaleTemporaryFilesOfKilledRunsAreRemovedAtTheStart) {
  MakePhotos(1);
  fs::create_directories(dir / "out");
  const std::string ours = TemporaryFileName(1);  // .imbrix-ID-PID-START-1.tmp
  // ".imbrix-" is 8 characters long, so characters 8 to 23 of the name are the 16-character ID.
  const std::string id = ours.substr(8, 16);
  std::string stale = ".imbrix-";
  stale.append(id).append("-999999999-1-1.tmp");
  const std::string foreign = ".imbrix-0123456789abcdef-1-1-1.tmp";
  test::WriteBytes(dir / ("out/" + stale), {'x'});
  test::WriteBytes(dir / ("out/" + foreign), {'x'});
  FakeConsole console;
  RunBatch(options, console, stop);
  EXPECT_EQ(fs::exists(dir / ("out/" + stale)), id == std::string(16, '0'));
  EXPECT_TRUE(fs::exists(dir / ("out/" + foreign))) << "perhaps another machine's, still writing";
}

// Control characters become C-style escapes: \n, \t and \r by letter, and others such as ESC, BEL
// and DEL as three octal digits. A backslash is doubled so every escape stays unambiguous, and
// UTF-8 bytes pass through unchanged.
TEST(TerminalText, ControlCharactersAreEscaped) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"IMG_1.jpg", "IMG_1.jpg"},
      {"line\nbreak.jpg", "line\\nbreak.jpg"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\033]0;owned\007title.jpg", "\\033]0;owned\\007title.jpg"},
      {"back\\slash", "back\\\\slash"},
      {"del\x7f", "del\\177"},
      {"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

#ifndef _WIN32  // such names cannot exist there
// Names holding a newline or an ESC sequence must reach the program's output escaped, so that a
// name can neither forge a line that looks like a summary nor send a command to the terminal. The
// output must hold no raw ESC and exactly two newlines.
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
#endif

// Each unreadable settings file must throw UsageError with its exact message. The cases are a
// missing file, a folder, a FIFO (NUL on Windows) that is not a regular file, and a 1 GiB file,
// which is above the 1 MiB limit.
TEST(ParseBatchOptions, SettingsFilesThatCannotBeRead) {
  TempDir dir;
  fs::create_directory(dir / "folder.ini");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
#endif
  test::WriteText(dir / "huge.ini", "[PROCESS]\r\n");
  // resize_file makes the file 1 GiB long without the test writing those bytes.
  fs::resize_file(dir / "huge.ini", std::uintmax_t{1} << 30);
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {dir / "missing.ini", "no settings file " + dir / "missing.ini"},
      {dir / "folder.ini", "cannot read settings file " + dir / "folder.ini" + ": it is a folder"},
#ifdef _WIN32
      {dir / "NUL.ini",
       "cannot read settings file " + dir / "NUL.ini" + ": it is not a regular file"},
#else
      {dir / "fifo.ini",
       "cannot read settings file " + dir / "fifo.ini" + ": it is not a regular file"},
#endif
      {dir / "huge.ini",
       "cannot read settings file " + dir / "huge.ini" + ": it is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    try {
      Parse({"--settings", c.file, dir.Path(), "o"});
      // This line is reached only when Parse did not throw.
      ADD_FAILURE() << c.file;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
#ifndef _WIN32
  // Permissions: root reads everything, so this runs as an unprivileged user.
  test::WriteText(dir / "secret.ini", "[PROCESS]\r\nQuality=50\r\n");
  // The folder is opened to other users, while the file stays readable by its owner alone.
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(dir / "secret.ini", fs::perms(0600));
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  // The child switches to an unprivileged user and must get Permission denied. A child that cannot
  // switch, or that parses without an error, returns false.
  EXPECT_TRUE(test::InChildProcess([&dir] {
    if (!test::BecomeNobody()) return false;
    try {
      Parse({"--settings", dir / "secret.ini", dir.Path(), "o"});
    } catch (const UsageError& error) {
      return std::string(error.what()) ==
             "cannot read settings file " + dir / "secret.ini" + ": Permission denied";
    }
    return false;
  }));
#endif
}

}  // namespace
}  // namespace imbrix
