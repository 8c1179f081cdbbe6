#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/batch/Batch.h"

namespace imbrix {

// What one command line of imbrix-batch asks for.
struct CommandLine {
  BatchSettings Run;     // the settings' defaults unless the line or a settings file says more
  bool InPlace = false;  // the target folder may be the source folder
  bool Quiet = false;
  std::size_t Memory = 0;    // the memory budget in bytes; 0: this machine's
  std::string ReportPath;    // --report: a record of every file goes there
  std::string Preset;        // --preset: its name
  std::string SettingsFile;  // --settings or --window-settings: the file taken, for presets
  // --shard K/N, or the shard a scheduler's variables gave (with --shards N for those that
  // carry no count); Run.Part holds it.
  std::optional<Shard> ShardGiven;
  int ShardCount = 0;
  std::string ShardFrom;               // the scheduler's variable the shard came from; empty: none
  std::string FilesFrom;               // --files-from: the list's path, "-" for standard input
  bool NulSeparated = false;           // -0: the list's paths, and --list's, end with NUL bytes
  std::optional<FileNameList> Listed;  // the files --files-from names, as the run takes them
  bool List = false;                   // --list: print the files the run would take, no more
  bool Estimate = false;               // --estimate: with the dry run, the bytes it would write
  std::string SizingGiven;             // the sizing the line named ("--max 800x800"), if any
  // What a settings file or preset holds that could not be taken, one sentence each.
  std::vector<std::string> Warnings;
  bool Help = false;
  bool Version = false;
};

// A command line that cannot be run; the text says why, and the lines under it what there is
// to choose from (the presets, one a line).
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what, std::vector<std::string> choices = {})
      : std::runtime_error(what), Choices(std::move(choices)) {}
  std::vector<std::string> Choices;
};

// Reads the options (without the program name): "--name value" or "--name=value", short
// options (-j N, -jN, -q, -n, -h, -V, and flags combined as -qn). --settings FILE is applied
// first, whatever its place, then --preset NAME; every other option overrides them.
// defaultJobs is the number of cores, which a settings file does not change. A run whose target
// folder is its source folder needs --in-place.
// environment reads a variable of the process (a scheduler's shard); none: no variables.
using Environment = std::function<std::optional<std::string>(const char* name)>;
CommandLine ParseCommandLine(const std::vector<std::string>& args, int defaultJobs,
                             const Environment& environment = {});

// --help's text, the manual's list of options in short.
std::string UsageText();

// The bash completion of every option and of the values some of them take.
std::string BashCompletion();

// The manual page from its source: each line "@options --a --b" becomes the heading of those
// options as the table names them (short form, value). Fails with std::runtime_error where an
// option of the table has no heading, or a heading names no option or one twice. Lists of the
// format table stand for marks in it: %read%, %written%, %lossless%, %keeps-alpha%, and
// %media-types% (the media types read, for desktop entries).
std::string ManualPage(const std::string& source);
// A file that names no options (a desktop entry) with the same marks filled in.
std::string FilledMarks(const std::string& source);

// The settings file of the window installed beside this program.
std::string WindowSettingsFile();

}  // namespace imbrix
