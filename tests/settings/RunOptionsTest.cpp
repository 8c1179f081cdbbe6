// The Options dialog's choices and the presets in the settings file, and presets applied.
#include <gtest/gtest.h>

#include "engine/batch/OptionRows.h"
#include "settings/RunOptions.h"
#include "settings/Settings.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// A run with something other than the default for every option the section keeps.
BatchSettings EveryOptionSet() {
  BatchSettings run;
  run.Quality = kDefaultQuality;
  // Each argument is split at its first `=`: the part before names the option row and the rest is
  // its value, empty for a bare flag. For example, `--max-bytes=500K` gives row `--max-bytes` and
  // value `500K`, and `--name={stem} small.jpg` keeps its space.
  for (const char* argument : {"--filter=lanczos3",
                               "--linear",
                               "--no-shrink-on-load",
                               "--max-bytes=500K",
                               "--min-quality=60",
                               "--copy-unchanged",
                               "--auto-orient",
                               "--srgb",
                               "--keep-metadata",
                               "--keep-date",
                               "--formats=jpeg,png",
                               "--background=#204080",
                               "--recursive",
                               "--follow-links",
                               "--include=*.jpg",
                               "--include=best/**",
                               "--exclude=raw/",
                               "--exclude=My Raw/",
                               "--name={stem} small.jpg",
                               "--update",
                               "--jobs=3",
                               "--pad=600x400",
                               "--gravity=north",
                               "--dpi=300",
                               "--sharpen",
                               "--strip=gps,camera",
                               "--keep=exif,copyright,xmp"}) {
    const std::string text = argument;
    const auto equals = text.find('=');
    // The row is used without a null check, so every name in the list must be a known option.
    const OptionRow* row = FindOptionRow(text.substr(0, equals));
    row->Apply(run, equals == std::string::npos ? "" : text.substr(equals + 1));
  }
  return run;
}

TEST(RunOptions, EveryOptionRoundTripsAndTheWindowsSectionsStayAsTheyWere) {
  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  // As the window wrote it before it had options, with a line of the user's own.
  const std::string old =
      "[DIRECTORIES]\r\nSource=/photos\r\nTarget=/small\r\n; mine\r\n[PROCESS]\r\n"
      "Autoreplace=0\r\nQuality=77\r\nCanUpSize=0\r\n[RESIZE]\r\nIsResolution=0\r\n"
      "IsPercent=1\r\nIsSize=0\r\nIsMaximum=0\r\nResolution=6\r\nPercent=40\r\nSizeX=1024\r\n"
      "SizeY=768\r\n";
  // The old content uses CRLF line ends and has a user's comment line, `; mine`.
  WriteText(path, old);
  const BatchSettings written = EveryOptionSet();
  {
    ProfileFile file(path);
    WriteRunOptions(file, written);
  }
  const std::string text = ReadText(path);
  // The window's sections and the user's line must stay byte for byte at the start, with the
  // options after them.
  ASSERT_TRUE(text.starts_with(old)) << text;
  // The section starts with an empty `Fill` key, followed by the values set by `--pad`,
  // `--gravity` and `--filter`.
  EXPECT_NE(text.find("[OPTIONS]\r\nFill=\r\nPad=600x400\r\nGravity=north\r\nFilter=lanczos3\r\n"),
            std::string::npos)
      << text;
  // A list of two is written as numbered keys followed by an empty `Exclude3`.
  EXPECT_NE(text.find("Exclude1=raw/\r\nExclude2=My Raw/\r\nExclude3=\r\n"), std::string::npos);

  BatchSettings read;
  // Starts from the same quality as the written run, so the comparison depends only on what the
  // file restores.
  read.Quality = kDefaultQuality;
  ReadRunOptions(ProfileFile(path), read);
  EXPECT_EQ(JournalSettings(read), JournalSettings(written));
  // Only rows whose keys live in `OPTIONS/` are stored in the section; each must show the same
  // after the round trip.
  for (const OptionRow& row : OptionRows())
    if (row.SettingsKeys.starts_with("OPTIONS/")) {
      EXPECT_EQ(row.Show(read), row.Show(written)) << row.Name;
    }
  // `Quality=77` from the window's section is still read by the window's own reader.
  EXPECT_EQ(ReadSettings(ProfileFile(path)).Quality, 77);

  // Shorter lists later: what the longer one left after them is not read again.
  BatchSettings fewer = written;
  // One entry where two were written before.
  fewer.Scan.Filter.Exclude = {"tmp/"};
  {
    ProfileFile file(path);
    WriteRunOptions(file, fewer);
  }
  BatchSettings again;
  ReadRunOptions(ProfileFile(path), again);
  // The second entry from the earlier, longer list must not come back.
  EXPECT_EQ(again.Scan.Filter.Exclude, std::vector<std::string>{"tmp/"});
}

TEST(RunOptions, DamagedValuesKeepTheirDefaults) {
  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  // The values are unknown or out of range: a misspelt filter, a tiny byte limit, `tiff` in the
  // formats, `gif`, quality 0, `Jobs=many`, `yes` for a flag, an unknown encoder and colour, a bad
  // name pattern. `Exclude1` is empty ahead of `Exclude2`, and the test expects the list to stay
  // at its default.
  WriteText(path,
            "[OPTIONS]\r\nFilter=bicubicle\r\nMaxBytes=12\r\nFormats=jpeg,tiff\r\n"
            "OutputFormat=gif\r\nMinQuality=0\r\nJobs=many\r\nAutoOrient=yes\r\n"
            "Encoder=mozjpeg\r\nBackground=pink\r\nName={nope}\r\nExclude1=\r\nExclude2=raw/"
            "\r\nSrgb=1\r\n"
            "ConvertToSrgb=2\r\n");
  BatchSettings read;
  ReadRunOptions(ProfileFile(path), read);
  const BatchSettings defaults;
  for (const OptionRow& row : OptionRows())
    if (row.SettingsKeys.starts_with("OPTIONS/") && row.Name != "--srgb") {
      EXPECT_EQ(row.Show(read), row.Show(defaults)) << row.Name;
    }
  EXPECT_TRUE(read.Output.ConvertToSrgb) << "2 is true, as for the window's keys";

  // Options without the ones they go with.
  WriteText(path,
            "[OPTIONS]\r\nLinearLight=1\r\nNoShrinkOnLoad=1\r\nOutputFormat=png\r\n"
            "MaxBytes=500K\r\nLossless=1\r\nEncoder=jpegli\r\nFollowLinks=1\r\nKeepDate="
            "1\r\nGravity=east\r\n");
  BatchSettings alone;
  ReadRunOptions(ProfileFile(path), alone);
  EXPECT_EQ(UnmetNeed(alone), "");
  // Of the nine keys, only `KeepDate` and `OutputFormat` are expected to show in the journal.
  EXPECT_EQ(JournalSettings(alone), "keep-date=yes output=png");
}

// A flag the file turns off stays off: groups to strip or keep, read beside it, never turn
// the metadata back on.
TEST(RunOptions, MetadataTurnedOffStaysOffWhateverGroupsAreNamed) {
  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  // `KeepMetadata=0` wins in either order against `Strip` or `Keep`. `Strip=gps` alone means
  // keeping everything but GPS. An unknown group (`serial`, `iptc`) or the wrong letter case
  // (`GPS`) keeps nothing.
  const struct {
    const char* options;
    bool keeps;
    MetadataGroups strip;
  } cases[] = {
      {"KeepMetadata=0\r\nStrip=gps\r\n", false, 0},
      {"Strip=gps\r\nKeepMetadata=0\r\n", false, 0},
      {"KeepMetadata=0\r\nKeep=copyright\r\n", false, 0},
      {"Strip=gps\r\n", true, kGpsGroup},
      {"KeepMetadata=1\r\nStrip=gps\r\n", true, kGpsGroup},
      // A group no version knows: nothing kept, rather than all of it.
      {"KeepMetadata=1\r\nStrip=gps,camera,serial\r\n", false, 0},
      {"Strip=GPS\r\n", false, 0},
      {"Keep=copyright,iptc\r\n", false, 0},
  };
  for (const auto& c : cases) {
    WriteText(path, std::string("[OPTIONS]\r\n") + c.options);
    BatchSettings read;
    const std::vector<std::string> refused = ReadRunOptions(ProfileFile(path), read);
    EXPECT_EQ(read.Output.KeepMetadata, c.keeps) << c.options;
    // Only the case with the unknown `serial` group must report its refusal.
    if (std::string(c.options).find("serial") != std::string::npos) {
      ASSERT_EQ(refused.size(), 1u) << "said, not dropped in silence";
      EXPECT_NE(refused[0].find("no metadata is kept"), std::string::npos) << refused[0];
    }
    EXPECT_EQ(read.Output.Strip, c.strip) << c.options;
    // When nothing is kept, `KeepOnly` must be back at `kAllMetadata`.
    if (!c.keeps) {
      EXPECT_EQ(read.Output.KeepOnly, kAllMetadata) << c.options;
    }
  }
}

// A section written by this version or an earlier one, whatever key comes first, is kept.
TEST(RunOptions, ASectionIsRecognisedByAnyOfItsKeys) {
  // Any single key, even an empty `Fill` or a preset name, marks the section; a file with only
  // `[RESIZE]`, or an empty one, has none.
  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  const struct {
    const char* text;
    bool section;
  } cases[] = {
      {"[OPTIONS]\r\nFilter=nearest\r\n", true}, {"[OPTIONS]\r\nFill=\r\n", true},
      {"[OPTIONS]\r\nExclude1=raw/\r\n", true},  {"[OPTIONS]\r\nPreset1=Mine\r\n", true},
      {"[RESIZE]\r\nIsSize=1\r\n", false},       {"", false},
  };
  for (const auto& c : cases) {
    WriteText(path, c.text);
    EXPECT_EQ(HasRunOptionsSection(ProfileFile(path)), c.section) << c.text;
  }
}

TEST(RunOptions, PresetsFillSizingQualityAndOptionsAndRoundTrip) {
  for (const Preset& preset : BuiltInPresets()) {
    // Starts from every option set and enlarging allowed, so each preset must visibly reset what
    // it does not name.
    BatchSettings run = EveryOptionSet();
    run.Sizing.CanEnlarge = true;
    ApplyPreset(preset, run);
    EXPECT_TRUE(run.Sizing.Mode.has_value()) << preset.Name;
    EXPECT_FALSE(run.Sizing.CanEnlarge) << preset.Name;
    EXPECT_FALSE(run.Scan.Recursive) << preset.Name << ": options it does not name are reset";
    // `--jobs=3` from `EveryOptionSet` must survive every preset.
    EXPECT_EQ(run.Jobs, 3) << "the number of jobs is the machine's, not a preset's";
    EXPECT_EQ(UnmetNeed(run), "") << preset.Name;
    // What it comes to, saved as a preset of the user's, gives the same run.
    BatchSettings again = EveryOptionSet();
    // `PresetArguments` turns the resulting run into an argument list; applied to a fresh run, it
    // must give the same journal.
    ApplyPreset({"mine", PresetArguments(run), false}, again);
    EXPECT_EQ(JournalSettings(again), JournalSettings(run)) << preset.Name;
  }
  const Preset* web = FindPreset(BuiltInPresets(), "Web (2048 px, sRGB, upright, no camera data)");
  ASSERT_NE(web, nullptr);
  BatchSettings run;
  ApplyPreset(*web, run);
  // The exact journal the Web preset produces from a default run.
  EXPECT_EQ(JournalSettings(run),
            "resolution= max=2048x2048 quality=85 filter=lanczos3 auto-orient=yes srgb=yes");

  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  // The second preset's name and arguments hold quotes, backslashes, a space and an empty
  // argument, to test how they are quoted in the file.
  const std::vector<Preset> own = {
      {"Prints", PresetArguments(EveryOptionSet()), false},
      {"Quotes \"and\" \\ blanks", {"--name", "a \"b\" \\c.jpg", "--exclude", ""}, false}};
  {
    ProfileFile file(path);
    WritePresets(file, own);
  }
  const std::vector<Preset> read = ReadPresets(ProfileFile(path));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Name, "Prints");
  EXPECT_EQ(read[0].Arguments, own[0].Arguments);
  EXPECT_EQ(read[1].Arguments, own[1].Arguments);
  {
    ProfileFile file(path);
    // Rewritten with one preset where two were stored.
    WritePresets(file, {own[1]});
  }
  EXPECT_EQ(ReadPresets(ProfileFile(path)).size(), 1u) << "a deleted preset stays deleted";
  // `AllPresets` is the built-ins plus the user's one preset left.
  EXPECT_EQ(AllPresets(ProfileFile(path)).size(), BuiltInPresets().size() + 1);
}

TEST(RunOptions, ADamagedPresetGivesWhatItCanAndNeverAnotherName) {
  const TempDir dir;
  const std::string path = dir.Path() + "/imbrix.ini";
  // `Preset1` takes a built-in preset's name and is dropped. `Preset2` mixes an unknown filter
  // value, `--dry-run` and a trailing `--quality` with no value.
  WriteText(path,
            "[OPTIONS]\r\nPreset1=Thumbnails (320 px, smooth)\r\nPreset1Options=--percent 5\r\n"
            "Preset2=Odd\r\nPreset2Options=--filter sharp --srgb --dry-run --percent 30 "
            "--quality\r\n");
  const std::vector<Preset> read = ReadPresets(ProfileFile(path));
  ASSERT_EQ(read.size(), 1u) << "a built-in preset's name is the built-in's";
  BatchSettings run;
  // Quality 70 must survive because the trailing `--quality` has no value.
  run.Quality = 70;
  ApplyPreset(read[0], run);
  // `--percent 30` and `--srgb` are applied, while `--filter sharp` leaves no trace.
  EXPECT_EQ(JournalSettings(run), "resolution= percent=30 quality=70 srgb=yes");
  // `--dry-run` from a stored preset must not turn on a dry run.
  EXPECT_FALSE(run.DryRun);
}

}  // namespace
}  // namespace imbrix
