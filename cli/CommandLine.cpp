/*
 * Parses the imbrix-batch command line into a CommandLine, and builds the --help text, a bash
 * completion script and a manual page, all from one table of options. The table holds the engine's
 * option rows under their group headings, with the settings-file and preset options placed in the
 * unnamed group, followed by the command line's own options. Parsing first splits the arguments
 * into words. It then applies the options marked First, then the named preset, and then every
 * other option, so values on the line override a settings file or preset wherever they stand.
 * Last, it checks the folders, shards, report path, result folders and the --files-from list,
 * throwing UsageError at the first problem.
 */
#include "cli/CommandLine.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "cli/TextInput.h"
#include "engine/batch/ByteSize.h"
#include "engine/batch/OptionRows.h"
#include "engine/batch/RunJournal.h"
#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"
#include "platform/SettingsLocation.h"
#include "settings/RunOptions.h"
#include "settings/Settings.h"

namespace imbrix {
namespace {

// One option of the table that gives the parser, --help and the completion.
struct Option {
  // An empty name marks a heading: Find and the completion skip it, and UsageText prints its Help
  // as a section title after a blank line.
  std::string Name;   // "--quality"; empty for a heading of --help
  char Short = 0;     // 'j' for -j
  std::string Value;  // what the value is called in --help ("N"); empty for a flag
  std::string Help;   // one paragraph, wrapped by --help; a heading's text
  // Called with the option's value, inline or from the next word; a flag always gets an empty
  // string.
  std::function<void(CommandLine&, const std::string& value)> Apply;
  // The completion of the value: "-f" a file, or the words it takes; empty for none.
  std::string Completion;
  // ParseCommandLine's first pass applies only these options and its second pass applies only the
  // others, so a later option on the line can never be overwritten by a settings file given after
  // it.
  bool First = false;  // applied before every other option, wherever it stands
};

// Only ENOENT counts as missing; any other open failure returns false, so the ProfileFile read
// that follows reports it with its own reason. The opened stream is dropped at once.
bool IsMissing(const std::string& path) {
  try {
    FileStream::OpenRead(path);
  } catch (const IoFailure& failure) {
    return failure.ErrorNumber() == ENOENT;
  }
  return false;
}

// Settings first, then run options; each run option the file's reader refuses becomes a warning
// prefixed with the file's path rather than an error.
void ApplySettingsFile(const std::string& path, CommandLine& line) {
  if (IsMissing(path)) throw UsageError("no settings file " + path);
  const ProfileFile file(path);
  if (!file.ReadFailure().empty())
    throw UsageError("cannot read settings file " + path + ": " + file.ReadFailure());
  ApplySettings(ReadSettings(file), line.Run);
  // The window's number of jobs is its machine's; this line's stays.
  const int jobs = line.Run.Jobs;
  for (const std::string& refused : ReadRunOptions(file, line.Run))
    line.Warnings.push_back(path + ": " + refused);
  // Restores the job count held before the file was read: the default, since --settings is applied
  // in the first pass.
  line.Run.Jobs = jobs;
  // Kept so that --preset looks up the user's presets in this file; with two settings options, the
  // last one applied wins.
  line.SettingsFile = path;
}

// --preset: a built-in preset, or the user's in the settings file taken (else the window's).
void ApplyNamedPreset(CommandLine& line) {
  // Runs once, after the first pass; an empty Preset means --preset was not given.
  if (line.Preset.empty()) return;
  // The user's presets come from the last settings file applied, or from the window's file when
  // none was.
  const std::vector<Preset> presets =
      AllPresets(ProfileFile(line.SettingsFile.empty() ? WindowSettingsFile() : line.SettingsFile));
  // Its whole name, or the start of one name alone (its first word), whatever the case.
  const std::vector<const Preset*> named = PresetsNamed(presets, line.Preset);
  // Exactly one match is used. Two or more raise an error that lists the matching names, and none
  // raises an error that lists every preset.
  const Preset* preset = named.size() == 1 ? named.front() : nullptr;
  if (named.size() > 1) {
    std::vector<std::string> starting;
    for (const Preset* each : named) starting.push_back(each->Name);
    throw UsageError("the preset '" + line.Preset + "' is the start of several names:", starting);
  }
  if (preset == nullptr) {
    std::vector<std::string> names;
    for (const Preset& each : presets) names.push_back(each.Name);
    throw UsageError("no preset '" + line.Preset + "'; the presets are:", names);
  }
  // Options the preset cannot apply become warnings, and the run goes on.
  for (const std::string& refused : ApplyPreset(*preset, line.Run))
    line.Warnings.push_back("the preset " + preset->Name + ": " + refused);
}

Option Heading(std::string text) {
  Option heading;
  heading.Help = std::move(text);
  return heading;
}

// A flag sets its field to value: true, or false for a --no-... flag.
Option Flag(std::string name, char letter, std::string help, bool& (*field)(CommandLine&),
            bool value = true) {
  Option option;
  option.Name = std::move(name);
  option.Short = letter;
  option.Help = std::move(help);
  // The captured accessor returns a reference into the CommandLine, so the flag writes the field
  // in place; the value string is ignored.
  option.Apply = [field, value](CommandLine& line, const std::string&) { field(line) = value; };
  return option;
}

Option Valued(std::string name, char letter, std::string value, std::string help,
              std::function<void(CommandLine&, const std::string&)> apply,
              std::string completion = {}) {
  Option option;
  option.Name = std::move(name);
  option.Short = letter;
  option.Value = std::move(value);
  option.Help = std::move(help);
  option.Apply = std::move(apply);
  // "-f" makes bash complete file names; any other text is the word list offered after the option.
  option.Completion = std::move(completion);
  return option;
}

// A flag that does more than set a field.
Option Action(std::string name, std::string help,
              std::function<void(CommandLine&, const std::string&)> apply) {
  // With no value name the parser treats the option as a flag: an inline "=value" is refused and
  // the next word is not taken.
  return Valued(std::move(name), 0, {}, std::move(help), std::move(apply));
}

// Applied before every other option, wherever it stands.
Option First(Option option) {
  option.First = true;
  return option;
}

std::size_t ByteBudget(const std::string& value) {
  const std::optional<std::uint64_t> bytes = ParseByteSize(value);
  // Needs at least 1 << 20 = 1048576 bytes, and no more than size_t holds. By the help's units,
  // "512M" is 536870912 bytes and passes, while "512K" is 524288 bytes and fails.
  if (!bytes || *bytes < (std::uint64_t{1} << 20) || *bytes > SIZE_MAX)
    throw UsageError("--memory takes a size of at least 1M, such as 512M or 2G; not '" + value +
                     "'");
  return static_cast<std::size_t>(*bytes);
}

// --shards: a count of shards, for schedulers whose variables carry only the index.
int ShardCountValue(const std::string& value) {
  // Reuses ParseShard's checks by building "1/N": "--shards 8" parses as "1/8" and yields Count 8.
  // Index 1 fits any valid count, so a failure can only come from the count.
  const std::optional<Shard> shard = ParseShard("1/" + value);
  if (!shard)
    throw UsageError("--shards takes a number of shards from 1 to 1000000; not '" + value + "'");
  return shard->Count;
}

// The text of --files-from's list: a file, a pipe, or standard input for "-".
std::string ListText(const std::string& path) {
  try {
    // The list may hold at most 1 << 30 bytes. A read failure becomes a UsageError, so it ends the
    // run as a usage error.
    return ReadInputText(path, std::size_t{1} << 30);
  } catch (const std::runtime_error& failure) {
    throw UsageError(std::string("the list: ") + failure.what());
  }
}

// Which share of the run this task takes: --shard, else a scheduler's variables.
void ResolveShard(CommandLine& line, const Environment& environment) {
  // An explicit --shard wins. When --shards is also given, its count must agree: --shard 2/8 with
  // --shards 8 passes, and with --shards 4 it fails. A ShardCount of 0 means no --shards.
  if (line.ShardGiven) {
    if (line.ShardCount != 0 && line.ShardCount != line.ShardGiven->Count)
      throw UsageError("--shard " + std::to_string(line.ShardGiven->Index) + "/" +
                       std::to_string(line.ShardGiven->Count) + " and --shards " +
                       std::to_string(line.ShardCount) + " disagree");
    line.Run.Part = *line.ShardGiven;
    return;
  }
  std::optional<ScheduledShard> scheduled;
  try {
    // The scheduler's variables are consulted only when an environment is given; a malformed one
    // throws invalid_argument, which becomes a usage error.
    if (environment) scheduled = ShardFromScheduler(environment, line.ShardCount);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  if (!scheduled) {
    // --shards with no scheduler index is an error. With neither --shards nor an index, Part is
    // left untouched and the run stays whole.
    if (line.ShardCount != 0)
      throw UsageError(
          "--shards " + std::to_string(line.ShardCount) +
          " takes this task's index from JOB_COMPLETION_INDEX, AWS_BATCH_JOB_ARRAY_INDEX or "
          "SLURM_ARRAY_TASK_ID, and none is set: give --shard K/N");
    return;
  }
  line.Run.Part = scheduled->Part;
  // Records which variable supplied the index.
  line.ShardFrom = scheduled->Where;
}

// The report is written from the start of the run: it must be no file the run reads, nor the
// journal of an in-place run, or the run would empty it first.
void CheckReportPath(const CommandLine& line) {
  const BatchSettings& run = line.Run;
  const std::string& path = line.ReportPath;
  // Where a backslash is also a path separator, either character splits the folder from the name.
  const auto slash = path.find_last_of(IsPathSeparator('\\') ? "/\\" : "/");
  // A bare name such as "out.json" lies in the current folder ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The report folder is among the sources when it is the source folder or, with --recursive, lies
  // within it.
  const bool amongSources = SameFolder(run.SourceDir, folder) ||
                            (run.Scan.Recursive && FolderWithin(folder, run.SourceDir));
  // Only a report among the sources, or one named as the journal in the target folder, needs the
  // checks below.
  if (!amongSources && !(SameFolder(run.TargetDir, folder) && name == RunJournal::kFileName))
    return;
  // The first test is by name: a JPEG name, a name of a known format, or the journal's own name.
  bool picture =
      IsJpegName(name) || FormatOfName(name).has_value() || name == RunJournal::kFileName;
  if (!picture && run.Output.Formats != kJpegOnly) {  // every file is read for its content
    try {
      // When the run takes more than JPEG names, an existing file is judged by its first
      // kSignatureBytes. If it cannot be opened, the name decides.
      std::uint8_t head[kSignatureBytes];
      const std::size_t size = FileStream::OpenRead(path)->Read(head, sizeof head);
      picture = FormatOfData(head, size).has_value();
    } catch (const IoFailure&) {
      // nothing there yet, or nothing the run could read either
    }
  }
  if (picture)
    throw UsageError("--report " + path + " is " +
                     (name == RunJournal::kFileName
                          ? std::string("the in-place run's journal")
                          : std::string("among the photos the run reads")) +
                     ": the report would replace it; name a file elsewhere");
}

// --also: every result's folder can be one, none is the source folder (where results would
// replace the photos), and no two results of a photo are one file by their names alone.
void CheckResultFolders(const CommandLine& line) {
  const BatchSettings& run = line.Run;
  // An in-place run has a single result, so it cannot be combined with --also.
  if (SameFolder(run.SourceDir, run.TargetDir))
    throw UsageError(
        "--also makes results beside the run's own, and an in-place run makes "
        "none but its own");
  std::vector<ResultSettings> results;
  try {
    // results[0] is the run's own result, and results[k] belongs to run.Also[k - 1], which is why
    // the messages below index Also with k - 1.
    results = ResultsOfRun(run);
  } catch (const OptionError& error) {
    throw UsageError(error.what());
  }
  // Each folder's key once: thousands of --also cost one look at each folder, not one a pair.
  std::map<std::string, std::size_t> plainNames;  // folder key and format: the first result
  // The NUL byte, which no path holds, keeps a folder key and a format name from running together
  // into the key of another pair.
  const auto plainKey = [](const ResultSettings& result) {
    return FolderKey(result.TargetDir) + '\0' + FormatName(result.Output.Output);
  };
  // The main result is registered only when it has no name pattern; results with a pattern are
  // never compared by name.
  if (results.front().ResultName.empty()) plainNames.emplace(plainKey(results.front()), 0);
  for (std::size_t k = 1; k < results.size(); ++k) {
    const ResultSettings& result = results[k];
    const std::string& folder = result.TargetDir;
    // Each --also folder must be creatable: no level of its path may be an existing file.
    if (const std::string file = LevelThatIsNoFolder(folder); !file.empty())
      throw UsageError("the folder " + folder + " of --also '" + run.Also[k - 1] +
                       "' cannot be created: " + file + " is a file");
    // Refused when the --also folder is the source folder or, with --recursive, holds the source
    // folder.
    if (SameFolder(run.SourceDir, folder) ||
        (run.Scan.Recursive && FolderWithin(run.SourceDir, folder)))
      throw UsageError("--also '" + run.Also[k - 1] + "' writes into the source folder " +
                       run.SourceDir + ": its results could replace original photos");
    // emplace fails when another unnamed result already has this folder and format, so both would
    // write files with the same names.
    if (result.ResultName.empty() && !plainNames.emplace(plainKey(result), k).second)
      throw UsageError("--also '" + run.Also[k - 1] +
                       "' names its results as another result is named, in the same folder: "
                       "give it --to FOLDER or --name PATTERN");
  }
}

// An engine's option row as the command line takes it.
Option FromRow(const OptionRow& row) {
  Option option;
  option.Name = row.Name;
  option.Short = row.Short;
  option.Value = row.Value;
  option.Help = row.Help;
  option.Completion = row.Completion;
  // The lambda captures the row by reference, so the rows that OptionRows returns must outlive
  // this table.
  option.Apply = [&row](CommandLine& line, const std::string& value) {
    // A sizing of a settings file or a preset is there to be overridden; two on the line
    // itself are a mistake, which the later would hide.
    if (row.Sizing) {
      const std::string given = row.Name + " " + value;
      if (!line.SizingGiven.empty())
        throw UsageError(line.SizingGiven + " and " + given +
                         ": a run has one sizing; give one of them");
      line.SizingGiven = given;
    }
    try {
      // Row errors become usage errors.
      row.Apply(line.Run, value);
    } catch (const OptionError& error) {
      throw UsageError(error.what());
    }
  };
  return option;
}

// The engine's rows under their headings, then the command line's own options.
const std::vector<Option>& Options() {
  // Built once on first use, thread-safely as a function-local static. The parser, the help text,
  // the completion and the manual all share it.
  static const std::vector<Option> options = [] {
    std::vector<Option> table;
    const std::string* group = nullptr;
    for (const OptionRow& row : OptionRows()) {
      // A heading is inserted whenever a row's group differs from the previous row's, so rows of
      // one group must be contiguous to get one heading.
      if (group == nullptr || row.Group != *group) {
        group = &row.Group;
        table.push_back(Heading(row.Group));
        // The unnamed group gets the three settings and preset options right after its heading,
        // ahead of its own rows.
        if (row.Group.empty()) {
          table.push_back(First(Valued(
              "--settings", 0, "FILE", "take every value from an Imbrix settings file first",
              [](CommandLine& line, const std::string& value) { ApplySettingsFile(value, line); },
              "-f")));
          table.push_back(First(Action("--window-settings",
                                       "the same with the settings file the Imbrix window uses",
                                       [](CommandLine& line, const std::string&) {
                                         ApplySettingsFile(WindowSettingsFile(), line);
                                       })));
          table.push_back(First(Valued(
              "--preset", 0, "NAME",
              "take a preset's sizing, quality and options after the settings file: one of the "
              "window's Options dialog, built in or saved there (\"Web (2048 px, sRGB, upright, "
              "no camera data)\"); a name that is none lists them",
              [](CommandLine& line, const std::string& value) { line.Preset = value; })));
        }
      }
      table.push_back(FromRow(row));
    }
    // The command line's own options follow all engine rows; the Heading("") before --help prints
    // as a blank line in the help.
    for (Option option : {
             Flag("--in-place", 0,
                  "allow the target folder to be the source folder: the results replace the "
                  "originals",
                  [](CommandLine&line) -> bool& { return line.InPlace; }),
             Valued("--memory", 0, "SIZE",
                    "the memory all files may hold at once, such as 512M or 2G (K, M, G count in "
                    "1024s, kB, MB, GB in 1000s; default: a quarter of this computer's memory)",
                    [](CommandLine&line, const std::string&value) {
                      // Checked when applied, so a bad size stops parsing at once.
                      line.Memory = ByteBudget(value);
                    }),
             Valued(
                 "--report", 0, "FILE",
                 "write a record of every file to FILE as the run goes: its paths, sizes, "
                 "bytes, quality, outcome, reason and milliseconds; JSON Lines, or CSV when "
                 "FILE ends in .csv",
                 [](CommandLine&line, const std::string&value) {
                   // An explicit empty value, as in "--report=", is refused; an empty ReportPath
                   // means no report.
                   if (value.empty()) throw UsageError("--report takes a file name");
                   line.ReportPath = value;
                 },
                 "-f"),
             Flag("--quiet", 'q', "no progress line",
                  [](CommandLine&line) -> bool& { return line.Quiet; }),
             Flag("--estimate", 0,
                  "a dry run (--dry-run) that ends with what the run would write in bytes, from a "
                  "spread of its photos made in memory (the first among them) and the sizes of "
                  "all (of a spread of 1000 in a longer list); an estimate, within 6 % at the "
                  "presets (the guide)",
                  [](CommandLine&line) -> bool& { return line.Estimate; }),
             Heading("One run as shards, one task each (docs/SCALE.md):"),
             Valued("--shard", 0, "K/N",
                    "take share K of N of the files, by a hash of each file's path: the shares "
                    "are disjoint, their results are one run's; default: from a Slurm array "
                    "job's variables where set (--shard 1/1 takes every file)",
                    [](CommandLine&line, const std::string&value) {
                      // Holding the parsed share in ShardGiven defers the decision to
                      // ResolveShard, which compares it with --shards.
                      const std::optional<Shard> shard = ParseShard(value);
                      if (!shard)
                        throw UsageError(
                            "--shard takes K/N, share K of N counted from 1, such "
                            "as 2/8; not '" +
                            value + "'");
                      line.ShardGiven = shard;
                    }),
             Valued("--shards", 0, "N",
                    "the run is N shards and this task's index (from 0) is in "
                    "JOB_COMPLETION_INDEX (Kubernetes), AWS_BATCH_JOB_ARRAY_INDEX (AWS Batch) "
                    "or SLURM_ARRAY_TASK_ID",
                    [](CommandLine&line, const std::string&value) {
                      // Only the count is kept; the index comes from a scheduler variable in
                      // ResolveShard.
                      line.ShardCount = ShardCountValue(value);
                    }),
             Valued(
                 "--files-from", 0, "FILE",
                 "take the files FILE names (one path below SOURCE_FOLDER per line; - reads "
                 "standard input) instead of scanning; the run's other rules of which files "
                 "it takes still hold",
                 [](CommandLine&line, const std::string&value) {
                   if (value.empty()) throw UsageError("--files-from takes a file name");
                   // The list is read only after all options are applied, because its filtering
                   // needs the final scan settings.
                   line.FilesFrom = value;
                 },
                 "-f"),
             Flag("--null", '0', "the paths of --files-from and of --list end with NUL bytes",
                  [](CommandLine&line) -> bool& { return line.NulSeparated; }),
             Flag("--list", 0,
                  "print the paths of the files the run (or shard) would take, and read none",
                  [](CommandLine&line) -> bool& { return line.List; }),
             Action("--merge-reports",
                    "as the first option: imbrix-batch --merge-reports OUT REPORT... checks "
                    "that the shards' reports are one run's, every shard once, and writes "
                    "them as one report OUT",
                    [](CommandLine&, const std::string&) {
                      // Reaching this always throws: the row exists for the help, the completion
                      // and the manual.
                      throw UsageError(
                          "--merge-reports comes first: imbrix-batch "
                          "--merge-reports OUT REPORT...");
                    }),
             Heading(""),
             Flag("--help", 'h', "show this help",
                  [](CommandLine&line) -> bool& { return line.Help; }),
             Flag("--version", 'V', "show the version",
                  [](CommandLine&line) -> bool& { return line.Version; }),
         })
      table.push_back(std::move(option));
    return table;
  }();
  return options;
}

const Option* Find(const std::string& name) {
  // Linear search over the whole table; headings are skipped by their empty names. Null means
  // unknown, and the caller throws.
  for (const Option& option : Options())
    if (!option.Name.empty() && option.Name == name) return &option;
  return nullptr;
}

const Option& FindShort(char letter) {
  // Unlike Find, an unknown letter throws here.
  for (const Option& option : Options())
    if (option.Short != 0 && option.Short == letter) return option;
  throw UsageError("unknown option -" + std::string(1, letter));
}

// One word of the command line: an option with its value where one was given inline, or a
// folder.
struct Word {
  // The option's table entry; several Words from one bundle such as "-qn" share one Text.
  const Option* Opt = nullptr;  // null for a folder or an option's value
  std::string Name;             // as named, for messages
  // Set only for "--name=value" or a letter bundle like "-j4"; an empty inline value is still a
  // value.
  std::optional<std::string> Value;
  std::string Text;      // as typed
  bool IsValue = false;  // the value of the option before it
};

bool TakesValue(const Word& word) {
  // True for options that need a value, whether or not one was given inline.
  return word.Opt != nullptr && !word.Opt->Value.empty();
}

std::vector<Word> Words(const std::vector<std::string>& args) {
  std::vector<Word> words;
  bool onlyFolders = false;
  for (const std::string& arg : args) {
    // The word after an option that still needs its value is taken as that value even if it starts
    // with a dash, so "--report --x.json" names a report "--x.json".
    if (!words.empty() && TakesValue(words.back()) && !words.back().Value &&
        !words.back().IsValue) {
      words.push_back({nullptr, {}, {}, arg, true});
    } else if (onlyFolders || arg.size() < 2 || arg[0] != '-') {
      words.push_back({nullptr, {}, {}, arg});
    } else if (arg == "--") {
      // The "--" itself is not recorded.
      onlyFolders = true;
    } else if (arg[1] == '-') {
      // The word is split at its first '=': "--report=a=b" names option "--report" with value
      // "a=b".
      const auto equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const Option* option = Find(name);
      if (option == nullptr) throw UsageError("unknown option " + name);
      std::optional<std::string> value;
      if (equals != std::string::npos) value = arg.substr(equals + 1);
      words.push_back({option, name, value, arg});
    } else {
      // -qn, -j4, -j 4
      for (std::size_t i = 1; i < arg.size(); ++i) {
        // Letters are read until one that takes a value: "-qj4" is -q, then -j with "4"; a bare
        // "-qj" leaves -j to take the next word.
        const Option& option = FindShort(arg[i]);
        if (!option.Value.empty() && i + 1 < arg.size()) {
          words.push_back({&option, option.Name, arg.substr(i + 1), arg});
          break;
        }
        words.push_back({&option, option.Name, {}, arg});
      }
    }
  }
  return words;
}

// Lines of at most 79 characters; the first after lead, the others after indent blanks.
std::string Wrapped(const std::string& lead, const std::string& text, std::size_t indent) {
  // Each line is at most 79 characters, unless one word is longer than the space after the indent.
  constexpr std::size_t kWidth = 79;
  std::string out = lead, line;
  std::size_t column = lead.size();
  // Trailing blanks are cut from the lead, and the help starts on the next line at the indent.
  if (column > indent) {  // the option is wider than its column: the help starts below
    out.erase(out.find_last_not_of(' ') + 1);
    out += "\n";
    column = 0;
  }
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    // A word that would pass the width starts a new line; the first word of a line is placed even
    // if it is too long.
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n";
      column = 0;
      first = true;
    }
    if (first) {
      // Pads to the indent. For a lead of "  -q, --quiet  " (15 characters) and an indent of 22,
      // this adds 7 blanks.
      out += std::string(indent - column, ' ');
      column = indent;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out + "\n";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, int defaultJobs,
                             const Environment& environment) {
  CommandLine line;
  // Starts from the default Settings' values, which a settings file or options then change.
  ApplySettings(Settings{}, line.Run);
  line.Run.Scan.JpegExtensions = true;  // "IMG_1.jfif" is a JPEG to whoever types a command
  // At least one job, even for a zero or negative default.
  line.Run.Jobs = defaultJobs < 1 ? 1 : defaultJobs;
  const std::vector<Word> words = Words(args);
  // The value of words[i]: inline, or the next word.
  const auto valueOf = [&words](std::size_t& i) -> std::string {
    if (words[i].Value) return *words[i].Value;
    if (words[i].Opt->Value.empty()) return {};
    // Words marks the word after a valued option as its value, so this fails only when the option
    // is the last word.
    if (i + 1 >= words.size() || !words[i + 1].IsValue)
      throw UsageError(words[i].Name + " needs a value");
    return words[++i].Text;
  };
  // Both passes read every value so that i stays in step, but each applies only the options whose
  // First flag matches.
  for (const bool first : {true, false}) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Option* option = words[i].Opt;
      if (option == nullptr) continue;
      // A flag given an inline value, such as "--quiet=1", is an error.
      if (option->Value.empty() && words[i].Value)
        throw UsageError(words[i].Name + " takes no value");
      const std::string value = valueOf(i);
      if (option->First == first) option->Apply(line, value);
    }
    // The preset comes after the settings file and before the line's other options.
    if (first) ApplyNamedPreset(line);
  }

  std::vector<std::string> folders;
  // Folders are the words that are neither options nor their values.
  for (const Word& word : words)
    if (word.Opt == nullptr && !word.IsValue) folders.push_back(word.Text);
  // Help and version skip every folder check.
  if (line.Help || line.Version) return line;
  BatchSettings& run = line.Run;
  // Set after all options, so no option or settings file can turn it off.
  run.Output.AtLeastOnePixel = true;
  if (line.Estimate) run.DryRun = true;
  if (folders.size() > 2) throw UsageError("too many folders: " + folders[2]);
  if (folders.size() == 2) {
    run.SourceDir = folders[0];
    run.TargetDir = folders[1];
  } else if (!(folders.empty() && !run.SourceDir.empty() && !run.TargetDir.empty())) {
    throw UsageError("give a source folder and a target folder");
  }
  for (const std::string* folder : {&run.SourceDir, &run.TargetDir})
    if (const auto nul = folder->find('\0'); nul != std::string::npos)
      throw UsageError("the folder " + folder->substr(0, nul) +
                       "\\0... holds a NUL byte, which no path can hold");
  // FolderError returns an errno value, which is shown through strerror.
  if (const int error = FolderError(run.SourceDir); error != 0)
    throw UsageError("no source folder " + run.SourceDir + ": " + std::strerror(error));
  if (const std::string file = LevelThatIsNoFolder(run.TargetDir); !file.empty())
    throw UsageError("the target folder " + run.TargetDir + " cannot be created: " + file +
                     " is a file");
  if (const std::string need = UnmetNeed(run); !need.empty()) throw UsageError(need);
  // With --recursive, a source below a separate target could receive results. An in-place run or a
  // dry run skips the check.
  if (!line.InPlace && !run.DryRun && run.Scan.Recursive &&
      !SameFolder(run.SourceDir, run.TargetDir) && FolderWithin(run.SourceDir, run.TargetDir))
    throw UsageError("the source folder " + run.SourceDir + " lies inside the target folder " +
                     run.TargetDir +
                     ": with --recursive, results could replace original photos. Give "
                     "--in-place to do that on purpose");
  if (!run.Also.empty()) CheckResultFolders(line);
  if (!line.ReportPath.empty()) CheckReportPath(line);
  // A dry run writes nothing, so it may name the source folder as the target.
  if (!line.InPlace && !run.DryRun && SameFolder(run.SourceDir, run.TargetDir))
    throw UsageError("the target folder " + run.TargetDir + " is the source folder " +
                     run.SourceDir +
                     ": the results would replace the original photos. Give --in-place to "
                     "do that on purpose");
  // Resolved only after the folder checks; the in-place check that follows needs Part.
  ResolveShard(line, environment);
  // One journal and one lock per folder keep an in-place run from resizing a photo twice;
  // shards running side by side would have to share them.
  if (!run.Part.Whole() && SameFolder(run.SourceDir, run.TargetDir) && !line.List)
    throw UsageError(
        "an in-place run is not split into shards: run it as one task, or let the "
        "shards write into another folder");
  // -0 alone, with neither option that reads or prints paths, is a mistake.
  if (line.NulSeparated && line.FilesFrom.empty() && !line.List)
    throw UsageError("-0 goes with --files-from or --list");
  if (!line.FilesFrom.empty()) {
    try {
      // The list is filtered by the same rules as a scan, including the output's formats.
      ScanOptions scan = run.Scan;
      scan.Formats = run.Output.Formats;
      // Result folders other than the source are skipped, so a listed path inside one is not taken
      // as a source.
      for (const ResultSettings& result : ResultsOfRun(run))  // results are no sources
        if (!SameFolder(result.TargetDir, run.SourceDir))
          scan.SkipFolders.push_back(result.TargetDir);
      // The list is read here, so a bad list ends the run as a usage error before any file is
      // touched.
      line.Listed = ListedFiles(ListText(line.FilesFrom), line.NulSeparated, scan, run.SourceDir);
    } catch (const std::invalid_argument& error) {
      throw UsageError(line.FilesFrom + ": " + error.what());
    }
  }
  return line;
}

std::string UsageText() {
  std::string text =
      "Usage: imbrix-batch [OPTION]... SOURCE_FOLDER TARGET_FOLDER\n"
      "Resize every JPEG of SOURCE_FOLDER into TARGET_FOLDER, as progressive JPEGs\n"
      "unless --output-format says otherwise; --formats takes other formats too.\n";
  for (const Option& option : Options()) {
    // A heading prints a blank line, then its text when it has any.
    if (option.Name.empty()) {
      text += '\n';
      if (!option.Help.empty()) text.append(option.Help).append("\n");
      continue;
    }
    std::string lead = "  ";
    if (option.Short != 0) lead.append("-").append(1, option.Short).append(", ");
    lead += option.Name;
    if (!option.Value.empty()) lead.append(" ").append(option.Value);
    // The lead plus two blanks either fits in the 22 columns or pushes the help onto the next
    // line.
    text += Wrapped(lead + "  ", option.Help, 22);
  }
  // The exit statuses described here must match what BatchSummary::ExitStatus and the caller
  // return.
  return text +
         "\n"
         "Exit status: 0 when every file was written or declined, 1 when any failed, a\n"
         "folder could not be read, a result is over --max-bytes, the run was cancelled\n"
         "or found no photo it takes, 2 for a usage error, 3 when all went well but\n"
         "lines or the report could not be written (a closed pipe, a full disk), 4 when\n"
         "a file failed for a reason that may pass (no disk space or memory now, a target\n"
         "folder that went away: run again with --update), 130 when stopped with Ctrl-C\n"
         "or a signal to end (SIGTERM: the files in hand are finished first).\n";
}

std::string BashCompletion() {
  std::string script =
      "# bash completion for imbrix-batch, made from its table of options\n"
      "_imbrix_batch() {\n"
      "  local cur prev\n"
      "  cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  case $prev in\n";
  std::string noCompletion, names;
  for (const Option& option : Options()) {
    // Headings have no name and are skipped.
    if (option.Name.empty()) continue;
    names += (names.empty() ? "" : " ") + option.Name;
    // The bash case pattern for the option, for example "--quiet | -q".
    const std::string spelled =
        option.Short != 0 ? option.Name + " | -" + std::string(1, option.Short) : option.Name;
    // Flags take no value, so they only join the list of names offered after a dash.
    if (option.Value.empty()) continue;
    // Valued options with no completion share one case that offers nothing for the word after
    // them.
    if (option.Completion.empty())
      noCompletion += (noCompletion.empty() ? "" : " | ") + spelled;
    else if (option.Completion == "-f")
      script +=
          "    " + spelled + ") mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n";
    else
      script += "    " + spelled + ") mapfile -t COMPREPLY < <(compgen -W \"" + option.Completion +
                "\" -- \"$cur\"); return ;;\n";
  }
  // Short letters are appended after all long names.
  for (const Option& option : Options())
    if (option.Short != 0) names += std::string(" -") + option.Short;
  return script + "    " + noCompletion +
         ") return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"" +
         names +
         "\" -- \"$cur\")\n"
         "    return\n"
         "  fi\n"
         "  mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
         "}\n"
         "complete -o filenames -F _imbrix_batch imbrix-batch\n";
}

// The two-argument form behind both public ones; its flag decides whether every option must be
// described.
std::string ManualPage(const std::string& source, bool describesOptions);

std::string FilledMarks(const std::string& source) {
  // Only format lists are filled here, so an @options line is refused, and no option needs to
  // appear.
  if (source.find("@options ") != std::string::npos)
    throw std::runtime_error("a file with marks alone names no options");
  return ManualPage(source, false);
}

std::string ManualPage(const std::string& source) {
  return ManualPage(source, true);
}

std::string ManualPage(const std::string& source, bool describesOptions) {
  // Escapes every '-' as roff's "\-", so the page prints a minus sign rather than a hyphen.
  const auto roff = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '-' ? "\\-" : std::string(1, c);
    return out;
  };
  // The formats as the format table has them ("%read%" in the source is "\fBjpeg\fR, \fBheic\fR,
  // ..." in the page; configure_file takes @NAMES@).
  const auto bold = [](FormatSet formats, bool titles, const char* last) {
    std::string list;
    // left counts the chosen formats after i, and when it is 0 the current one is the last:
    // formats A, B and C give "A, B or C" with last set to " or ".
    for (int i = 0, left = 0; i < kImageFormats; ++i) {
      const auto format = static_cast<ImageFormat>(i);
      if ((formats & FormatBit(format)) == 0) continue;
      left = 0;
      for (int j = i + 1; j < kImageFormats; ++j) left += (formats & (1u << j)) != 0;
      if (!list.empty()) list += left == 0 ? last : ", ";
      // Titles are plain text; names are set in bold with \fB...\fR.
      list += titles ? std::string(FormatTitle(format))
                     : std::string("\\fB") + FormatName(format) + "\\fR";
    }
    return list;
  };
  const std::pair<std::string, std::string> lists[] = {
      {"%read%", bold(kAllFormats, false, ", ")},
      {"%written%", bold(FormatsWritten(), false, " or ")},
      {"%lossless%", bold(FormatsLossless(), false, " or ")},
      {"%keeps-alpha%", bold(FormatsKeepingAlpha(), true, " and ")},
      {"%media-types%", MediaTypeList(FormatsRead())},
  };
  // Counts how often each long option appears in @options lines; every option starts at 0.
  std::map<std::string, int> headings;
  for (const Option& option : Options())
    if (!option.Name.empty()) headings[option.Name] = 0;
  std::string page;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    const std::string line = source.substr(at, end - at);
    at = end + 1;
    // Ordinary lines get every occurrence of every mark replaced. A newline is added except after
    // a last line that has none.
    if (!line.starts_with("@options ")) {
      std::string text = line;
      for (const auto& [mark, list] : lists)
        for (std::size_t found; (found = text.find(mark)) != std::string::npos;)
          text.replace(found, mark.size(), list);
      page += text + (end < source.size() ? "\n" : "");
      continue;
    }
    // "@options --quiet --null" becomes one heading: "\fB\-q\fR, \fB\-\-quiet\fR, \fB\-0\fR,
    // \fB\-\-null\fR".
    std::string heading;
    // Names start after the first blank, that is, after "@options ".
    std::size_t word = line.find(' ') + 1;
    while (word < line.size()) {
      std::size_t blank = line.find(' ', word);
      if (blank == std::string::npos) blank = line.size();
      const std::string name = line.substr(word, blank - word);
      word = blank + 1;
      const Option* option = Find(name);
      if (option == nullptr) throw std::runtime_error("the manual names no option " + name);
      // An option may head at most one entry of the page.
      if (++headings[name] > 1) throw std::runtime_error("the manual names " + name + " twice");
      if (!heading.empty()) heading += ", ";
      if (option->Short != 0) heading += "\\fB\\-" + std::string(1, option->Short) + "\\fR, ";
      heading += "\\fB" + roff(option->Name) + "\\fR";
      if (!option->Value.empty()) heading += " \\fI" + option->Value + "\\fR";
    }
    page += heading + "\n";
  }
  // With describesOptions set, every option in the table must appear at least once; FilledMarks
  // clears the flag.
  for (const auto& [name, count] : headings)
    if (count == 0 && describesOptions)
      throw std::runtime_error("the manual does not describe " + name);
  return page;
}

std::string WindowSettingsFile() {
  const std::string self = ExecutablePath();
  const auto slash = self.rfind(kPathSeparator);
  // Without a separator in the executable's path, the current folder is used.
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  // Installed, the window is beside imbrix-batch; in the build tree, in app/ beside cli/.
  const std::string beside = folder + kPathSeparator + "imbrix" + kProgramSuffix;
  const std::string built = folder + kPathSeparator + ".." + kPathSeparator + "app" +
                            kPathSeparator + "imbrix" + kProgramSuffix;
  // The installed location is preferred; the build-tree one is chosen only when nothing is beside
  // the executable and the built program exists.
  return SettingsFileFor(!FileExists(beside) && FileExists(built) ? built : beside);
}

}  // namespace imbrix
