/*
 * Turns imbrix-batch's argument list into BatchOptions in two stages. Words splits each argument
 * into option words, value words and folder words, maps short letters to long names and breaks
 * "--name=value" and "-j4" apart. ParseBatchOptions then reads the words twice: the first pass
 * applies settings files, and the second sets every other option in command-line order, so a later
 * sizing or replace option replaces an earlier one. Every rejected input throws UsageError with
 * the text the user sees. The folders are checked last.
 */
#include "cli/BatchOptions.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"
#include "platform/SettingsLocation.h"
#include "settings/Settings.h"

namespace imbrix {

// The ranges and defaults in this text are written out by hand, so changing kSizeRange,
// kPercentRange, kQualityRange, the resolution list or the jobs limit means changing this text as
// well.
const char* const kBatchUsage =
    "Usage: imbrix-batch [OPTION]... SOURCE_FOLDER TARGET_FOLDER\n"
    "Resize every JPEG of SOURCE_FOLDER into TARGET_FOLDER as progressive JPEGs.\n"
    "\n"
    "Sizing (one of them; default: --resolution 1):\n"
    "  --resolution MPIX   about MPIX megapixels: 5, 4, 3, 2.5, 2, 1.5, 1, 0.75, 0.5,\n"
    "                      0.25, 0.2 or 0.1 (a decimal comma works too)\n"
    "  --percent N         N percent of each side, 1 to 999\n"
    "  --size WxH          exactly W x H pixels, 10 to 9999 each\n"
    "  --max WxH           as large as fits into W x H, proportions kept\n"
    "  --enlarge           allow results larger than their source\n"
    "  --quality N         JPEG quality, 1 to 100 (default 90)\n"
    "\n"
    "Photographs (off by default: results hold the pixels only, as the window's do):\n"
    "  --auto-orient       turn each photo upright by its EXIF orientation, and size it\n"
    "                      as it is displayed\n"
    "  --srgb              convert photos with a colour profile (Adobe RGB, Display P3)\n"
    "                      to sRGB, so that every viewer shows their colours right\n"
    "  --keep-metadata     copy EXIF (without its thumbnail), colour profile, XMP and\n"
    "                      comments. Without it a result carries none of them: no camera\n"
    "                      data, no GPS position, no dates, which is safer for sharing\n"
    "  --keep-date         give each result its source's modification time\n"
    "\n"
    "  --settings FILE     take every value from an Imbrix settings file first\n"
    "  --window-settings   the same with the settings file the Imbrix window uses\n"
    "  --replace           replace existing target files without asking\n"
    "  --no-replace        never replace existing target files\n"
    "                      (default: ask on a terminal; without one, replace nothing)\n"
    "  --in-place          allow the target folder to be the source folder: the results\n"
    "                      replace the originals\n"
    "  -n, --dry-run       show each file's sizes and whether its target exists; write nothing\n"
    "  -j, --jobs N        process N files at once (default: the number of cores)\n"
    "  -q, --quiet         no progress line\n"
    "  -h, --help          show this help\n"
    "  -V, --version       show the version\n"
    "\n"
    "Exit status: 0 when every file was written or declined, 1 when any failed, the run\n"
    "was cancelled or the source folder holds no JPEG files, 2 for a usage error, 130 when\n"
    "stopped with Ctrl-C or a signal to end.\n";

namespace {

// The window's program, installed beside this one.
#ifdef _WIN32
constexpr const char* kWindowProgram = "imbrix.exe";
#else
// WindowSettingsFile joins this name to the folder of the running executable.
constexpr const char* kWindowProgram = "imbrix";
#endif

// std::from_chars accepts no leading whitespace and no '+', so " 5" and "+5" fail. The ptr check
// rejects trailing text such as "90%", and an overflow sets result_out_of_range. For example,
// --quality with "0" against the range 1..100 throws "--quality takes a whole number from 1 to
// 100, not '0'".
int WholeNumber(const std::string& option, const std::string& text, int min, int max) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < min ||
      value > max)
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  return value;
}

// Splits at the first 'x' or 'X': "4000x3000" gives SizeX 4000 and SizeY 3000, and each side is
// checked against kSizeRange. "x300" leaves an empty width, which from_chars rejects. The caller
// sets the sizing mode.
void Box(const std::string& option, const std::string& text, SizingSettings& sizing) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError(option + " takes WxH, not '" + text + "'");
  sizing.SizeX = WholeNumber(option, text.substr(0, x), kSizeRange.Min, kSizeRange.Max);
  sizing.SizeY = WholeNumber(option, text.substr(x + 1), kSizeRange.Min, kSizeRange.Max);
}

// Returns the index of the first entry whose text up to its first space parses to the same value
// as the argument. Because of the wanted != 0 test, text that parses to zero never matches an
// entry and ends in the error.
int ResolutionIndex(const std::string& text) {
  const long double wanted = ParseRealValue(text);
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i) {
    const std::string_view entry = kResolutionEntries[i];
    if (wanted != 0 && ParseRealValue(entry.substr(0, entry.find(' '))) == wanted)
      return static_cast<int>(i);
  }
  // The values listed in this message are written out, so they must follow kResolutionEntries.
  throw UsageError(
      "--resolution takes one of 5, 4, 3, 2.5, 2, 1.5, 1, 0.75, 0.5, 0.25, 0.2, 0.1; "
      "not '" +
      text + "'");
}

// Returns true only when opening fails with ENOENT. Other open failures, such as a denied
// permission, return false, so ProfileFile reports them through ReadFailure with the reason.
bool IsMissing(const std::string& path) {
  try {
    FileStream::OpenRead(path);
  } catch (const IoFailure& failure) {
    return failure.ErrorNumber() == ENOENT;
  }
  return false;
}

// Copies only the folders, the replace mode, the quality and the sizing. Output options, jobs,
// in-place and dry run never come from a file. A file without AutoReplace maps to Ask, never to
// Never.
void ApplySettingsFile(const std::string& path, BatchOptions& options) {
  if (IsMissing(path)) throw UsageError("no settings file " + path);
  const ProfileFile file(path);
  if (!file.ReadFailure().empty())
    throw UsageError("cannot read settings file " + path + ": " + file.ReadFailure());
  const Settings settings = ReadSettings(file);
  options.SourceDir = settings.SourceDir;
  options.TargetDir = settings.TargetDir;
  options.Replace = settings.AutoReplace ? ReplaceMode::Always : ReplaceMode::Ask;
  options.Quality = settings.Quality;
  options.Sizing = settings.Sizing;
}

}  // namespace

// Uses the directory of this executable, or "." when its path has no separator. For example,
// "/opt/x/imbrix-batch" leads to SettingsFileFor("/opt/x/imbrix").
std::string WindowSettingsFile() {
  const std::string self = ExecutablePath();
  const auto slash = self.rfind(kPathSeparator);
  return SettingsFileFor((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                         kPathSeparator + kWindowProgram);
}

namespace {

// One word of the command line: an option's long name with its value where one was given
// inline, or a folder.
struct Word {
  std::string Option;  // "--quality"; empty for a folder or an option's value
  // Set only for an inline value ("--quality=90", "-j4"). Without one, a value-taking option takes
  // the next word as its value.
  std::optional<std::string> Value;
  std::string Text;      // as typed
  bool IsValue = false;  // the value of the option before it
};

// -j is the only letter here that takes a value. A letter not in this table is rejected while the
// words are split.
constexpr std::pair<char, const char*> kShortOptions[] = {
    {'j', "--jobs"}, {'q', "--quiet"}, {'n', "--dry-run"}, {'h', "--help"}, {'V', "--version"}};

// Both Words and ParseBatchOptions rely on this list. If a new option that takes a value is
// missing from it, its value is read as a folder and "--name=value" is rejected as "takes no
// value".
bool TakesValue(const std::string& option) {
  for (const char* name :
       {"--settings", "--resolution", "--percent", "--size", "--max", "--quality", "--jobs"})
    if (option == name) return true;
  return false;
}

std::vector<Word> Words(const std::vector<std::string>& args) {
  std::vector<Word> words;
  bool onlyFolders = false;
  for (const std::string& arg : args) {
    // This branch comes first, so the argument after a value-taking option is its value even when
    // it starts with '-'. "--quality -5" yields "-5", which WholeNumber rejects, and "--settings
    // --" takes "--" as the file name.
    if (!words.empty() && TakesValue(words.back().Option) && !words.back().Value &&
        !words.back().IsValue) {
      words.push_back({{}, {}, arg, true});
    } else if (onlyFolders || arg.size() < 2 || arg[0] != '-') {
      words.push_back({{}, {}, arg});
    } else if (arg == "--") {
      onlyFolders = true;
    } else if (arg[1] == '-') {
      // Unknown long names still become words here; ParseBatchOptions rejects them. A flag given
      // as "--replace=yes" keeps its Value and is rejected there as taking no value.
      const auto equals = arg.find('=');
      if (equals == std::string::npos)
        words.push_back({arg, {}, arg});
      else
        words.push_back({arg.substr(0, equals), arg.substr(equals + 1), arg});
    } else {
      // -qn, -j4, -j 4
      for (std::size_t i = 1; i < arg.size(); ++i) {
        const char* name = nullptr;
        for (const auto& [letter, option] : kShortOptions)
          if (arg[i] == letter) name = option;
        if (name == nullptr) throw UsageError("unknown option -" + std::string(1, arg[i]));
        if (TakesValue(name) && i + 1 < arg.size()) {
          words.push_back({name, arg.substr(i + 1), arg});
          break;
        }
        words.push_back({name, {}, arg});
      }
    }
  }
  return words;
}

}  // namespace

BatchOptions ParseBatchOptions(const std::vector<std::string>& args, int defaultJobs) {
  BatchOptions options;
  // A core count below 1 still yields one job.
  options.Jobs = defaultJobs < 1 ? 1 : defaultJobs;
  const std::vector<Word> words = Words(args);
  // Takes the value of words[i]: inline, or the next word.
  const auto valueOf = [&words](std::size_t& i) -> std::string {
    if (words[i].Value) return *words[i].Value;
    if (i + 1 >= words.size() || !words[i + 1].IsValue)
      throw UsageError(words[i].Option + " needs a value");
    return words[++i].Text;
  };
  // Settings files are applied before every other option, wherever they stand, so any other option
  // overrides them. Several --settings or --window-settings are applied in order, each overwriting
  // the values the earlier ones set.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].Option == "--settings") ApplySettingsFile(valueOf(i), options);
    if (words[i].Option == "--window-settings") ApplySettingsFile(WindowSettingsFile(), options);
  }

  std::vector<std::string> folders;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& option = words[i].Option;
    if (option.empty()) {
      folders.push_back(words[i].Text);
      continue;
    }
    // Only options that take a value may carry an inline one. Short flags never get an inline
    // value, because Words gives one only to --jobs.
    if (!TakesValue(option) && words[i].Value) throw UsageError(option + " takes no value");
    if (option == "--help") {
      options.Help = true;
    } else if (option == "--version") {
      options.Version = true;
    } else if (option == "--settings") {
      // The value must still be consumed here, otherwise its word, whose Option is empty, would
      // count as a folder.
      valueOf(i);  // applied above
    } else if (option == "--window-settings") {
      // applied above
    } else if (option == "--resolution") {
      options.Sizing.Mode = SizingMode::smResolution;
      options.Sizing.ResolutionIndex = ResolutionIndex(valueOf(i));
    } else if (option == "--percent") {
      options.Sizing.Mode = SizingMode::smPercent;
      options.Sizing.Percent =
          WholeNumber(option, valueOf(i), kPercentRange.Min, kPercentRange.Max);
    } else if (option == "--size") {
      options.Sizing.Mode = SizingMode::smSize;
      // --size and --max write the same SizeX and SizeY fields. Whichever sizing option comes last
      // sets the mode.
      Box(option, valueOf(i), options.Sizing);
    } else if (option == "--max") {
      options.Sizing.Mode = SizingMode::smMaximum;
      Box(option, valueOf(i), options.Sizing);
    } else if (option == "--enlarge") {
      options.Sizing.CanEnlarge = true;
    } else if (option == "--quality") {
      options.Quality = WholeNumber(option, valueOf(i), kQualityRange.Min, kQualityRange.Max);
    } else if (option == "--auto-orient") {
      options.Output.AutoOrient = true;
    } else if (option == "--srgb") {
      options.Output.ConvertToSrgb = true;
    } else if (option == "--keep-metadata") {
      options.Output.KeepMetadata = true;
    } else if (option == "--keep-date") {
      options.Output.KeepDate = true;
    } else if (option == "--replace") {
      options.Replace = ReplaceMode::Always;
    } else if (option == "--no-replace") {
      options.Replace = ReplaceMode::Never;
    } else if (option == "--in-place") {
      options.InPlace = true;
    } else if (option == "--dry-run") {
      options.DryRun = true;
    } else if (option == "--quiet") {
      options.Quiet = true;
    } else if (option == "--jobs") {
      options.Jobs = WholeNumber(option, valueOf(i), 1, 256);
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  // Help and version skip the folder checks, so "-h" works without folders. Unknown options and
  // bad values before this point have already thrown.
  if (options.Help || options.Version) return options;
  if (folders.size() > 2) throw UsageError("too many folders: " + folders[2]);
  if (folders.size() == 2) {
    options.SourceDir = folders[0];
    options.TargetDir = folders[1];
  } else if (!(folders.empty() && !options.SourceDir.empty() && !options.TargetDir.empty())) {
    throw UsageError("give a source folder and a target folder");
  }
  if (!IsFolder(options.SourceDir)) throw UsageError("no source folder " + options.SourceDir);
  // A dry run is exempt because it writes nothing. Only the source is checked to exist; Batch::Run
  // creates the target folder.
  if (!options.InPlace && !options.DryRun && SameFolder(options.SourceDir, options.TargetDir))
    throw UsageError("the target folder " + options.TargetDir + " is the source folder " +
                     options.SourceDir +
                     ": the results would replace the original photos. Give --in-place to "
                     "do that on purpose");
  return options;
}

}  // namespace imbrix
