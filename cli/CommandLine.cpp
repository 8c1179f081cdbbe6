#include "cli/CommandLine.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>

#include "cli/ByteSize.h"
#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"
#include "platform/SettingsLocation.h"
#include "settings/Settings.h"

namespace imbrix {
namespace {

// One option of the table that gives the parser, --help and the completion.
struct Option {
  std::string Name;   // "--quality"; empty for a heading of --help
  char Short = 0;     // 'j' for -j
  std::string Value;  // what the value is called in --help ("N"); empty for a flag
  std::string Help;   // one paragraph, wrapped by --help; a heading's text
  std::function<void(CommandLine&, const std::string& value)> Apply;
  // The completion of the value: "-f" a file, or the words it takes; empty for none.
  std::string Completion;
  bool First = false;  // applied before every other option, wherever it stands
};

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

// "2,5 MPix" -> "2.5"
std::string ResolutionValue(std::string_view entry) {
  std::string value(entry.substr(0, entry.find(' ')));
  for (char& c : value)
    if (c == ',') c = '.';
  return value;
}

// "5, 4, ... 0.2 or 0.1", or joined by blanks for the completion.
std::string ResolutionValues(bool forPeople) {
  std::string list;
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i) {
    if (i > 0) list += !forPeople ? " " : i + 1 == kResolutionEntries.size() ? " or " : ", ";
    list += ResolutionValue(kResolutionEntries[i]);
  }
  return list;
}

int ResolutionIndex(const std::string& text) {
  const long double wanted = ParseRealValue(text);
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i)
    if (wanted != 0 && ParseRealValue(ResolutionValue(kResolutionEntries[i])) == wanted)
      return static_cast<int>(i);
  throw UsageError("--resolution takes one of " + ResolutionValues(true) + "; not '" + text + "'");
}

std::string Range(ValueRange range) {
  return std::to_string(range.Min) + " to " + std::to_string(range.Max);
}

bool IsMissing(const std::string& path) {
  try {
    FileStream::OpenRead(path);
  } catch (const IoFailure& failure) {
    return failure.ErrorNumber() == ENOENT;
  }
  return false;
}

void ApplySettingsFile(const std::string& path, CommandLine& line) {
  if (IsMissing(path)) throw UsageError("no settings file " + path);
  const ProfileFile file(path);
  if (!file.ReadFailure().empty())
    throw UsageError("cannot read settings file " + path + ": " + file.ReadFailure());
  ApplySettings(ReadSettings(file), line.Run);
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
  option.Completion = std::move(completion);
  return option;
}

// A flag that does more than set a field.
Option Action(std::string name, std::string help,
              std::function<void(CommandLine&, const std::string&)> apply) {
  return Valued(std::move(name), 0, {}, std::move(help), std::move(apply));
}

// Applied before every other option, wherever it stands.
Option First(Option option) {
  option.First = true;
  return option;
}

std::string Pattern(const std::string& option, const std::string& value) {
  if (value.empty() || value.find('\0') != std::string::npos)
    throw UsageError(option + " takes a pattern such as '*.jpg' or 'raw/'");
  return value;
}

std::uint64_t MaxBytes(const std::string& value) {
  const std::optional<std::uint64_t> bytes = ParseByteSize(value);
  // Below a kilobyte no JPEG with its tables fits.
  if (!bytes || *bytes < 1000)
    throw UsageError("--max-bytes takes a size of at least 1kB, such as 200K, 1.5MB or 2M; not '" +
                     value + "'");
  return *bytes;
}

std::size_t ByteBudget(const std::string& value) {
  const std::optional<std::uint64_t> bytes = ParseByteSize(value);
  if (!bytes || *bytes < (std::uint64_t{1} << 20) || *bytes > SIZE_MAX)
    throw UsageError("--memory takes a size of at least 1M, such as 512M or 2G; not '" + value +
                     "'");
  return static_cast<std::size_t>(*bytes);
}

FormatSet Formats(const std::string& value) {
  FormatSet formats = 0;
  try {
    formats = FormatsNamed(value);
  } catch (const std::invalid_argument& error) {
    throw UsageError("--formats takes jpeg, heic, avif, webp, png or all; " +
                     std::string(error.what()));
  }
  for (int i = 0; i < kImageFormats; ++i) {
    const auto format = static_cast<ImageFormat>(i);
    if ((formats & FormatBit(format)) != 0 && !FormatReadable(format) && value != "all")
      throw UsageError(std::string("this build of imbrix-batch reads no ") + FormatTitle(format) +
                       " files");
    if (!FormatReadable(format)) formats &= ~FormatBit(format);
  }
  return formats;
}

ImageFormat OutputFormat(const std::string& value) {
  const std::optional<ImageFormat> format = FormatNamed(value);
  if (!format ||
      (*format != ImageFormat::Jpeg && *format != ImageFormat::WebP && *format != ImageFormat::Png))
    throw UsageError("--output-format takes jpeg, webp or png; not '" + value + "'");
  if (!FormatWritable(*format))
    throw UsageError(std::string("this build of imbrix-batch writes no ") + FormatTitle(*format) +
                     " files");
  return *format;
}

Rgb Colour(const std::string& value) {
  if (value == "white") return {255, 255, 255};
  if (value == "black") return {0, 0, 0};
  if (value == "grey" || value == "gray") return {128, 128, 128};
  const std::string hex = value.starts_with('#') ? value.substr(1) : value;
  if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb)};
  }
  throw UsageError("--background takes white, black, grey or #RRGGBB; not '" + value + "'");
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options = [] {
    const Settings defaults;
    const std::string defaultResolution = ResolutionValue(
        kResolutionEntries[static_cast<std::size_t>(defaults.Sizing.ResolutionIndex)]);
    return std::vector<Option>{
        Heading("Sizing (one of them; default: --resolution " + defaultResolution + "):"),
        Valued(
            "--resolution", 0, "MPIX",
            "about MPIX megapixels: " + ResolutionValues(true) + " (a decimal comma works too)",
            [](CommandLine& line, const std::string& value) {
              line.Run.Sizing.Mode = SizingMode::smResolution;
              line.Run.Sizing.ResolutionIndex = ResolutionIndex(value);
            },
            ResolutionValues(false)),
        Valued("--percent", 0, "N", "N percent of each side, " + Range(kPercentRange),
               [](CommandLine& line, const std::string& value) {
                 line.Run.Sizing.Mode = SizingMode::smPercent;
                 line.Run.Sizing.Percent =
                     WholeNumber("--percent", value, kPercentRange.Min, kPercentRange.Max);
               }),
        Valued("--size", 0, "WxH", "exactly W x H pixels, " + Range(kSizeRange) + " each",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Sizing.Mode = SizingMode::smSize;
                 Box("--size", value, line.Run.Sizing);
               }),
        Valued("--max", 0, "WxH", "as large as fits into W x H, proportions kept",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Sizing.Mode = SizingMode::smMaximum;
                 Box("--max", value, line.Run.Sizing);
               }),
        Flag("--enlarge", 0, "allow results larger than their source",
             [](CommandLine& line) -> bool& { return line.Run.Sizing.CanEnlarge; }),
        Valued("--quality", 0, "N",
               "JPEG quality, " + Range(kQualityRange) + " (default " +
                   std::to_string(defaults.Quality) + ")",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Quality =
                     WholeNumber("--quality", value, kQualityRange.Min, kQualityRange.Max);
               }),
        Valued(
            "--filter", 0, "NAME",
            "how the pixels are resized: nearest (the default, the window's), box, triangle, "
            "catrom, mitchell or lanczos3. A smooth filter decodes a large photo at 1/2, 1/4 or "
            "1/8 of its size first where the result is small enough, and is faster for it",
            [](CommandLine& line, const std::string& value) {
              const std::optional<Filter> filter = FilterNamed(value);
              if (!filter)
                throw UsageError("--filter takes one of " + FilterNames() + "; not '" + value +
                                 "'");
              line.Run.Output.Scaling = *filter;
            },
            FilterNames()),
        Flag(
            "--no-shrink-on-load", 0,
            "with a smooth filter, decode every photo at its full size: slower, and rarely "
            "visibly sharper",
            [](CommandLine& line) -> bool& { return line.Run.Output.ShrinkOnLoad; }, false),
        Flag("--linear", 0,
             "with a smooth filter, resize in linear light: fine bright detail on dark (stars, "
             "branches against the sky) keeps its brightness. A little slower",
             [](CommandLine& line) -> bool& { return line.Run.Output.LinearLight; }),
        Valued("--max-bytes", 0, "SIZE",
               "make every result at most SIZE, such as 500K or 2M (K, M count in 1024s, kB, "
               "MB in 1000s): the quality is lowered as little as needed, down to "
               "--min-quality, then the pixels are shrunk in steps",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Output.MaxBytes = MaxBytes(value);
               }),
        Valued("--min-quality", 0, "N",
               "the lowest quality --max-bytes may use before it shrinks the pixels (default " +
                   std::to_string(OutputOptions{}.MinQuality) + ")",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Output.MinQuality =
                     WholeNumber("--min-quality", value, kQualityRange.Min, kQualityRange.Max);
               }),
        Flag("--copy-unchanged", 0,
             "copy a photo as it is where its result would have its own size and nothing else "
             "asked would change it (no turning, colour or metadata to drop, within "
             "--max-bytes): no loss from compressing it again",
             [](CommandLine& line) -> bool& { return line.Run.Output.CopyUnchanged; }),
        Heading("Photographs (off by default: results hold the pixels only, as the window's do):"),
        Flag("--auto-orient", 0,
             "turn each photo upright by its EXIF orientation, and size it as it is displayed",
             [](CommandLine& line) -> bool& { return line.Run.Output.AutoOrient; }),
        Flag("--srgb", 0,
             "convert photos with a colour profile (Adobe RGB, Display P3) to sRGB, so that "
             "every viewer shows their colours right",
             [](CommandLine& line) -> bool& { return line.Run.Output.ConvertToSrgb; }),
        Flag("--keep-metadata", 0,
             "copy EXIF (without its thumbnail), colour profile, XMP and comments. Without it "
             "a result carries none of them: no camera data, no GPS position, no dates, which "
             "is safer for sharing",
             [](CommandLine& line) -> bool& { return line.Run.Output.KeepMetadata; }),
        Flag("--keep-date", 0, "give each result its source's modification time",
             [](CommandLine& line) -> bool& { return line.Run.Output.KeepDate; }),
        Heading("Formats (default: JPEG in, progressive JPEG out, as the window's):"),
        Valued(
            "--formats", 0, "LIST",
            "which pictures to take, by their content: jpeg, heic (HEIF), avif, webp, png, "
            "comma-separated, or all. Beyond jpeg every file is read, whatever its name; a "
            "HEIF's own rotation is applied, an animation gives its first frame",
            [](CommandLine& line, const std::string& value) {
              line.Run.Output.Formats = Formats(value);
            },
            "all jpeg heic avif webp png"),
        Valued(
            "--output-format", 0, "FORMAT",
            "jpeg (the default), webp (lossy at --quality) or png; a result's extension "
            "follows its format",
            [](CommandLine& line, const std::string& value) {
              line.Run.Output.Output = OutputFormat(value);
            },
            "jpeg webp png"),
        Flag("--lossless", 0, "with --output-format webp, lossless WebP",
             [](CommandLine& line) -> bool& { return line.Run.Output.Lossless; }),
        Valued(
            "--background", 0, "COLOUR",
            "the colour under transparent pixels of PNG, WebP, HEIF and AVIF sources: "
            "white (the default), black, grey or #RRGGBB",
            [](CommandLine& line, const std::string& value) {
              line.Run.Output.Background = Colour(value);
            },
            "white black grey"),
        Heading("Folders and names (default: SOURCE_FOLDER's own JPEG files, names kept):"),
        Flag("--recursive", 'r',
             "take the subfolders too, at every depth; each result goes to the same path below "
             "TARGET_FOLDER, folders created as needed. A target folder inside the source "
             "folder is never scanned",
             [](CommandLine& line) -> bool& { return line.Run.Scan.Recursive; }),
        Flag("--follow-links", 0,
             "with --recursive, enter links to folders too; a folder is taken once, whatever "
             "links lead to it, and a link back into its own path is left out",
             [](CommandLine& line) -> bool& { return line.Run.Scan.FollowLinks; }),
        Valued("--include", 0, "GLOB",
               "take only files whose path below SOURCE_FOLDER matches GLOB (repeatable: any of "
               "them). As rsync reads them: * and ? stop at /, ** does not, a leading / anchors "
               "at SOURCE_FOLDER, a GLOB without / matches the name",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Scan.Filter.Include.push_back(Pattern("--include", value));
               }),
        Valued("--exclude", 0, "GLOB",
               "leave out files and folders that match GLOB, and all below them (repeatable; a "
               "GLOB ending in / matches folders only). Excluding wins over including",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Scan.Filter.Exclude.push_back(Pattern("--exclude", value));
               }),
        Valued("--name", 0, "PATTERN",
               "name each result by PATTERN, such as '{stem}-{width}x{height}.jpg': fields "
               "{stem}, {ext}, {name}, {width}, {height}, {sizing} (e.g. 50pct, max1600x1200); "
               "{{ and }} for braces. Two photos given one name are reported, never "
               "overwritten",
               [](CommandLine& line, const std::string& value) {
                 try {
                   NamePattern{value};
                 } catch (const std::invalid_argument& error) {
                   throw UsageError("--name '" + value + "': " + error.what());
                 }
                 line.Run.ResultName = value;
               }),
        Heading(""),
        First(Valued(
            "--settings", 0, "FILE", "take every value from an Imbrix settings file first",
            [](CommandLine& line, const std::string& value) { ApplySettingsFile(value, line); },
            "-f")),
        First(Action("--window-settings", "the same with the settings file the Imbrix window uses",
                     [](CommandLine& line, const std::string&) {
                       ApplySettingsFile(WindowSettingsFile(), line);
                     })),
        Action("--replace", "replace existing target files without asking",
               [](CommandLine& line, const std::string&) {
                 line.Run.Replace = ReplacePolicy::Always;
               }),
        Action(
            "--no-replace",
            "never replace existing target files (default: ask on a terminal; without one, "
            "replace nothing)",
            [](CommandLine& line, const std::string&) { line.Run.Replace = ReplacePolicy::Never; }),
        Flag("--update", 'u',
             "write a result only where the target is missing or older than its source (an "
             "older one is replaced without asking)",
             [](CommandLine& line) -> bool& { return line.Run.UpdateOnly; }),
        Flag("--in-place", 0,
             "allow the target folder to be the source folder: the results replace the "
             "originals",
             [](CommandLine& line) -> bool& { return line.InPlace; }),
        Flag("--dry-run", 'n',
             "show each file's sizes and whether its target exists; write nothing",
             [](CommandLine& line) -> bool& { return line.Run.DryRun; }),
        Valued("--jobs", 'j', "N", "process N files at once (default: the number of cores)",
               [](CommandLine& line, const std::string& value) {
                 line.Run.Jobs = WholeNumber("--jobs", value, 1, 256);
               }),
        Valued(
            "--memory", 0, "SIZE",
            "the memory all files may hold at once, such as 512M or 2G (K, M, G count in "
            "1024s, kB, MB, GB in 1000s; default: a quarter of this computer's memory)",
            [](CommandLine& line, const std::string& value) { line.Memory = ByteBudget(value); }),
        Valued(
            "--report", 0, "FILE",
            "write a record of every file to FILE as the run goes: its paths, sizes, bytes, "
            "quality, outcome, reason and milliseconds; JSON Lines, or CSV when FILE ends "
            "in .csv",
            [](CommandLine& line, const std::string& value) {
              if (value.empty()) throw UsageError("--report takes a file name");
              line.ReportPath = value;
            },
            "-f"),
        Flag("--quiet", 'q', "no progress line",
             [](CommandLine& line) -> bool& { return line.Quiet; }),
        Flag("--help", 'h', "show this help", [](CommandLine& line) -> bool& { return line.Help; }),
        Flag("--version", 'V', "show the version",
             [](CommandLine& line) -> bool& { return line.Version; }),
    };
  }();
  return options;
}

const Option* Find(const std::string& name) {
  for (const Option& option : Options())
    if (!option.Name.empty() && option.Name == name) return &option;
  return nullptr;
}

const Option& FindShort(char letter) {
  for (const Option& option : Options())
    if (option.Short != 0 && option.Short == letter) return option;
  throw UsageError("unknown option -" + std::string(1, letter));
}

// One word of the command line: an option with its value where one was given inline, or a
// folder.
struct Word {
  const Option* Opt = nullptr;  // null for a folder or an option's value
  std::string Name;             // as named, for messages
  std::optional<std::string> Value;
  std::string Text;      // as typed
  bool IsValue = false;  // the value of the option before it
};

bool TakesValue(const Word& word) {
  return word.Opt != nullptr && !word.Opt->Value.empty();
}

std::vector<Word> Words(const std::vector<std::string>& args) {
  std::vector<Word> words;
  bool onlyFolders = false;
  for (const std::string& arg : args) {
    if (!words.empty() && TakesValue(words.back()) && !words.back().Value &&
        !words.back().IsValue) {
      words.push_back({nullptr, {}, {}, arg, true});
    } else if (onlyFolders || arg.size() < 2 || arg[0] != '-') {
      words.push_back({nullptr, {}, {}, arg});
    } else if (arg == "--") {
      onlyFolders = true;
    } else if (arg[1] == '-') {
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
  constexpr std::size_t kWidth = 79;
  std::string out = lead, line;
  std::size_t column = lead.size();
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
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n";
      column = 0;
      first = true;
    }
    if (first) {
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

CommandLine ParseCommandLine(const std::vector<std::string>& args, int defaultJobs) {
  CommandLine line;
  ApplySettings(Settings{}, line.Run);
  line.Run.Jobs = defaultJobs < 1 ? 1 : defaultJobs;
  const std::vector<Word> words = Words(args);
  // The value of words[i]: inline, or the next word.
  const auto valueOf = [&words](std::size_t& i) -> std::string {
    if (words[i].Value) return *words[i].Value;
    if (words[i].Opt->Value.empty()) return {};
    if (i + 1 >= words.size() || !words[i + 1].IsValue)
      throw UsageError(words[i].Name + " needs a value");
    return words[++i].Text;
  };
  for (const bool first : {true, false}) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Option* option = words[i].Opt;
      if (option == nullptr) continue;
      if (option->Value.empty() && words[i].Value)
        throw UsageError(words[i].Name + " takes no value");
      const std::string value = valueOf(i);
      if (option->First == first) option->Apply(line, value);
    }
  }

  std::vector<std::string> folders;
  for (const Word& word : words)
    if (word.Opt == nullptr && !word.IsValue) folders.push_back(word.Text);
  if (line.Help || line.Version) return line;
  BatchSettings& run = line.Run;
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
  if (const int error = FolderError(run.SourceDir); error != 0)
    throw UsageError("no source folder " + run.SourceDir + ": " + std::strerror(error));
  if (const std::string file = LevelThatIsNoFolder(run.TargetDir); !file.empty())
    throw UsageError("the target folder " + run.TargetDir + " cannot be created: " + file +
                     " is a file");
  if (run.Scan.FollowLinks && !run.Scan.Recursive)
    throw UsageError("--follow-links goes with --recursive");
  if (run.Output.Scaling == Filter::Nearest && (run.Output.LinearLight || !run.Output.ShrinkOnLoad))
    throw UsageError(std::string(run.Output.LinearLight ? "--linear" : "--no-shrink-on-load") +
                     " goes with a smooth --filter");
  if (run.Output.Lossless && run.Output.Output != ImageFormat::WebP)
    throw UsageError("--lossless goes with --output-format webp");
  if (run.Output.MaxBytes != 0 && run.Output.Output != ImageFormat::Jpeg)
    throw UsageError("--max-bytes goes with JPEG results");
  if (!line.InPlace && !run.DryRun && run.Scan.Recursive &&
      !SameFolder(run.SourceDir, run.TargetDir) && FolderWithin(run.SourceDir, run.TargetDir))
    throw UsageError("the source folder " + run.SourceDir + " lies inside the target folder " +
                     run.TargetDir +
                     ": with --recursive, results could replace original photos. Give "
                     "--in-place to do that on purpose");
  if (!line.InPlace && !run.DryRun && SameFolder(run.SourceDir, run.TargetDir))
    throw UsageError("the target folder " + run.TargetDir + " is the source folder " +
                     run.SourceDir +
                     ": the results would replace the original photos. Give --in-place to "
                     "do that on purpose");
  return line;
}

std::string UsageText() {
  std::string text =
      "Usage: imbrix-batch [OPTION]... SOURCE_FOLDER TARGET_FOLDER\n"
      "Resize every JPEG of SOURCE_FOLDER into TARGET_FOLDER, as progressive JPEGs unless\n"
      "--output-format says otherwise; --formats takes other formats too.\n";
  for (const Option& option : Options()) {
    if (option.Name.empty()) {
      text += '\n';
      if (!option.Help.empty()) text.append(option.Help).append("\n");
      continue;
    }
    std::string lead = "  ";
    if (option.Short != 0) lead.append("-").append(1, option.Short).append(", ");
    lead += option.Name;
    if (!option.Value.empty()) lead.append(" ").append(option.Value);
    text += Wrapped(lead + "  ", option.Help, 22);
  }
  return text +
         "\n"
         "Exit status: 0 when every file was written or declined, 1 when any failed, a\n"
         "folder could not be read, a result is over --max-bytes, the run was cancelled\n"
         "or found no JPEG files, 2 for a usage error, 3 when all went well but lines or\n"
         "the report could not be written (a closed pipe, a full disk), 130 when stopped\n"
         "with Ctrl-C or a signal to end.\n";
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
    if (option.Name.empty()) continue;
    names += (names.empty() ? "" : " ") + option.Name;
    const std::string spelled =
        option.Short != 0 ? option.Name + " | -" + std::string(1, option.Short) : option.Name;
    if (option.Value.empty()) continue;
    if (option.Completion.empty())
      noCompletion += (noCompletion.empty() ? "" : " | ") + spelled;
    else if (option.Completion == "-f")
      script +=
          "    " + spelled + ") mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n";
    else
      script += "    " + spelled + ") mapfile -t COMPREPLY < <(compgen -W \"" + option.Completion +
                "\" -- \"$cur\"); return ;;\n";
  }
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

std::string WindowSettingsFile() {
  const std::string self = ExecutablePath();
  const auto slash = self.rfind(kPathSeparator);
  return SettingsFileFor((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                         kPathSeparator + "imbrix" + kProgramSuffix);
}

}  // namespace imbrix
