/*
 * Tests the command-line front end built on ParseCommandLine and RunCommandLine. It covers parsing
 * of options, settings files and presets into a CommandLine, and the refusal of folders and option
 * mixes that cannot work. It also checks the texts of --help, bash completion, summaries and
 * terminal output, and the results of runs. Run tests use the BatchRun fixture: they set fields
 * through its options reference into the parsed line, or replace the line, then call Run with a
 * FakeConsole. The last tests start the built program, kill it mid-run and start it again,
 * comparing the folder with one from a run never stopped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "engine/batch/ByteSize.h"
#include "engine/batch/OptionRows.h"
#include "platform/Folders.h"
#include "settings/Settings.h"
#include "tests/cli/BatchFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/System.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;
using test::FakeConsole;
using test::TempDir;

// Every parse here passes 2 as the second argument, and parses without --jobs read Jobs 2 back.
CommandLine Parse(std::vector<std::string> args) {
  return ParseCommandLine(args, 2);
}

TEST(ParseCommandLine, GoodCommandLines) {
  TempDir dir;
  const std::string in = dir.Path();
  CommandLine line = Parse({in, "out"});
  // o points into line, and each later parse is assigned into that same line, so o always reads
  // the newest result.
  const BatchSettings* o = &line.Run;
  // The defaults are the window's settings: the same results byte for byte.
  const Settings window;
  // A Settings built with its own defaults supplies the window's values, and the line's defaults
  // must equal them field by field.
  EXPECT_EQ(o->Sizing, window.Sizing);
  EXPECT_EQ(o->Quality, window.Quality);
  EXPECT_EQ(o->Replace, ReplacePolicy::Ask);
  EXPECT_FALSE(o->Output.AutoOrient || o->Output.ConvertToSrgb || o->Output.KeepMetadata ||
               o->Output.KeepDate);
  EXPECT_EQ(o->Jobs, 2);
  EXPECT_EQ(line.Memory, 0u);
  EXPECT_TRUE(o->Output.AtLeastOnePixel) << "a 1 x 1 photo at 50 % is 1 x 1, not a failure";
  // In the resolution list 5 4 3 2.5 2 1.5 1 0.75 ..., counted from 0, "2,5" is index 3 and "0.75"
  // is index 7, so a comma works as the decimal mark.
  line = Parse({"--resolution", "2,5", "--quality", "75", "--enlarge", "--replace", in, "out"});
  EXPECT_EQ(o->Sizing.ResolutionIndex, 3);
  EXPECT_EQ(o->Quality, 75);
  EXPECT_TRUE(o->Sizing.CanEnlarge);
  EXPECT_EQ(o->Replace, ReplacePolicy::Always);
  EXPECT_EQ(Parse({"--resolution", "0.75", in, "o"}).Run.Sizing.ResolutionIndex, 7);
  line = Parse({"--max", "800x600", "--jobs", "1", "--no-replace", "--dry-run", "--quiet",
                "--memory", "1.5G", in, "o"});
  EXPECT_EQ(o->Sizing.Mode, SizingMode::smMaximum);
  EXPECT_EQ(o->Sizing.SizeX, 800);
  EXPECT_EQ(o->Sizing.SizeY, 600);
  EXPECT_EQ(o->Jobs, 1);
  EXPECT_TRUE(o->DryRun && line.Quiet);
  EXPECT_EQ(o->Replace, ReplacePolicy::Never);
  // 1.5G is 1.5 * 2^30, which is 3 * 2^29, so G counts in powers of 1024.
  EXPECT_EQ(line.Memory, std::size_t{3} << 29);
  EXPECT_EQ(Parse({"--percent", "999", "--", in, "-o"}).Run.TargetDir, "-o");
  // o still reads the line parsed at --max, because the parse just before built only a temporary.
  EXPECT_EQ(o->Output.MaxBytes, 0u) << "no size limit unless asked";
  // A bare K or M counts in 1024s (500K = 512000, 2M = 2097152), kB and MB count in 1000s, MiB in
  // 1024s, and a plain number is bytes. Each pass also sets the quality floor to 55.
  for (const auto& [text, bytes] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"500K", 512000},
                                                          {"500kB", 500000},
                                                          {"1.5MB", 1500000},
                                                          {"2M", 2097152},
                                                          {"2MiB", 2097152},
                                                          {"1000", 1000}}) {
    line = Parse({"--max-bytes", text, "--min-quality", "55", in, "o"});
    EXPECT_EQ(o->Output.MaxBytes, bytes) << text;
    EXPECT_EQ(o->Output.MinQuality, 55);
  }
  EXPECT_TRUE(Parse({"--help"}).Help);

  // A settings file gives every value; the command line overrides it.
  const std::string ini = dir / "imbrix.ini";
  // INI text with CRLF line ends that gives the folders, replacing, quality and percent sizing.
  const std::string content = "[DIRECTORIES]\r\nSource=" + in +
                              "\r\nTarget=/t\r\n[PROCESS]\r\n"
                              "Autoreplace=1\r\nQuality=55\r\n[RESIZE]\r\nIsResolution=0\r\n"
                              "IsPercent=1\r\nPercent=30\r\n";
  test::WriteBytes(ini, {content.begin(), content.end()});
  line = Parse({"--settings", ini});
  EXPECT_EQ(o->SourceDir, in);
  EXPECT_EQ(o->TargetDir, "/t");
  EXPECT_EQ(o->Quality, 55);
  EXPECT_EQ(o->Sizing.Mode, SizingMode::smPercent);
  EXPECT_EQ(o->Sizing.Percent, 30);
  EXPECT_EQ(o->Replace, ReplacePolicy::Always);
  // Values on the line win over the file whether they come before or after --settings.
  line = Parse({"--quality", "80", "--settings", ini, "--size", "100x200"});
  EXPECT_EQ(o->Quality, 80);
  EXPECT_EQ(o->Sizing.Mode, SizingMode::smSize);

  // The window's options and presets: the same run from a script, "~" as a shell reads it.
  const std::string options = "[DIRECTORIES]\r\nSource=" + in +
                              "\r\nTarget=~/small\r\n[OPTIONS]\r\nFilter=lanczos3\r\n"
                              "AutoOrient=1\r\nRecursive=1\r\nExclude1=raw/\r\nJobs=1\r\n"
                              "Preset1=Mine\r\nPreset1Options=--percent 30 --srgb\r\n";
  // The OPTIONS section holds a filter, orientation, recursion, one exclusion, jobs, and a preset
  // named Mine whose options are one string.
  test::WriteBytes(ini, {options.begin(), options.end()});
  line = Parse({"--settings", ini});
  // A leading ~ in the target becomes the home folder, as a shell would expand it.
  EXPECT_EQ(o->TargetDir, HomeFolder() + "/small");
  EXPECT_EQ(o->Output.Scaling, Filter::Lanczos3);
  EXPECT_TRUE(o->Output.AutoOrient);
  EXPECT_TRUE(o->Scan.Recursive);
  EXPECT_EQ(o->Scan.Filter.Exclude, std::vector<std::string>{"raw/"});
  // Jobs=1 in the file is not used; the line's value of 2 stays.
  EXPECT_EQ(o->Jobs, 2) << "the line's number of jobs, not the window's";
  // A preset's option string replaces the window options of the file, so AutoOrient and Recursive
  // are off. --filter box on the line still wins over the file's lanczos3.
  line = Parse({"--preset", "Mine", "--filter", "box", "--settings", ini});
  EXPECT_EQ(o->Sizing.Mode, SizingMode::smPercent);
  EXPECT_EQ(o->Sizing.Percent, 30);
  EXPECT_TRUE(o->Output.ConvertToSrgb);
  EXPECT_FALSE(o->Output.AutoOrient) << "a preset's options are all of them";
  EXPECT_FALSE(o->Scan.Recursive);
  EXPECT_EQ(o->Output.Scaling, Filter::Box) << "the line's options override the preset's";
  // Built-in presets are found without a settings file; this one gives maximum sizing at 320 with
  // lanczos3.
  line = Parse({"--preset", "Thumbnails (320 px, smooth)", in, "o"});
  EXPECT_EQ(o->Sizing.Mode, SizingMode::smMaximum);
  EXPECT_EQ(o->Sizing.SizeX, 320);
  EXPECT_EQ(o->Output.Scaling, Filter::Lanczos3);
  // A preset by the start of its name alone, whatever the case.
  line = Parse({"--preset", "thumb", in, "o"});
  EXPECT_EQ(o->Sizing.SizeX, 320);
  line = Parse({"--preset", "web", in, "o"});
  EXPECT_EQ(o->Sizing.SizeX, 2048);
  // An unknown name throws with every preset in Choices, the built-in ones first and then the
  // file's.
  try {
    Parse({"--settings", ini, "--preset", "Nope"});
    ADD_FAILURE() << "an unknown preset";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), "no preset 'Nope'; the presets are:");
    EXPECT_EQ(error.Choices,
              (std::vector<std::string>{"Web (2048 px, sRGB, upright, no camera data)",
                                        "E-mail (at most 500 KB)",
                                        "Phone photos to JPEG (HEIC in, upright, keep dates)",
                                        "Thumbnails (320 px, smooth)", "Mine"}))
        << "one a line";
  }
  // Adding Mini makes "mi" the start of two names, so the error lists both instead of picking one.
  test::WriteText(ini, options + "Preset2=Mini\r\nPreset2Options=--percent 10\r\n");
  try {
    Parse({"--settings", ini, "--preset", "mi"});
    ADD_FAILURE() << "two presets start so";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.Choices, (std::vector<std::string>{"Mine", "Mini"}));
  }
}

// Each list must throw UsageError, and the failure message names the case. The cases cover bad
// values and units, a missing value or folder, option pairs that need each other or exclude each
// other, and --also results that would land on the main run's files.
TEST(ParseCommandLine, UsageErrors) {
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
      {"--memory", "12", in, "o"},
      {"--memory", "2X", in, "o"},
      {"--percent"},
      {in},
      {in, "o", "extra"},
      {dir / "missing", "o"},
      {"--settings", dir / "missing.ini"},
      {"--follow-links", in, "o"},
      {"--max-bytes", "999", in, "o"},
      {"--max-bytes", "lots", in, "o"},
      {"--min-quality", "0", in, "o"},
      {"--name", "{bogus}.jpg", in, "o"},
      {"--name", "sub/{name}", in, "o"},
      {"--filter", "sinc", in, "o"},
      {"--linear", in, "o"},  // nearest neighbour weighs nothing
      {"--filter", "nearest", "--no-shrink-on-load", in, "o"},
      {"--include", "", in, "o"},
      {"--formats", "gif", in, "o"},
      {"--formats", "jpeg,", in, "o"},
      {"--output-format", "heic", in, "o"},  // read, never written
      {"--lossless", in, "o"},
      {"--output-format", "png", "--max-bytes", "1M", in, "o"},
      {"--encoder", "mozjpeg", in, "o"},
      {"--output-format", "webp", "--encoder", "jpegli", in, "o"},
      {"--background", "#12345", in, "o"},
      {"--background", "transparent", in, "o"},
      {"--max", "800x800", "--percent", "50", in, "o"},  // a run has one sizing
      {"--percent", "50", "--percent", "40", in, "o"},
      {"--pad", "800x200", "--gravity", "entropy", in, "o"},  // entropy crops: --fill only
      // One folder, not there yet, spelt otherwise: the results would be one file.
      {"--also", "--to o/ --max 100x100", in, "o"},
      {"--also", "--to ./o/. --max 100x100", in, "o"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_THROW(Parse(args), UsageError) << line;
  }
}

// Folders that cannot work are refused once, before any photo is read, and say why.
TEST(ParseCommandLine, FoldersThatCannotWorkSayWhy) {
  TempDir dir;
  test::WriteBytes(dir / "file", {'x'});
  fs::create_directories(dir / "library/photos");
  test::MakeJpeg(dir / "library/photos/IMG", 8, 8);  // a photo without an extension
  // The path grows by 200-character levels until it is longer than 5000 characters. Nothing exists
  // there, so it is reported as no source folder.
  std::string deep = dir.Path();
  while (deep.size() < 5000) deep.append(1, kPathSeparator).append(200, 'd');
  // std::string("\0x", 2) keeps the NUL byte and the 'x' after it, which a plain literal would cut
  // off at the NUL.
  const std::string ini = dir / "with-nul-byte.ini";
  test::WriteText(ini, std::string("[DIRECTORIES]\r\nSource=") + dir.Path() +
                           std::string("\0x", 2) + "\r\nTarget=" + (dir / "out") + "\r\n");
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--settings", ini}, "holds a NUL byte"},
      {{deep, dir / "out"}, "no source folder"},
      {{dir.Path(), dir / "file/sub/out"}, "cannot be created: "},
      {{dir / "file", dir / "out"}, "no source folder"},
      {{"-r", dir / "library/photos", dir / "library/."}, "lies inside the target folder"},
      // A report that would empty a photo, or the journal, before the run reads it.
      {{"--report", dir / "library/photos/a.jpg", dir / "library/photos", dir / "out"},
       "among the photos the run reads"},
      {{"-r", "--report", dir / "library/photos/IMG.HEIC", dir / "library", dir / "out"},
       "among the photos the run reads"},
      {{"--formats", "all", "--report", dir / "library/photos/IMG", dir / "library/photos",
        dir / "out"},
       "among the photos the run reads"},
      {{"--in-place", "--report", dir / "library/photos/.imbrix-journal", dir / "library/photos",
        dir / "library/photos"},
       "the in-place run's journal"},
      // More results: never into the source folder or beside a run that replaces its photos,
      // nor onto the run's own names.
      {{"--also", "--to " + (dir / "library/photos"), dir / "library/photos", dir / "out"},
       "writes into the source folder"},
      {{"-r", "--also", "--to " + (dir / "library"), dir / "library/photos", dir / "out"},
       "writes into the source folder"},
      {{"--also", "--to " + (dir / "file/sub"), dir / "library/photos", dir / "out"},
       "cannot be created"},
      {{"--also", "--quality 50", dir / "library/photos", dir / "out"},
       "names its results as another result is named"},
      {{"--in-place", "--also", "--to " + (dir / "thumbs"), dir / "library/photos",
        dir / "library/photos"},
       "an in-place run makes none but its own"},
      // A level that does not exist yet, and leads back up once created.
      {{"-r", "--replace", dir / "library/photos", dir / "library/photos/new/../.."},
       "lies inside the target folder"},
  };
  // Each case must throw a UsageError whose message contains the says text; a case that parses is
  // reported through ADD_FAILURE.
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << c.says;
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
  // A target that holds the source is accepted when no -r scan reaches into it.
  EXPECT_NO_THROW(Parse({dir / "library/photos", dir / "library"})) << "no tree, no overlap";
  EXPECT_NO_THROW(
      Parse({"--report", dir / "library/photos/run.csv", dir / "library/photos", dir / "out"}))
      << "a report among the photos that is none of them";
  // IMG has no extension, so a run without --formats all does not read it, and a report may take
  // its name; with --formats all, the same report is refused above.
  EXPECT_NO_THROW(
      Parse({"--report", dir / "library/photos/IMG", dir / "library/photos", dir / "out"}))
      << "a file the run does not take by its name";
  // With -r, --in-place into a target that holds the source is accepted.
  EXPECT_NO_THROW(Parse({"-r", "--in-place", dir / "library/photos", dir / "library"}));
  // A target inside a source scanned with -r is accepted, because, as the message says, it is
  // never scanned.
  EXPECT_NO_THROW(Parse({"-r", dir / "library", dir / "library/photos"})) << "never scanned";
  EXPECT_NO_THROW(Parse({"--also", "--name {stem}-small.jpg", "--also", "--output-format png",
                         dir / "library/photos", dir / "out"}))
      << "other names, or another format, in the same folder";
  // The message names the file that stands in the way of the target path.
  try {
    Parse({dir.Path(), dir / "file/sub/out"});
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find((dir / "file") + " is a file"), std::string::npos)
        << error.what();
  }
}

// The folders that stand where every second target would go make those writes fail. With three
// jobs run through RunCommandLine, the messages must still come in scan order.
TEST_F(BatchRun, MessagesComeInTheFoldersOrder) {
  MakePhotos(6);
  FileNameList files;
  ScanSourceFolder(dir / "in", files);
  fs::create_directories(dir / "out");
  for (std::size_t i = 0; i < files.size(); i += 2) fs::create_directory(dir / ("out/" + files[i]));
  options.Jobs = 3;
  FakeConsole console;
  Run(console);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < files.size(); i += 2)
    expected.push_back("Cannot create target file " + Target(files[i]) + ": Is a directory");
  EXPECT_EQ(console.Messages, expected);
}

TEST_F(BatchRun, ReplaceQuestionWithAndWithoutATerminal) {
  MakePhotos(3);
  fs::create_directories(dir / "out");
  for (int i = 0; i < 3; ++i) test::WriteBytes(dir / ("out/P" + std::to_string(i) + ".jpg"), {'o'});
  options.Jobs = 1;
  FakeConsole silent;
  silent.CanAsk = false;
  BatchSummary summary = Run(silent);
  EXPECT_EQ(summary.Declined, 3);
  // Declining for lack of a terminal is not an error: ExitStatus, given the summary and false,
  // returns 0.
  EXPECT_EQ(ExitStatus(summary, false), 0);
  EXPECT_NE(silent.Messages.at(0).find("not replaced, there is no terminal to ask"),
            std::string::npos);

  FakeConsole person;
  person.Answers = {ReplaceChoice::Yes, ReplaceChoice::Cancel};
  summary = Run(person);
  EXPECT_EQ(summary.Written, 1);
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_EQ(person.Questions.size(), 2u) << "Cancel ends the run";
  EXPECT_EQ(person.Questions[0].rfind(Target("P"), 0), 0u) << "the full target path";
}

TEST_F(BatchRun, DryRunWritesNothing) {
  MakePhotos(2);
  test::WriteBytes(dir / "in/text.jpg", {'n', 'o'});
  fs::create_directories(dir / "out");
  test::WriteBytes(dir / "out/P1.jpg", {'o'});
  // A 400 x 300 JPEG with an added APP1 Exif segment for orientation 6. With AutoOrient, the dry
  // run reports it as 300 x 400 and fits it into 200 x 200 as 150 x 200.
  test::WriteBytes(dir / "in/oriented.jpg",
                   test::WithSegments(test::ReadBytes(test::MakeJpeg(dir / "o.jpg", 400, 300)),
                                      {{0xE1, test::ExifSegment(6)}}));
  options.DryRun = true;
  options.Output.AutoOrient = true;
  // A 200 x 200 maximum without enlarging leaves the 90 x 70 photos at their size.
  options.Sizing.Mode = SizingMode::smMaximum;
  options.Sizing.SizeX = options.Sizing.SizeY = 200;
  FakeConsole console;
  Run(console);
  std::sort(console.Messages.begin(), console.Messages.end());
  EXPECT_EQ(console.Messages,
            (std::vector<std::string>{"P0.jpg: 90 x 70  ->  90 x 70",
                                      "P1.jpg: 91 x 70  ->  91 x 70, target exists",
                                      "oriented.jpg: 300 x 400  ->  150 x 200",
                                      "text.jpg: not a JPEG, skipped (Not a JPEG file: "
                                      "starts with 0x6e 0x6f)"}));
  EXPECT_EQ(Results(dir / "out").size(), 1u);
}

// The summary names what a run left out and the option that takes it.
// With --also each line names the result it is of; a file that is no photo has one line.
TEST_F(BatchRun, EachResultHasItsOwnLines) {
  MakePhotos(1);
  test::WriteBytes(dir / "in/text.jpg", {'n', 'o'});
  const std::string thumbs = dir / "thumbs";
  // The --also value is one argument holding its own options: a second result at 20 percent,
  // written into thumbs.
  line = ParseCommandLine({"--quiet", "--dry-run", "--percent", "40", "--also",
                           "--percent 20 --to " + thumbs, dir / "in", dir / "out"},
                          1);
  FakeConsole console;
  // Planned counts the photo's two results; the file that is not a JPEG adds none.
  EXPECT_EQ(Run(console).Planned, 2);
  std::sort(console.Messages.begin(), console.Messages.end());
  EXPECT_EQ(console.Messages,
            (std::vector<std::string>{
                "P0.jpg -> " + Target("P0.jpg") + ": 90 x 70  ->  36 x 28",
                "P0.jpg -> " + thumbs + kPathSeparator + "P0.jpg: 90 x 70  ->  18 x 14",
                "text.jpg: not a JPEG, skipped (Not a JPEG file: starts with 0x6e 0x6f)"}));
}

// The other-formats part appears only when OtherFormats is not zero. Skipped files are called "not
// JPEG" by default and "no picture" when kAllFormats is passed.
TEST(SummaryLine, SaysWhichPicturesOfOtherFormatsWereLeftOut) {
  BatchSummary summary;
  summary.Written = 2;
  summary.NotPictures = 1;
  EXPECT_EQ(SummaryLine(summary).find("other formats"), std::string::npos);
  summary.OtherFormats = 3;
  EXPECT_NE(
      SummaryLine(summary).find("skipped as not JPEG 1, other formats 3 (--formats takes them)"),
      std::string::npos)
      << SummaryLine(summary);
  EXPECT_NE(SummaryLine(summary, kAllFormats).find("skipped as no picture 1"), std::string::npos);
}

// The real program: exit codes, and Ctrl-C in the middle of a run.
int RunProgram(const std::string& arguments) {
  // Runs the built program with the given arguments through the support helper.
  return test::RunProgram(IMBRIX_BATCH_EXE, arguments);
}

// --update writes where the target is missing or older than its source, replacing an older
// one without asking, and leaves a target as new as its source alone.
TEST_F(BatchRun, UpdateWritesOnlyMissingAndOlderTargets) {
  // Three photos: P0 has no target, P1's target is an hour older than its source, and P2's is an
  // hour newer.
  MakePhotos(3);
  fs::create_directory(dir / "out");
  const auto now = fs::last_write_time(dir / "in/P0.jpg");
  test::WriteBytes(dir / "out/P1.jpg", {'o', 'l', 'd'});  // older than its source
  fs::last_write_time(dir / "out/P1.jpg", now - std::chrono::hours(1));
  test::WriteBytes(dir / "out/P2.jpg", {'n', 'e', 'w'});  // newer than its source
  fs::last_write_time(dir / "out/P2.jpg", now + std::chrono::hours(1));
  options.UpdateOnly = true;
  test::FakeConsole console;
  console.CanAsk = true;  // a question would be recorded: none may be asked
  BatchSummary summary = Run(console);
  EXPECT_TRUE(console.Questions.empty());
  EXPECT_EQ(summary.Written, 2);
  EXPECT_EQ(summary.UpToDate, 1);
  EXPECT_GT(test::ReadBytes(dir / "out/P1.jpg").size(), 3u) << "an older target is replaced";
  EXPECT_EQ(test::ReadBytes(dir / "out/P2.jpg"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_NE(SummaryLine(summary).find("up to date 1"), std::string::npos) << SummaryLine(summary);

  // A second run finds every result current, with or without the source's date on it.
  for (const bool keepDate : {false, true}) {
    // Each pass starts from an empty out/. The first Run writes every result, and the second must
    // find all three up to date, whether or not the results carry the source's date.
    options.Output.KeepDate = keepDate;
    fs::remove_all(dir / "out");
    Run(console);
    summary = Run(console);
    EXPECT_EQ(summary.Written, 0) << keepDate;
    EXPECT_EQ(summary.UpToDate, 3) << keepDate;
  }
  // -u is the short form that sets UpdateOnly.
  EXPECT_EQ(Parse({"-u", dir / "in", dir / "o"}).Run.UpdateOnly, true);
}

// A file given as the target is refused at parse time with 2, while a folder standing where a
// result should go fails during the run with 1.
TEST_F(BatchRun, ExitStatusOfTheProgram) {
  MakePhotos(2);
  const std::string folders = test::Quote(dir / "in") + " " + test::Quote(dir / "out");
  EXPECT_EQ(RunProgram("--percent 0 " + folders), 2);
  EXPECT_EQ(RunProgram(folders), 0);
  EXPECT_EQ(RunProgram(folders), 0) << "declined without a terminal";
  test::WriteBytes(dir / "file", {'x'});
  EXPECT_EQ(RunProgram(test::Quote(dir / "in") + " " + test::Quote(dir / "file")), 2)
      << "a target folder that cannot be: refused before the run";
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "out/P0.jpg");  // a folder where a result should go
  EXPECT_EQ(RunProgram("--replace " + folders), 1);
  EXPECT_EQ(RunProgram("--version"), 0);
}

// K, k, KiB, M and G count in 1024s; kB, KB and MB count in 1000s; a point or a comma gives the
// fraction, so 1.5G = 3 * 2^29; B means bytes. Empty text, a unit alone, an unknown or half unit,
// a negative, two points, and 99999999999T, which overflows 64 bits, all give nullopt.
TEST(ByteSize, SizesAsUsersTypeThem) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"4096", 4096},
      {"500K", 500 * 1024},
      {"500k", 500 * 1024},
      {"500KiB", 500 * 1024},
      {"500kB", 500'000},
      {"500KB", 500'000},
      {"2M", 2 << 20},
      {"2MB", 2'000'000},
      {"1.5G", std::uint64_t{3} << 29},
      {"1,5GiB", std::uint64_t{3} << 29},
      {"1T", std::uint64_t{1} << 40},
      {"12B", 12},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"2X", std::nullopt},
      {"2Mi", std::nullopt},
      {"-2M", std::nullopt},
      {"1.2.3M", std::nullopt},
      {"99999999999T", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}

// --help, the completion and the parser come from one table: every option --help names is
// completed and parsed.
TEST(ParseCommandLine, HelpCompletionAndParserAgree) {
  TempDir dir;
  const std::string help = UsageText(), completion = BashCompletion();
  std::size_t named = 0;
  // Each help line starting with two spaces and a dash names an option. The first "--" on that
  // line is taken as the long name, which ends at a blank or at the line end.
  for (std::size_t at = help.find("\n  -"); at != std::string::npos;
       at = help.find("\n  -", at + 1)) {
    at = help.find("--", at);
    const std::string option = help.substr(at, help.find_first_of(" \n", at) - at);
    ++named;
    EXPECT_NE(completion.find(" " + option), std::string::npos) << option;
    // An option takes a value when its name in the help is followed by a blank and an upper-case
    // placeholder.
    const bool takesValue = help[at + option.size()] == ' ' &&
                            help[at + 1 + option.size()] >= 'A' &&
                            help[at + 1 + option.size()] <= 'Z';
    if (option == "--settings" || option == "--window-settings") continue;  // read files
    // Read a scheduler's variables, or start a command line of their own (ShardsTest).
    if (option == "--shards" || option == "--merge-reports") continue;
    // Each option is parsed with a value it accepts, plus any option it needs, followed by the two
    // folders. 100x100 fits the size options, and 1 is a valid resolution.
    std::vector<std::string> args = {option};
    if (takesValue) args.push_back(option == "--resolution" ? "1" : "100x100");
    // These options take the example value held in their row of the option table.
    if (option == "--strip" || option == "--keep" || option == "--also")
      args.back() = FindOptionRow(option)->Example;
    if (option == "--quality" || option == "--percent" || option == "--jobs" ||
        option == "--min-quality" || option == "--dpi")
      args.back() = "50";
    if (option == "--memory" || option == "--max-bytes") args.back() = "64M";
    // --follow-links is refused without -r, as UsageErrors shows.
    if (option == "--follow-links") args.push_back("-r");
    if (option == "--filter") args.back() = "lanczos3";
    if (option == "--formats") args.back() = "jpeg";
    if (option == "--output-format") args.back() = "jpeg";
    if (option == "--encoder") args.back() = "libjpeg-turbo";
    if (option == "--background") args.back() = "#FF8000";
    // --gravity is given with --fill, since UsageErrors refuses entropy with --pad.
    if (option == "--gravity") args = {"--fill", "90x90", option, "southwest"};
    if (option == "--shard") args.back() = "2/4";
    if (option == "--null") args.push_back("--list");
    if (option == "--files-from") {
      test::WriteText(dir / "list", "a.jpg\n");
      args.back() = dir / "list";
    }
    if (option == "--preset") args.back() = "Thumbnails (320 px, smooth)";
    // --lossless alone is refused, so an output format of webp is added.
    if (option == "--lossless") args.insert(args.end(), {"--output-format", "webp"});
    // Both are refused in UsageErrors without another filter, so box is added.
    if (option == "--linear" || option == "--no-shrink-on-load")
      args.insert(args.end(), {"--filter", "box"});
    args.insert(args.end(), {dir.Path(), "out"});
    EXPECT_NO_THROW(Parse(args)) << option;
  }
  // At least 20 options must be found, so a change to the help layout that this scan no longer
  // matches fails here.
  EXPECT_GE(named, 20u);
  // Every help line must be at most 79 columns wide and must not end in blanks.
  for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    EXPECT_LE(end - at, 79u) << "a line of --help wider than a terminal: "
                             << help.substr(at, end - at);
    EXPECT_TRUE(end == at || help[end - 1] != ' ')
        << "a line of --help ends in blanks: " << help.substr(at, end - at);
  }
  for (const char* letters : {"-n", "-j", "-q", "-h", "-V", "-r", "-u"})
    EXPECT_NE(completion.find(letters), std::string::npos) << letters;
  // Resolution completion offers twelve values, the same list whose positions the resolution index
  // counts.
  EXPECT_NE(completion.find("compgen -W \"5 4 3 2.5 2 1.5 1 0.75 0.5 0.25 0.2 0.1\""),
            std::string::npos);
  EXPECT_NE(completion.find("compgen -W \"" + FilterNames() + "\""), std::string::npos);
}

// Control characters in names become C-style escapes. A backslash is doubled only where it is not
// a path separator.
TEST(TerminalText, ControlCharactersAreEscaped) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"IMG_1.jpg", "IMG_1.jpg"},
      {"line\nbreak.jpg", "line\\nbreak.jpg"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\033]0;owned\007title.jpg", "\\033]0;owned\\007title.jpg"},
      // A path reads as the user typed it: on Windows its separators stay single.
      {"back\\slash", IsPathSeparator('\\') ? "back\\slash" : "back\\\\slash"},
      {"del\x7f", "del\\177"},
      {"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

// FitToColumns cuts by characters, so the two-byte é counts as one column, and 4 columns keep
// "café". ProgressLine leaves one column free: 9 keeps 8 characters and 1 keeps none. Width 0
// means unknown and returns the whole line escaped.
TEST(TerminalText, FitToColumnsCountsCharactersNotBytes) {
  EXPECT_EQ(FitToColumns("100%  IMG_1.jpg", 8), "100%  IM");
  EXPECT_EQ(FitToColumns("caf\xc3\xa9s", 4), "caf\xc3\xa9");
  // A column short of the terminal, down to one column; whole where the width is unknown.
  EXPECT_EQ(ProgressLine("100%  IMG_1.jpg", 9), "100%  IM");
  EXPECT_EQ(ProgressLine("100%  IMG_1.jpg", 1), "");
  EXPECT_EQ(ProgressLine("100%  IMG\n1.jpg", 0), "100%  IMG\\n1.jpg");
  EXPECT_EQ(FitToColumns("short", 80), "short");
  EXPECT_EQ(FitToColumns("any", 0), "");
}

TEST(ParseCommandLine, SettingsFilesThatCannotBeRead) {
  TempDir dir;
  fs::create_directory(dir / "folder.ini");
  test::WriteText(dir / "huge.ini", "[PROCESS]\r\n");
  fs::resize_file(dir / "huge.ini", std::uintmax_t{1} << 30);
  struct Case {
    std::string file;
    std::string message;
  };
  std::vector<Case> cases = {
      {dir / "missing.ini", "no settings file " + dir / "missing.ini"},
      {dir / "folder.ini", "cannot read settings file " + dir / "folder.ini" + ": it is a folder"},
      {dir / "huge.ini",
       "cannot read settings file " + dir / "huge.ini" + ": it is larger than 1 MiB"},
  };
  // MakeOtherThanFiles makes whatever non-regular .ini entries the platform allows, and each must
  // be refused as not a regular file.
  for (const std::string& name : test::MakeOtherThanFiles(dir.Path(), ".ini"))
    cases.push_back(
        {dir / name, "cannot read settings file " + dir / name + ": it is not a regular file"});
  for (const auto& c : cases) {
    try {
      Parse({"--settings", c.file, dir.Path(), "o"});
      ADD_FAILURE() << c.file;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The journal of an in-place run goes last: while the end is printed and recorded it is still
// there, so that a run killed before that is resumed, never started again over its results.
TEST_F(BatchRun, AnInPlaceRunsJournalOutlastsTheTellingOfItsEnd) {
  MakePhotos(2);
  line = ParseCommandLine(
      {"--quiet", "--in-place", "--replace", "--percent", "40", dir / "in", dir / "in"}, 1);
  const std::string journal = dir / "in/.imbrix-journal";
  FakeConsole console;
  bool thereAtTheEnd = false;
  // The callback gets the summary when the end is told and records whether the journal still
  // exists then; after RunCommandLine returns, the journal must be gone.
  const BatchSummary summary = RunCommandLine(line, console, stop, nullptr, [&](BatchSummary&) {
    thereAtTheEnd = std::filesystem::exists(journal);
  });
  EXPECT_EQ(summary.Written, 2);
  EXPECT_TRUE(thereAtTheEnd);
  EXPECT_FALSE(std::filesystem::exists(journal)) << "a run that finished leaves nothing to resume";
}

// Killed at any moment and started again, an in-place run over photos whose results get names
// of their own (other formats, a name pattern) ends as one that was never stopped: its results
// are never taken for photos of the run it resumes.
TEST_F(BatchRun, AnInPlaceRunOfRenamedResultsKilledAnywhereEndsAsOneNeverStopped) {
  constexpr int kPhotos = 8;
  const std::string base = dir / "base";
  fs::create_directories(dir / "jpeg");
  for (int i = 0; i < kPhotos; ++i)  // as PNGs, made by the program itself
    test::MakeJpeg(dir / ("jpeg/P" + std::to_string(i) + ".jpg"), 360, 240, "-quality 90",
                   static_cast<unsigned>(i + 1));
  // The program itself turns eight JPEGs into PNG sources at 100 percent. Each attempt then starts
  // from a copy of that folder.
  ASSERT_EQ(
      test::RunProgram(IMBRIX_BATCH_EXE, "--quiet --output-format png --percent 100 " +
                                             test::Quote(dir / "jpeg") + " " + test::Quote(base)),
      0);
  const auto fresh = [&](const std::string& tree) {
    fs::remove_all(tree);
    fs::copy(base, tree);
  };
  const auto state = [](const std::string& tree) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(tree))
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    return files;
  };
  // Two option sets: results named by format alone, and results named by the {stem}-w.jpg pattern.
  // In both, every PNG keeps its place and gains a JPEG result, which makes 16 files.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--formats", "all"},
        std::vector<std::string>{"--formats", "all", "--name", "{stem}-w.jpg"}}) {
    std::vector<std::string> args = {"--quiet", "--in-place", "--replace", "--percent", "50"};
    args.insert(args.end(), options.begin(), options.end());
    std::string line;
    for (const std::string& arg : args) line += test::Quote(arg) + " ";
    const std::string whole = dir / "whole";
    fresh(whole);
    ASSERT_EQ(
        test::RunProgram(IMBRIX_BATCH_EXE, line + test::Quote(whole) + " " + test::Quote(whole)),
        0);
    // An uninterrupted in-place run on a fresh copy gives the state every killed and resumed run
    // must end in.
    const auto expected = state(whole);
    ASSERT_EQ(expected.size(), 2u * kPhotos) << line;
    int killed = 0;
    // Fifteen attempts kill the run after 0 to 7 records in turn. Each is followed by a rerun that
    // must exit 0 and leave the folder equal to the uninterrupted one.
    for (int kill = 0; kill < 15; ++kill) {
      const std::string tree = dir / "tree";
      fresh(tree);
      std::vector<std::string> run = args;
      run.push_back(tree);
      run.push_back(tree);
      test::RunningProgram child(IMBRIX_BATCH_EXE, run);
      // Killed once the journal holds kill % photos records (its two first lines are its own).
      const std::size_t records = static_cast<std::size_t>(kill % kPhotos);
      const std::string journal = tree + "/.imbrix-journal";
      int status = 0;
      // Polls the journal without a clock until it holds 2 + records lines or the child has ended.
      for (int spins = 0; spins < 100000000 && !child.Ended(status); ++spins) {
        // Read as it grows, or while the system holds it for the writer: maybe empty.
        std::ifstream in(test::Utf8Path(journal), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= 2 + records)
          break;
        std::this_thread::yield();
      }
      // A run that ended before the kill is complete; a killed one is resumed.
      if (child.Kill()) {
        ++killed;
        EXPECT_EQ(
            test::RunProgram(IMBRIX_BATCH_EXE, line + test::Quote(tree) + " " + test::Quote(tree)),
            0)
            << line << "after " << records << " records";
      } else {
        EXPECT_EQ(status, 0) << line;
      }
      EXPECT_EQ(state(tree), expected) << line << "killed after " << records << " records";
    }
    // At least 10 of the 15 attempts must really be killed, or the series would test only complete
    // runs.
    EXPECT_GE(killed, 10) << line << ": a series that is not killed shows nothing";
  }
}

}  // namespace

}  // namespace imbrix
