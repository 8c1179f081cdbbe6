// The option rows: every option that changes a result reaches the journal's settings, the
// rules between options, and journals that an earlier version left.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/batch/JournalVersionOne.h"
#include "engine/batch/OptionRows.h"
#include "engine/batch/RunJournal.h"
#include "platform/Folders.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// A run as the command line starts it, before any option.
BatchSettings Plain() {
  // Quality starts at kDefaultQuality here, while a default-constructed BatchSettings holds 0,
  // which is why a plain run's settings line still carries quality=90.
  BatchSettings settings;
  settings.Quality = kDefaultQuality;
  return settings;
}

TEST(OptionRows, EveryRowThatCanChangeAResultChangesTheJournalsSettings) {
  const std::string plain = JournalSettings(Plain());
  std::set<std::string> names, keys;
  std::set<char> letters;
  for (const OptionRow& row : OptionRows()) {
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name << " twice";
    if (row.Short != 0) {
      EXPECT_TRUE(letters.insert(row.Short).second) << row.Name;
    }
    EXPECT_FALSE(row.Help.empty()) << row.Name;
    // Exactly one of JournalKey and SameResultBecause is filled: a row either changes a result and
    // is journalled, or gives its reason why it cannot.
    EXPECT_NE(row.JournalKey.empty(), row.SameResultBecause.empty())
        << row.Name << ": it changes a result, and enters the journal, or says why it cannot";
    // Rows that take a value carry an Example to apply; flags carry neither and are applied with
    // an empty Example.
    EXPECT_EQ(row.Value.empty(), row.Example.empty()) << row.Name << ": a value to flip it to";
    BatchSettings flipped = Plain();
    ASSERT_NO_THROW(row.Apply(flipped, row.Example)) << row.Name << " " << row.Example;
    // A row kept out of the journal must leave the settings line unchanged even when applied,
    // which is what its SameResultBecause claims.
    if (row.JournalKey.empty()) {
      EXPECT_EQ(JournalSettings(flipped), plain) << row.Name;
      continue;
    }
    // A journalled row's key is unique, shows as 'key=' in the line, and the row names the
    // settings fields it writes.
    EXPECT_TRUE(keys.insert(row.JournalKey).second) << row.JournalKey << " twice";
    const std::string line = JournalSettings(flipped);
    EXPECT_NE(line, plain) << row.Name << " " << row.Example << " does not reach the journal";
    EXPECT_NE(line.find(row.JournalKey + "="), std::string::npos) << line;
    EXPECT_FALSE(row.SettingsKeys.empty()) << row.Name;
  }
  EXPECT_EQ(plain, "quality=90") << "a plain run's settings: its defaults are left out";
}

// Every row undoes what it applies, and says what it is: the loops over the rows (the dialog's
// store, the settings' reset, the rules' drops, --also, the shards' settings) ask nothing else.
TEST(OptionRows, EveryRowResetsWhatItAppliesAndSaysItsKind) {
  for (const OptionRow& row : OptionRows()) {
    BatchSettings flipped = Plain();
    // IsDefault compares against BatchSettings{}, whose quality is 0, so Plain's quality is put
    // back to 0 first.
    flipped.Quality = 0;  // the default settings' own
    EXPECT_TRUE(row.IsDefault(flipped)) << row.Name;
    // Apply, IsDefault and Reset must round-trip for every row: the example must set some field
    // IsDefault sees, and Reset must bring it back.
    row.Apply(flipped, row.Example);
    EXPECT_FALSE(row.IsDefault(flipped)) << row.Name << " " << row.Example << " sets no field";
    row.Reset(flipped);
    EXPECT_TRUE(row.IsDefault(flipped)) << row.Name;
    // Show is optional; where present, its text after a reset matches that of fresh settings.
    if (row.Show) {
      EXPECT_EQ(row.Show(flipped), row.Show(BatchSettings{})) << row.Name;
    }
    // A Result-kind row must be journalled, a Run-kind row never has Result scope, and a
    // Photos-kind row always has Run scope.
    EXPECT_TRUE(row.Kind != OptionKind::Result || !row.JournalKey.empty()) << row.Name;
    EXPECT_TRUE(row.Kind != OptionKind::Run || row.Scope != OptionScope::Result)
        << row.Name << ": what shapes the run is the run's";
    EXPECT_TRUE(row.Kind != OptionKind::Photos || row.Scope == OptionScope::Run)
        << row.Name << ": the photos taken are the run's";
  }
}

TEST(OptionRows, ValuesOutOfRangeSayWhichOptionAndWhy) {
  const struct {
    const char* option;
    const char* value;
    const char* message;
  } cases[] = {
      {"--quality", "101", "--quality takes a whole number from 1 to 100, not '101'"},
      {"--size", "800", "--size takes WxH, not '800'"},
      {"--resolution", "7",
       "--resolution takes one of 5, 4, 3, 2.5, 2, 1.5, 1, 0.75, 0.5, "
       "0.25, 0.2 or 0.1; not '7'"},
      {"--output-format", "heic", "--output-format takes jpeg, webp or png; not 'heic'"},
      {"--max-bytes", "999",
       "--max-bytes takes a size of at least 1kB, such as 200K, 1.5MB or "
       "2M; not '999'"},
      {"--background", "pink", "--background takes white, black, grey or #RRGGBB; not 'pink'"},
  };
  for (const auto& c : cases) {
    BatchSettings settings = Plain();
    try {
      // FindOptionRow's result is dereferenced at once, so each option named in these tables must
      // exist; any exception other than OptionError escapes the catch and fails the test.
      FindOptionRow(c.option)->Apply(settings, c.value);
      ADD_FAILURE() << c.option << " took " << c.value;
    } catch (const OptionError& error) {
      // The whole message is compared, so its wording, quoting and list of accepted values are all
      // held fixed.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(OptionRows, RulesBetweenOptions) {
  const struct {
    std::vector<std::pair<const char*, const char*>> options;
    const char* unmet;
  } cases[] = {
      {{{"--linear", ""}}, "--linear goes with a smooth --filter"},
      {{{"--no-shrink-on-load", ""}}, "--no-shrink-on-load goes with a smooth --filter"},
      {{{"--linear", ""}, {"--filter", "box"}}, ""},
      {{{"--lossless", ""}}, "--lossless goes with --output-format webp"},
      {{{"--lossless", ""}, {"--output-format", "webp"}}, ""},
      {{{"--max-bytes", "200K"}, {"--output-format", "png"}}, "--max-bytes goes with JPEG results"},
      {{{"--max-bytes", "200K"}}, ""},
      {{{"--follow-links", ""}}, "--follow-links goes with --recursive"},
      {{{"--follow-links", ""}, {"--recursive", ""}}, ""},
      {{{"--gravity", "north"}}, "--gravity goes with --fill or --pad"},
      {{{"--strip", "gps"}}, ""},
  };
  for (const auto& c : cases) {
    BatchSettings settings = Plain();
    // Options apply in the order listed before UnmetNeed is asked; it returns an empty string when
    // every rule between options is met.
    for (const auto& [name, value] : c.options) FindOptionRow(name)->Apply(settings, value);
    EXPECT_EQ(UnmetNeed(settings), c.unmet);
  }
}

// Each --also starts from the run's options: what it names goes over them, what it takes
// from the run without the option it goes with is dropped, and what it cannot take says why.
TEST(OptionRows, AlsoStartsFromTheRunsOptions) {
  BatchSettings run = Plain();
  run.TargetDir = "out";
  for (const auto& [name, value] : {std::pair{"--filter", "lanczos3"},
                                    {"--linear", ""},
                                    {"--quality", "80"},
                                    {"--max", "100x100"},
                                    {"--keep-metadata", ""},
                                    {"--max-bytes", "200K"}})
    FindOptionRow(name)->Apply(run, value);
  // The --also strings are split as a shell would: double quotes keep spaces and backslashes in
  // one value, '--filter=nearest' takes its value after '=', and '~' becomes the home folder.
  run.Also = {"--max 20x20 --to thumbs",
              "--filter=nearest --output-format webp --to \"D:\\My Photos\\web\"",
              "--name \"{stem} small.jpg\" --quality 60 --to ~/small"};
  // One result for the run's own options plus one per --also, hence four; results[0] keeps the
  // run's 100x100 box.
  const std::vector<ResultSettings> results = ResultsOfRun(run);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].Sizing.SizeX, 100);
  EXPECT_EQ(results[1].TargetDir, "thumbs");
  EXPECT_EQ(results[1].Sizing.SizeX, 20);
  EXPECT_EQ(results[1].Quality, 80);
  EXPECT_TRUE(results[1].Output.LinearLight && results[1].Output.KeepMetadata);
  EXPECT_EQ(results[2].TargetDir, "D:\\My Photos\\web") << "a path typed by hand";
  EXPECT_EQ(results[2].Output.Scaling, Filter::Nearest);
  // Inherited options that clash are dropped here, whereas the refused cases below name both
  // clashing options in the --also itself and are rejected.
  EXPECT_FALSE(results[2].Output.LinearLight) << "dropped: nearest weighs no light";
  EXPECT_EQ(results[2].Output.MaxBytes, 0u) << "dropped: WebP has no size search";
  EXPECT_EQ(results[3].ResultName, "{stem} small.jpg");
  EXPECT_EQ(results[3].Quality, 60);
  EXPECT_EQ(results[3].TargetDir, HomeFolder() + "/small") << "as a shell would take it";

  const struct {
    const char* also;
    const char* says;
  } refused[] = {
      {"", "takes the options of one more result"},
      {"--recursive", "--recursive is the run's, not one result's"},
      {"--formats png", "--formats is the run's"},
      {"--update", "--update is the run's"},
      {"--also --to x", "--also is the run's"},
      {"--quality 0", "--quality takes a whole number from 1 to 100"},
      {"--filter nearest --linear", "--linear goes with a smooth --filter"},
      {"--output-format png --max-bytes 1M", "--max-bytes goes with JPEG results"},
      {"--max", "--max needs a value"},
      {"--to", "--to needs a value"},
      {"--enlarge=yes", "--enlarge takes no value"},
      {"thumbs", "no option: thumbs"},
      {"--bogus", "--bogus is none of one result's options"},
      {"--in-place", "--in-place is none of one result's options"},
      {"-r", "-r is the run's, not one result's"},
      {"-j 3", "-j is the run's"},
  };
  for (const auto& c : refused) {
    BatchSettings settings = Plain();
    try {
      FindOptionRow("--also")->Apply(settings, c.also);
      ADD_FAILURE() << c.also;
    } catch (const OptionError& error) {
      // Only a substring of the message is checked, so each text may sit inside a longer message.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

// A run left unfinished by the version whose journal named its settings by position is
// resumed, not resized again; a run with other settings sets it aside.
TEST(OptionRows, AJournalOfVersionOneIsResumedUnderTheSameSettings) {
  BatchSettings settings = Plain();
  FindOptionRow("--percent")->Apply(settings, "50");
  FindOptionRow("--max-bytes")->Apply(settings, "500K");
  FindOptionRow("--filter")->Apply(settings, "lanczos3");
  // Version one writes settings by position with no names; '500K' appears as 512000, so K counts
  // 1024 bytes.
  ASSERT_EQ(VersionOneSettings(settings), "1 6 50 1024 768 0 90 0000 512000 40 lanczos3");
  test::TempDir dir;
  const std::string journal = dir / RunJournal::kFileName;
  const std::vector<std::uint8_t> result = {1, 2, 3};
  test::WriteBytes(dir / "a.jpg", result);
  // Seventeen bytes hold the sixteen hex digits and the terminating null.
  char checksum[17];
  std::snprintf(checksum, sizeof checksum, "%016llx",
                static_cast<unsigned long long>(Checksum(result.data(), result.size())));
  // A version-one journal: a header line, the settings line, then one line per finished file
  // giving its size in bytes, its checksum and its name, here a.jpg's 3 bytes.
  test::WriteText(journal, "imbrix run journal 1\nsettings " + *VersionOneSettings(settings) +
                               "\n3 " + checksum + " a.jpg\n");
  {
    // The journal is opened with both the current settings line and the version-one form; it
    // matches the latter, so the earlier run is resumed and a.jpg, whose size and checksum agree
    // with its line, counts as finished.
    RunJournal resumed(dir.Path(), JournalSettings(settings), VersionOneSettings(settings));
    EXPECT_EQ(resumed.Found(), RunJournal::Earlier::Resumed);
    EXPECT_TRUE(resumed.Finished("a.jpg", dir / "a.jpg"));
  }
  // Quality 80 changes the version-one settings, so the same journal is set aside and a.jpg is no
  // longer taken as done.
  BatchSettings other = settings;
  FindOptionRow("--quality")->Apply(other, "80");
  RunJournal setAside(dir.Path(), JournalSettings(other), VersionOneSettings(other));
  EXPECT_EQ(setAside.Found(), RunJournal::Earlier::SetAside);
  EXPECT_FALSE(setAside.Finished("a.jpg", dir / "a.jpg"));
}

}  // namespace
}  // namespace imbrix
