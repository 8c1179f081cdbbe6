#include "cli/BatchOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include "settings/Settings.h"

namespace imbrix {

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
    "  --settings FILE     take every value from an Imbrix settings file first\n"
    "  --replace           replace existing target files without asking\n"
    "  --no-replace        never replace existing target files\n"
    "                      (default: ask on a terminal; without one, replace nothing)\n"
    "  --dry-run           show each file's sizes and whether its target exists; write nothing\n"
    "  --jobs N            process N files at once (default: the number of cores)\n"
    "  --quiet             no progress line\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 when every file was written or declined, 1 when any failed,\n"
    "2 for a usage error, 130 when stopped with Ctrl-C.\n";

namespace {

int WholeNumber(const std::string& option, const std::string& text, int min, int max) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < min ||
      value > max)
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  return value;
}

void Box(const std::string& option, const std::string& text, SizingSettings& sizing) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError(option + " takes WxH, not '" + text + "'");
  sizing.SizeX = WholeNumber(option, text.substr(0, x), kSizeRange.Min, kSizeRange.Max);
  sizing.SizeY = WholeNumber(option, text.substr(x + 1), kSizeRange.Min, kSizeRange.Max);
}

int ResolutionIndex(const std::string& text) {
  const long double wanted = ParseRealValue(text);
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i) {
    const std::string_view entry = kResolutionEntries[i];
    if (wanted != 0 && ParseRealValue(entry.substr(0, entry.find(' '))) == wanted)
      return static_cast<int>(i);
  }
  throw UsageError(
      "--resolution takes one of 5, 4, 3, 2.5, 2, 1.5, 1, 0.75, 0.5, 0.25, 0.2, 0.1; "
      "not '" +
      text + "'");
}

void ApplySettingsFile(const std::string& path, BatchOptions& options) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
    throw UsageError("no settings file " + path);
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

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.empty() ? "/" : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

BatchOptions ParseBatchOptions(const std::vector<std::string>& args, int defaultJobs) {
  BatchOptions options;
  options.Jobs = defaultJobs < 1 ? 1 : defaultJobs;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--settings") ApplySettingsFile(args[i + 1], options);

  std::vector<std::string> folders;
  bool onlyFolders = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (onlyFolders || arg.empty() || arg[0] != '-' || arg == "-") {
      folders.push_back(arg);
    } else if (arg == "--") {
      onlyFolders = true;
    } else if (arg == "--help") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--settings") {
      value();  // applied above
    } else if (arg == "--resolution") {
      options.Sizing.Mode = SizingMode::smResolution;
      options.Sizing.ResolutionIndex = ResolutionIndex(value());
    } else if (arg == "--percent") {
      options.Sizing.Mode = SizingMode::smPercent;
      options.Sizing.Percent = WholeNumber(arg, value(), kPercentRange.Min, kPercentRange.Max);
    } else if (arg == "--size") {
      options.Sizing.Mode = SizingMode::smSize;
      Box(arg, value(), options.Sizing);
    } else if (arg == "--max") {
      options.Sizing.Mode = SizingMode::smMaximum;
      Box(arg, value(), options.Sizing);
    } else if (arg == "--enlarge") {
      options.Sizing.CanEnlarge = true;
    } else if (arg == "--quality") {
      options.Quality = WholeNumber(arg, value(), kQualityRange.Min, kQualityRange.Max);
    } else if (arg == "--replace") {
      options.Replace = ReplaceMode::Always;
    } else if (arg == "--no-replace") {
      options.Replace = ReplaceMode::Never;
    } else if (arg == "--dry-run") {
      options.DryRun = true;
    } else if (arg == "--quiet") {
      options.Quiet = true;
    } else if (arg == "--jobs") {
      options.Jobs = WholeNumber(arg, value(), 1, 256);
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (options.Help || options.Version) return options;
  if (folders.size() > 2) throw UsageError("too many folders: " + folders[2]);
  if (folders.size() == 2) {
    options.SourceDir = folders[0];
    options.TargetDir = folders[1];
  } else if (!(folders.empty() && !options.SourceDir.empty() && !options.TargetDir.empty())) {
    throw UsageError("give a source folder and a target folder");
  }
  if (!IsFolder(options.SourceDir)) throw UsageError("no source folder " + options.SourceDir);
  return options;
}

}  // namespace imbrix
