/*
 * Builds the one table of batch options that the command line, the settings file, the journal, the
 * window's dialog and --also all read. Each row pairs Apply (text into settings) with Show
 * (settings back into text). Through Owning it also gets Take and Same over the fields it owns,
 * which Reset, IsDefault, DropUnmetOptions and ChoosesOwnPhotos use. MakeRows composes rows from
 * small wrappers that each set a property and return the row. The table is built once, on the
 * first call of OptionRows, and its order is the order of the journal and run lines.
 */
#include "engine/batch/OptionRows.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "engine/batch/ArgumentLine.h"
#include "engine/batch/ByteSize.h"
#include "engine/batch/NamePattern.h"
#include "engine/codecs/FormatTable.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

// Why an option cannot change a result, for the rows that cannot.
constexpr const char* kTakesNotMakes = "which photos are taken, not what they become";
constexpr const char* kWhichTargets = "which targets are written, not what they hold";

// from_chars must consume the whole text: '', ' 5', '+5' and '12x' are all refused, as is any
// value outside min to max inclusive. The message names the option and the range.
int WholeNumber(const std::string& option, const std::string& text, int min, int max) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < min ||
      value > max)
    throw OptionError(option + " takes a whole number from " + std::to_string(min) + " to " +
                      std::to_string(max) + ", not '" + text + "'");
  return value;
}

// Both ends are included, as WholeNumber checks them.
std::string Range(ValueRange range) {
  return std::to_string(range.Min) + " to " + std::to_string(range.Max);
}

// The text is split at the first x or X, so '800x600' gives 800 by 600. In '800x600x2' the height
// part '600x2' is refused, after SizeX is already set.
void Box(const std::string& option, const std::string& text, SizingSettings& sizing) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) throw OptionError(option + " takes WxH, not '" + text + "'");
  sizing.SizeX = WholeNumber(option, text.substr(0, x), kSizeRange.Min, kSizeRange.Max);
  sizing.SizeY = WholeNumber(option, text.substr(x + 1), kSizeRange.Min, kSizeRange.Max);
}

// "5, 4, ... 0.2 or 0.1", or joined by blanks for the completion.
std::string ResolutionValues(bool forPeople) {
  // For people, the last pair is joined by ' or ' and the others by ', '; for the completion,
  // every pair is joined by one blank.
  std::string list;
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i) {
    if (i > 0) list += !forPeople ? " " : i + 1 == kResolutionEntries.size() ? " or " : ", ";
    list += ResolutionValue(kResolutionEntries[i]);
  }
  return list;
}

int ResolutionIndex(const std::string& text) {
  // Numbers are compared, not text, so any spelling that ParseRealValue reads as an entry's value
  // matches it; a value of 0 matches no entry.
  const long double wanted = ParseRealValue(text);
  for (std::size_t i = 0; i < kResolutionEntries.size(); ++i)
    if (wanted != 0 && ParseRealValue(ResolutionValue(kResolutionEntries[i])) == wanted)
      return static_cast<int>(i);
  throw OptionError("--resolution takes one of " + ResolutionValues(true) + "; not '" + text + "'");
}

// The set is built with length 3 so that the NUL is in it beside the newline and carriage return;
// an empty pattern is refused too.
std::string Pattern(const std::string& option, const std::string& value) {
  // A newline would end the pattern's line in the settings file.
  if (value.empty() || value.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
    throw OptionError(option + " takes a pattern such as '*.jpg' or 'raw/'");
  return value;
}

// ParseByteSize reads the units; 999 bytes are refused, and 1000 (1kB) pass.
std::uint64_t MaxBytes(const std::string& value) {
  const std::optional<std::uint64_t> bytes = ParseByteSize(value);
  // Below a kilobyte no JPEG with its tables fits.
  if (!bytes || *bytes < 1000)
    throw OptionError("--max-bytes takes a size of at least 1kB, such as 200K, 1.5MB or 2M; not '" +
                      value + "'");
  return *bytes;
}

// A format that is named but that this build cannot read is an error, except through 'all'. 'all'
// drops such formats without a word, so the returned set holds only formats this build reads.
FormatSet Formats(const std::string& value) {
  FormatSet formats = 0;
  try {
    formats = FormatsNamed(value);
  } catch (const std::invalid_argument& error) {
    throw OptionError("--formats takes " + FormatList(kAllFormats, false, ", ") + " or all; " +
                      std::string(error.what()));
  }
  for (int i = 0; i < kImageFormats; ++i) {
    const auto format = static_cast<ImageFormat>(i);
    if ((formats & FormatBit(format)) != 0 && !FormatReadable(format) && value != "all")
      throw OptionError(std::string("this build of imbrix-batch reads no ") + FormatTitle(format) +
                        " files");
    if (!FormatReadable(format)) formats &= ~FormatBit(format);
  }
  return formats;
}

// Blanks between the names, for the completion.
std::string Words(FormatSet formats) {
  // 'jpeg, png' becomes 'jpeg png'.
  std::string words = FormatList(formats, false, ", ");
  std::erase(words, ',');
  return words;
}

// "JPEG results", "WebP or PNG results": the results an option goes with, by the table.
std::string ResultsIn(bool FormatCodec::*flag) {
  return FormatList(FormatsWhere(flag), true, " or ") + " results";
}

// Two refusals: a name that is no format, or a format that no codec writes, is answered with the
// written formats; a format this build was made without is answered on its own.
ImageFormat OutputFormat(const std::string& value) {
  const std::optional<ImageFormat> format = FormatNamed(value);
  if (!format || !CodecOf(*format).Written)
    throw OptionError("--output-format takes " + FormatList(FormatsWritten(), false, " or ") +
                      "; not '" + value + "'");
  if (!FormatWritable(*format))
    throw OptionError(std::string("this build of imbrix-batch writes no ") + FormatTitle(*format) +
                      " files");
  return *format;
}

JpegLibrary JpegEncoder(const std::string& value) {
  if (value == "libjpeg-turbo") return JpegLibrary::LibjpegTurbo;
  if (value != "jpegli")
    throw OptionError("--encoder takes libjpeg-turbo or jpegli; not '" + value + "'");
  if (!JpegLibraryBuilt(JpegLibrary::Jpegli))
    throw OptionError("this build of imbrix-batch has no jpegli encoder");
  return JpegLibrary::Jpegli;
}

Rgb Colour(const std::string& value) {
  if (value == "white") return {255, 255, 255};
  if (value == "black") return {0, 0, 0};
  if (value == "grey" || value == "gray") return {128, 128, 128};
  // After the names come six hex digits, with or without '#'. '#204080' gives 0x204080, whose
  // shifts and 8-bit casts give 32, 64 and 128.
  const std::string hex = value.starts_with('#') ? value.substr(1) : value;
  if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb)};
  }
  throw OptionError("--background takes white, black, grey or #RRGGBB; not '" + value + "'");
}

// %.17Lg prints whole numbers without a point (1600 gives '1600') and keeps enough digits to read
// the same value back.
std::string Real(long double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.17Lg", value);
  return text;
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

// The value a sizing row shows: its own where its mode is the run's, else nothing.
std::string SizingShown(const BatchSettings& s, SizingMode mode, const std::string& value) {
  return s.Sizing.Mode == mode ? value : std::string();
}

std::string FormatNames(FormatSet formats) {
  std::string names;
  for (int i = 0; i < kImageFormats; ++i)
    if ((formats & FormatBit(static_cast<ImageFormat>(i))) != 0) {
      if (!names.empty()) names += ',';
      names += FormatName(static_cast<ImageFormat>(i));
    }
  return names;
}

// The fields of settings an option sets, each given by a function of the settings (a generic
// lambda, so that it serves const and non-const alike): its Reset and IsDefault.
template <typename... Field>
OptionRow Owning(OptionRow row, Field... field) {
  // Take and Same are set anew on each call, not added to, so a row wrapped twice owns only the
  // fields of the last call. With no fields, Take does nothing and Same is true for any settings.
  row.Take = [field...](BatchSettings& to, const BatchSettings& from) {
    ((field(to) = field(from)), ...);
  };
  row.Same = [field...](const BatchSettings& a, const BatchSettings& b) {
    return ((field(a) == field(b)) && ...);
  };
  return row;
}

// A flag: sets its field to value (true, or false for a --no-... flag).
template <typename Field>
OptionRow Flag(std::string name, char letter, std::string help, Field field, bool value = true) {
  OptionRow row;
  row.Name = std::move(name);
  row.Short = letter;
  row.Help = std::move(help);
  row.Apply = [field, value](BatchSettings& s, const std::string&) { field(s) = value; };
  // Shows 'yes' when the field holds value, so for a --no-... flag (value false) 'yes' means the
  // field is false.
  row.Show = [field, value](const BatchSettings& s) { return YesNo(field(s) == value); };
  return Owning(std::move(row), field);
}

// An option with a value, and the fields of settings it sets.
template <typename... Field>
OptionRow Valued(std::string name, char letter, std::string value, std::string help,
                 std::function<void(BatchSettings&, const std::string&)> apply,
                 std::function<std::string(const BatchSettings&)> show, Field... field) {
  OptionRow row;
  row.Name = std::move(name);
  row.Short = letter;
  row.Value = std::move(value);
  row.Help = std::move(help);
  row.Apply = std::move(apply);
  row.Show = std::move(show);
  return Owning(std::move(row), field...);
}

// One of the sizings: a run has one.
OptionRow OneSizing(OptionRow row) {
  // Marks the row as a sizing without adding fields; the row's own Owning call already covers the
  // mode where it sets one.
  row.Sizing = true;
  return row;
}

// A sizing of the window's: its mode and the values of it.
template <typename... Field>
OptionRow Sizing(OptionRow row, Field... field) {
  // Adds the mode to the fields given, so a sizing row counts as default only where the mode is
  // the default too.
  row.Sizing = true;
  return Owning(
      std::move(row), [](auto& s) -> auto& { return s.Sizing.Mode; }, field...);
}

// A sizing mode that takes a box, W x H: --size and --max, and the exact box filled or padded.
OptionRow BoxRow(std::string name, SizingMode mode, std::string help, Fit fit = Fit::Stretch) {
  // The apply sets Fit only for smSize. --size, --fill and --pad share that mode and differ by
  // Fit, while --max leaves Fit as it was.
  OptionRow row = Valued(
      name, 0, "WxH", std::move(help),
      [name, mode, fit](BatchSettings& s, const std::string& value) {
        s.Sizing.Mode = mode;
        Box(name, value, s.Sizing);
        if (mode == SizingMode::smSize) s.Output.Fit = fit;
      },
      [mode, fit](const BatchSettings& s) {
        // For the smSize rows, a Fit other than this row's means another of the three was chosen,
        // so this row shows ''.
        if (mode == SizingMode::smSize && s.Output.Fit != fit) return std::string();
        return SizingShown(s, mode, Real(s.Sizing.SizeX) + "x" + Real(s.Sizing.SizeY));
      });
  // Valued was given no fields, so until one of the Owning calls below, Take does nothing and Same
  // is always true.
  row.Sizing = true;
  // Fill and pad take the window's exact size otherwise: how it is taken is theirs.
  if (fit != Fit::Stretch)
    return Owning(
        std::move(row), [](auto& s) -> auto& { return s.Output.Fit; });
  // --size and --max own the mode and both sides; --fill and --pad own Fit only, through the call
  // above.
  return Sizing(
      std::move(row), [](auto& s) -> auto& { return s.Sizing.SizeX; },
      [](auto& s) -> auto& { return s.Sizing.SizeY; });
}

// The parser's std::invalid_argument is rewrapped as an OptionError that names the option and
// lists every group.
MetadataGroups Groups(const std::string& option, const std::string& value) {
  try {
    return MetadataGroupsNamed(value);
  } catch (const std::invalid_argument& error) {
    throw OptionError(option + " takes groups of " + AllMetadataGroupNames() +
                      ", comma-separated; " + error.what());
  }
}

Gravity GravityValue(const std::string& value) {
  if (const std::optional<Gravity> gravity = GravityNamed(value)) return *gravity;
  throw OptionError("--gravity takes " + GravityNames() + "; not '" + value + "'");
}

// What a result is made of: enters the journal.
OptionRow Changes(OptionRow row, std::string journalKey, std::string example,
                  std::string settingsKeys) {
  // In this table a journal key is set only here, and JournalSettings and VersionOneSettings read
  // only rows that have one.
  row.Kind = OptionKind::Result;
  row.JournalKey = std::move(journalKey);
  row.Example = std::move(example);
  row.SettingsKeys = std::move(settingsKeys);
  return row;
}

// Cannot change a result, and why: it chooses the files, or shapes the run.
OptionRow Keeps(OptionRow row, OptionKind kind, std::string because, std::string example = {}) {
  // Sets the scope to the run. OfScope applied after Keeps overrides it, as for --name (Result)
  // and --jobs (Machine).
  row.Kind = kind;
  row.Scope = OptionScope::Run;
  row.SameResultBecause = std::move(because);
  row.Example = std::move(example);
  return row;
}

// Whose it is, where the kind does not say: an option that chooses the photos or shapes the run
// is the run's, one that changes a result is each result's.
OptionRow OfScope(OptionScope scope, OptionRow row) {
  row.Scope = scope;
  return row;
}

// Groups of metadata it keeps or strips: a list it cannot take keeps none, never all.
OptionRow KeepsNoneWhenRefused(OptionRow row) {
  row.WhenRefused = [](BatchSettings& s) { s.Output.KeepMetadata = false; };
  return row;
}

// Changes a result, and yet a source copied as it is (--copy-unchanged) is that result: why.
OptionRow CopiedAsItIs(OptionRow row, std::string because) {
  row.CopiedBecause = std::move(because);
  return row;
}

// A whole number of range.
OptionRow Ranged(OptionRow row, ValueRange range) {
  row.Range = range;
  return row;
}

// Offered in the window's Options dialog under caption.
OptionRow Offered(OptionRow row, std::string caption) {
  row.Caption = std::move(caption);
  return row;
}

// Kept in the settings file under key.
OptionRow Stored(OptionRow row, std::string key) {
  row.SettingsKeys = std::move(key);
  return row;
}

// A repeatable pattern option's patterns, one a line.
std::string Lines(const std::vector<std::string>& patterns) {
  std::string text;
  // {'*.jpg', 'raw/'} gives '*.jpg' and 'raw/' on two lines; an empty list gives ''.
  for (const std::string& pattern : patterns) text += (text.empty() ? "" : "\n") + pattern;
  return text;
}

// Chooses the photos by their content, and so the names of their results: journaled as what
// changes a result is, and the run's.
OptionRow Choosing(OptionRow row) {
  // Applied over Changes, it keeps the journal key while making the row a Photos row of the run,
  // so the row counts for ChoosesOwnPhotos.
  row.Kind = OptionKind::Photos;
  row.Scope = OptionScope::Run;
  return row;
}

OptionRow Needing(OptionRow row, std::string text, std::function<bool(const BatchSettings&)> met) {
  // Needs add up: --gravity, wrapped twice, must meet both conditions.
  row.Needs.push_back({std::move(text), std::move(met)});
  return row;
}

std::vector<OptionRow> MakeRows() {
  // The default sizing's resolution entry names the default in the sizing group's heading.
  const SizingSettings sizing;
  const std::string defaultResolution =
      ResolutionValue(kResolutionEntries[static_cast<std::size_t>(sizing.ResolutionIndex)]);
  const auto smooth = [](const BatchSettings& s) { return s.Output.Scaling != Filter::Nearest; };
  // What is kept of the metadata: nothing where none is.
  const auto keepsMetadata = [](const BatchSettings& s) { return s.Output.KeepMetadata; };
  std::vector<OptionRow> rows;
  // Stamps each row with its heading and appends it, so the order of the group calls below is the
  // table's order.
  const auto group = [&rows](const std::string& heading, std::vector<OptionRow> members) {
    for (OptionRow& row : members) {
      row.Group = heading;
      rows.push_back(std::move(row));
    }
  };

  OptionRow resolution = Valued(
      "--resolution", 0, "MPIX",
      "about MPIX megapixels: " + ResolutionValues(true) + " (a decimal comma works too)",
      [](BatchSettings& s, const std::string& value) {
        // Apply sets both the mode and the index, and the row owns both fields, so IsDefault and
        // Reset cover both.
        s.Sizing.Mode = SizingMode::smResolution;
        s.Sizing.ResolutionIndex = ResolutionIndex(value);
      },
      [](const BatchSettings& s) {
        // An index outside the table shows 'none' instead of reading past it.
        const int i = s.Sizing.ResolutionIndex;
        return SizingShown(s, SizingMode::smResolution,
                           i >= 0 && i < static_cast<int>(kResolutionEntries.size())
                               ? ResolutionValue(kResolutionEntries[static_cast<std::size_t>(i)])
                               : "none");
      },
      [](auto& s) -> auto& { return s.Sizing.Mode; },
      [](auto& s) -> auto& { return s.Sizing.ResolutionIndex; });
  // The completion gets the values joined by blanks; the help gets them joined for people.
  resolution.Completion = ResolutionValues(false);
  OptionRow filter = Valued(
      "--filter", 0, "NAME",
      "how the pixels are resized: nearest (the default, the window's), box, triangle, "
      "catrom, mitchell or lanczos3. A smooth filter decodes a large photo at 1/2, 1/4 or "
      "1/8 of its size first where the result is small enough, and is faster for it",
      [](BatchSettings& s, const std::string& value) {
        const std::optional<Filter> filter = FilterNamed(value);
        if (!filter)
          throw OptionError("--filter takes one of " + FilterNames() + "; not '" + value + "'");
        s.Output.Scaling = *filter;
      },
      [](const BatchSettings& s) { return std::string(FilterName(s.Output.Scaling)); },
      [](auto& s) -> auto& { return s.Output.Scaling; });
  filter.Completion = FilterNames();
  // One dialog choice for each entry of the filter table, by name and title.
  for (const FilterEntry& entry : FilterTable())
    filter.Choices.push_back({entry.Name, entry.Title});
  filter.Caption = "Resize with";
  // Its need, set where it joins the group below, is an output format whose codec has SizeSearch.
  OptionRow maxBytes = Valued(
      "--max-bytes", 0, "SIZE",
      "make every result at most SIZE, such as 500K or 2M (K, M count in 1024s, kB, "
      "MB in 1000s): the quality is lowered as little as needed, down to "
      "--min-quality, then the pixels are shrunk in steps",
      [](BatchSettings& s, const std::string& value) { s.Output.MaxBytes = MaxBytes(value); },
      [](const BatchSettings& s) { return std::to_string(s.Output.MaxBytes); },
      [](auto& s) -> auto& { return s.Output.MaxBytes; });
  maxBytes.ReportColumns = "bytes_out, quality, encodes";
  maxBytes.Caption = "At most, per result";
  OptionRow copyUnchanged = Flag(
      "--copy-unchanged", 0,
      "copy a photo as it is where its result would have its own size and nothing else "
      "asked would change it (no turning, colour or metadata to drop, within "
      "--max-bytes): no loss from compressing it again",
      [](auto& s) -> auto& { return s.Output.CopyUnchanged; });
  copyUnchanged.ReportColumns = "outcome (copied)";
  OptionRow quality = Valued(
      "--quality", 0, "N",
      "JPEG quality, " + Range(kQualityRange) + " (default " + std::to_string(kDefaultQuality) +
          ")",
      [](BatchSettings& s, const std::string& value) {
        s.Quality = WholeNumber("--quality", value, kQualityRange.Min, kQualityRange.Max);
      },
      [](const BatchSettings& s) { return std::to_string(s.Quality); },
      [](auto& s) -> auto& { return s.Quality; });
  quality.ReportColumns = "quality";
  quality.Range = kQualityRange;

  OptionRow gravity = Valued(
      "--gravity", 0, "WHERE",
      "where --fill crops and --pad places the photo: centre (the default), north, northeast, "
      "east, southeast, south, southwest, west, northwest, or entropy (--fill only: the part "
      "with the most detail, trimmed from the plainer side)",
      [](BatchSettings& s, const std::string& value) { s.Output.Anchor = GravityValue(value); },
      [](const BatchSettings& s) { return std::string(GravityName(s.Output.Anchor)); },
      [](auto& s) -> auto& { return s.Output.Anchor; });
  gravity.Completion = GravityNames();
  // Every enumerator from 0 up to Entropy is offered, and Entropy alone gets its own title.
  for (int i = 0; i <= static_cast<int>(Gravity::Entropy); ++i) {
    const char* name = GravityName(static_cast<Gravity>(i));
    gravity.Choices.push_back(
        {name, static_cast<Gravity>(i) == Gravity::Entropy ? "the most detail (fill only)" : name});
  }
  gravity.Caption = "Where";
  // The sizing rows set Sizing, which marks the options of which a run has one. Each of them sets
  // the mode in its apply.
  group(
      "Sizing (one of them; default: --resolution " + defaultResolution + "):",
      {
          Changes(OneSizing(resolution), "resolution", "2.5",
                  "RESIZE/IsResolution, RESIZE/Resolution"),
          Changes(OneSizing(Ranged(
                      Valued(
                          "--percent", 0, "N", "N percent of each side, " + Range(kPercentRange),
                          [](BatchSettings& s, const std::string& value) {
                            s.Sizing.Mode = SizingMode::smPercent;
                            s.Sizing.Percent = WholeNumber("--percent", value, kPercentRange.Min,
                                                           kPercentRange.Max);
                          },
                          [](const BatchSettings& s) {
                            return SizingShown(s, SizingMode::smPercent, Real(s.Sizing.Percent));
                          },
                          [](auto& s) -> auto& { return s.Sizing.Mode; },
                          [](auto& s) -> auto& { return s.Sizing.Percent; }),
                      kPercentRange)),
                  "percent", "30", "RESIZE/IsPercent, RESIZE/Percent"),
          Changes(BoxRow("--size", SizingMode::smSize,
                         "exactly W x H pixels, " + Range(kSizeRange) + " each"),
                  "size", "800x600", "RESIZE/IsSize, RESIZE/SizeX, RESIZE/SizeY"),
          Changes(BoxRow("--max", SizingMode::smMaximum,
                         "as large as fits into W x H, proportions kept"),
                  "max", "1600x1200", "RESIZE/IsMaximum, RESIZE/SizeX, RESIZE/SizeY"),
          Offered(
              Changes(BoxRow("--fill", SizingMode::smSize,
                             "exactly W x H pixels, proportions kept: scaled to cover the box "
                             "(enlarged where it must be) and cropped to it, where --gravity says",
                             Fit::Fill),
                      "fill", "800x800", "OPTIONS/Fill"),
              "Constant size"),

          Changes(BoxRow("--pad", SizingMode::smSize,
                         "exactly W x H pixels, proportions kept: scaled to fit inside the box "
                         "(enlarged only with --enlarge) on a border of --background, placed "
                         "where --gravity says",
                         Fit::Pad),
                  "pad", "800x800", "OPTIONS/Pad"),
          Needing(
              Needing(Changes(gravity, "gravity", "entropy", "OPTIONS/Gravity"), "--fill or --pad",
                      [](const BatchSettings& s) {
                        // --gravity needs an exact box that is filled or padded; with --size's
                        // Stretch there is nothing to crop or place.
                        return s.Sizing.Mode == SizingMode::smSize && s.Output.Fit != Fit::Stretch;
                      }),
              "--fill where it is entropy, which picks what to crop",
              [](const BatchSettings& s) {
                // Entropy picks what to crop, so it needs Fill as well; any other gravity passes
                // this need.
                return s.Output.Anchor != Gravity::Entropy || s.Output.Fit == Fit::Fill;
              }),
          Changes(Flag(
                      "--enlarge", 0, "allow results larger than their source",
                      [](auto& s) -> auto& { return s.Sizing.CanEnlarge; }),
                  "enlarge", "", "PROCESS/CanUpSize"),
          CopiedAsItIs(Changes(quality, "quality", "75", "PROCESS/Quality"),
                       "a quality is that of a new encode, which a copy spares"),
          Changes(filter, "filter", "lanczos3", "OPTIONS/Filter"),
          Needing(Changes(Flag(
                              "--no-shrink-on-load", 0,
                              "with a smooth filter, decode every photo at its full size: "
                              "slower, and rarely visibly sharper",
                              [](auto& s) -> auto& { return s.Output.ShrinkOnLoad; }, false),
                          "full-decode", "", "OPTIONS/NoShrinkOnLoad"),
                  "a smooth --filter", smooth),
          Needing(
              Offered(
                  Changes(Flag(
                              "--linear", 0,
                              "with a smooth filter, resize in linear light: fine bright detail "
                              "on dark (stars, branches against the sky) keeps its "
                              "brightness. A little slower",
                              [](auto& s) -> auto& { return s.Output.LinearLight; }),
                          "linear", "", "OPTIONS/LinearLight"),
                  "Resize in linear light"),
              "a smooth --filter", smooth),
          Offered(Changes(Flag(
                              "--sharpen", 0,
                              "sharpen each result a little after a reduction, more the more it "
                              "was reduced (up to an unsharp mask of 0.75 at sigma 0.75 from a "
                              "quarter down), not at all where it was enlarged",
                              [](auto& s) -> auto& { return s.Output.Sharpen; }),
                          "sharpen", "", "OPTIONS/Sharpen"),
                  "Sharpen after reducing"),
          Needing(Changes(maxBytes, "max-bytes", "500K", "OPTIONS/MaxBytes"),
                  ResultsIn(&FormatCodec::SizeSearch),
                  [](const BatchSettings& s) { return CodecOf(s.Output.Output).SizeSearch; }),
          Changes(
              Ranged(Valued(
                         "--min-quality", 0, "N",
                         "the lowest quality --max-bytes may use before it shrinks the pixels "
                         "(default " +
                             std::to_string(OutputOptions{}.MinQuality) + ")",
                         [](BatchSettings& s, const std::string& value) {
                           s.Output.MinQuality = WholeNumber("--min-quality", value,
                                                             kQualityRange.Min, kQualityRange.Max);
                         },
                         [](const BatchSettings& s) { return std::to_string(s.Output.MinQuality); },
                         [](auto& s) -> auto& { return s.Output.MinQuality; }),
                     kQualityRange),
              "min-quality", "60", "OPTIONS/MinQuality"),
          Changes(copyUnchanged, "copy", "", "OPTIONS/CopyUnchanged"),
      });
  group(
      "Photographs (off by default: results hold the pixels only, as the window's do):",
      {
          Offered(Changes(Flag(
                              "--auto-orient", 0,
                              "turn each photo upright by its EXIF orientation, and size it as it "
                              "is displayed",
                              [](auto& s) -> auto& { return s.Output.AutoOrient; }),
                          "auto-orient", "", "OPTIONS/AutoOrient"),
                  "Turn photos upright by the camera's orientation"),
          Offered(
              Changes(Flag(
                          "--srgb", 0,
                          "convert photos with a colour profile (Adobe RGB, Display P3) to sRGB, "
                          "so that every viewer shows their colours right",
                          [](auto& s) -> auto& { return s.Output.ConvertToSrgb; }),
                      "srgb", "", "OPTIONS/ConvertToSrgb"),
              "Convert colours to sRGB"),
          Offered(
              CopiedAsItIs(
                  Changes(
                      Flag(
                          "--keep-metadata", 0,
                          "copy EXIF (without its thumbnail), colour profile, XMP and comments. "
                          "Without it a result carries none of them: no camera data, no GPS "
                          "position, no dates, which is safer for sharing",
                          [](auto& s) -> auto& { return s.Output.KeepMetadata; }),
                      "keep-metadata", "", "OPTIONS/KeepMetadata"),
                  "the source's own bytes keep all it holds"),
              "Keep camera data (EXIF, XMP, comments)"),
          Offered(
              Changes(
                  Ranged(Valued(
                             "--dpi", 0, "N",
                             "give each result a print resolution of N dots per inch, " +
                                 Range(kDpiRange) +
                                 ", where its format keeps one (JPEG's JFIF and EXIF, PNG's "
                                 "pHYs, WebP's EXIF); without it a result says what its "
                                 "encoder writes by default",
                             [](BatchSettings& s, const std::string& value) {
                               s.Output.Dpi =
                                   WholeNumber("--dpi", value, kDpiRange.Min, kDpiRange.Max);
                             },
                             [](const BatchSettings& s) { return std::to_string(s.Output.Dpi); },
                             [](auto& s) -> auto& { return s.Output.Dpi; }),
                         kDpiRange),
                  "dpi", "300", "OPTIONS/Dpi"),
              "Print resolution"),
          // Offered as its most asked-for group: camera data without the place it was taken.
          Offered(
              KeepsNoneWhenRefused(Needing(
                  Changes(
                      Valued(
                          "--strip", 0, "LIST",
                          "keep metadata (as --keep-metadata) but these groups: gps (the "
                          "position, from EXIF and XMP, and the place in words: city, "
                          "country, location), camera (make, model, lens, serial "
                          "numbers, maker notes), dates, copyright (artist and rights), exif "
                          "(all of EXIF), xmp, comment, icc (the colour profile: colours may then "
                          "show wrong). Artist and copyright stay unless named",
                          [](BatchSettings& s, const std::string& value) {
                            // The list is parsed first, so a refused list changes nothing here.
                            // Then metadata keeping is turned on and the groups are added to those
                            // already stripped, so two --strip options add up.
                            const MetadataGroups groups = Groups("--strip", value);
                            s.Output.KeepMetadata = true;
                            s.Output.Strip |= groups;
                          },
                          [](const BatchSettings& s) { return MetadataGroupNames(s.Output.Strip); },
                          [](auto& s) -> auto& { return s.Output.Strip; }),
                      "strip", "gps,camera", "OPTIONS/Strip"),
                  "--keep-metadata", keepsMetadata)),
              "Leave out the location (GPS and place names)"),
          KeepsNoneWhenRefused(Needing(
              Changes(Valued(
                          "--keep", 0, "LIST",
                          "keep these groups of metadata only, of exif, gps, camera, dates, "
                          "copyright, xmp and comment (camera and dates are parts of exif); the "
                          "colour profile stays unless --strip icc",
                          [](BatchSettings& s, const std::string& value) {
                            // The colour profile group is always added, so --keep exif still keeps
                            // the profile. Unlike --strip, a second --keep replaces the first.
                            const MetadataGroups groups = Groups("--keep", value) | kIccGroup;
                            s.Output.KeepMetadata = true;
                            s.Output.KeepOnly = groups;
                          },
                          [](const BatchSettings& s) {
                            // Where KeepOnly is kAllMetadata the row shows '', as an unset --keep
                            // does.
                            return s.Output.KeepOnly == kAllMetadata
                                       ? std::string()
                                       : MetadataGroupNames(s.Output.KeepOnly);
                          },
                          [](auto& s) -> auto& { return s.Output.KeepOnly; }),
                      "keep", "copyright,icc", "OPTIONS/Keep"),
              "--keep-metadata", keepsMetadata)),
          Offered(Changes(Flag(
                              "--keep-date", 0, "give each result its source's modification time",
                              [](auto& s) -> auto& { return s.Output.KeepDate; }),
                          "keep-date", "", "OPTIONS/KeepDate"),
                  "Keep the photos' file dates"),
      });

  OptionRow formats = Valued(
      "--formats", 0, "LIST",
      "which pictures to take, by their content: " + FormatList(kAllFormats, false, ", ") +
          " (heif for heic), comma-separated, or all. Beyond jpeg every file is read, whatever "
          "its name; a HEIF's own rotation is applied, an animation gives its first frame",
      [](BatchSettings& s, const std::string& value) { s.Output.Formats = Formats(value); },
      [](const BatchSettings& s) { return FormatNames(s.Output.Formats); },
      [](auto& s) -> auto& { return s.Output.Formats; });
  formats.Completion = "all " + Words(kAllFormats);
  formats.Caption = "Read";
  OptionRow output = Valued(
      "--output-format", 0, "FORMAT",
      FormatList(FormatsWritten(), false, " or ") +
          " (default jpeg), lossy at --quality where the format is; a result's extension "
          "follows its format",
      [](BatchSettings& s, const std::string& value) { s.Output.Output = OutputFormat(value); },
      [](const BatchSettings& s) { return std::string(FormatName(s.Output.Output)); },
      [](auto& s) -> auto& { return s.Output.Output; });
  output.Completion = Words(FormatsWritten());
  // The dialog offers only formats FormatWritable allows for this build, while the help lists
  // every format in FormatsWritten.
  for (int i = 0; i < kImageFormats; ++i)
    if (const auto format = static_cast<ImageFormat>(i); FormatWritable(format))
      output.Choices.push_back({FormatName(format), FormatTitle(format)});
  output.Caption = "Write";
  OptionRow encoder = Valued(
      "--encoder", 0, "NAME",
      "which library writes JPEG results: libjpeg-turbo (the default, the window's bytes) or "
      "jpegli, the same look in a quarter fewer bytes at web qualities, 15 % fewer near "
      "visually lossless, at about the same speed (bench/ENCODERS.md). jpegli reads "
      "--quality on its own scale, named as libjpeg's (90 is its distance 1, about the limit "
      "of a visible difference): compare results by their look, not by the number",
      [](BatchSettings& s, const std::string& value) {
        s.Output.Encoding.Jpeg = JpegEncoder(value);
      },
      [](const BatchSettings& s) {
        return std::string(s.Output.Encoding.Jpeg == JpegLibrary::Jpegli ? "jpegli"
                                                                         : "libjpeg-turbo");
      },
      [](auto& s) -> auto& { return s.Output.Encoding.Jpeg; });
  encoder.Completion = "libjpeg-turbo jpegli";
  encoder.Choices.push_back({"libjpeg-turbo", "libjpeg-turbo (the window's bytes)"});
  // jpegli is offered only in builds that have it, and JpegEncoder refuses it otherwise.
  if (JpegLibraryBuilt(JpegLibrary::Jpegli))
    encoder.Choices.push_back({"jpegli", "jpegli (fewer bytes, the same look)"});
  encoder.Caption = "JPEG by";
  OptionRow background = Valued(
      "--background", 0, "COLOUR",
      "the colour under the transparent pixels of a source: white (the default), black, grey "
      "or #RRGGBB. Without it " +
          FormatList(FormatsKeepingAlpha(), true, " and ") +
          " results keep the source's transparency; with it they are flat on the colour too",
      [](BatchSettings& s, const std::string& value) { s.Output.Background = Colour(value); },
      [](const BatchSettings& s) {
        // No background shows ''. A set one shows lowercase '#rrggbb', seven characters and a NUL:
        // {32, 64, 128} gives '#204080'.
        if (!s.Output.Background) return std::string();
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", s.Output.Background->R,
                      s.Output.Background->G, s.Output.Background->B);
        return std::string(text);
      },
      [](auto& s) -> auto& { return s.Output.Background; });
  background.Completion = "white black grey";
  group(
      "Formats (default: JPEG in, progressive JPEG out, as the window's):",
      {
          Choosing(Changes(formats, "formats", "jpeg,png", "OPTIONS/Formats")),
          Changes(output, "output", "webp", "OPTIONS/OutputFormat"),
          Needing(CopiedAsItIs(Changes(encoder, "encoder", "jpegli", "OPTIONS/Encoder"),
                               "the library is that of a new encode, which a copy spares"),
                  ResultsIn(&FormatCodec::LibraryChoice),
                  [](const BatchSettings& s) { return CodecOf(s.Output.Output).LibraryChoice; }),
          Needing(
              Changes(Flag(
                          "--lossless", 0,
                          "with --output-format " +
                              FormatList(FormatsWhere(&FormatCodec::Lossless), false, " or ") +
                              ", lossless results",
                          [](auto& s) -> auto& { return s.Output.Encoding.Lossless; }),
                      "lossless", "", "OPTIONS/Lossless"),
              "--output-format " + FormatList(FormatsWhere(&FormatCodec::Lossless), false, " or "),
              [](const BatchSettings& s) { return CodecOf(s.Output.Output).Lossless; }),
          Changes(background, "background", "#204080", "OPTIONS/Background"),
      });

  OptionRow also = Valued(
      "--also", 0, "OPTIONS",
      "make one more result of each photo, from the run's options with OPTIONS over them: "
      "sizing, quality, filter, format, metadata, --name, and --to FOLDER (default "
      "TARGET_FOLDER), e.g. --also '--max 320x320 --quality 80 --to thumbs' (repeatable). "
      "Each photo is read once, each result is the bytes a run of its own would write, and "
      "each is asked about, kept up to date and reported on its own",
      [](BatchSettings& s, const std::string& value) {
        // Checks the one text on a copy whose Also holds it alone, through the same ResultsOfRun
        // the run uses, so a bad --also fails where it is given. Only after that check is it added
        // to the run's list.
        BatchSettings result = s;
        result.Also = {value};
        ResultsOfRun(result);  // an option it cannot take is said where it is given
        s.Also.push_back(value);
      },
      [](const BatchSettings& s) { return Lines(s.Also); },
      [](auto& s) -> auto& { return s.Also; });
  also.Repeatable = true;
  also.Caption = "More results of each photo";
  OptionRow include = Valued(
      "--include", 0, "GLOB",
      "take only files whose path below SOURCE_FOLDER matches GLOB (repeatable: any of "
      "them). As rsync reads them: * and ? stop at /, ** does not, a leading / anchors "
      "at SOURCE_FOLDER, a GLOB without / matches the name",
      [](BatchSettings& s, const std::string& value) {
        s.Scan.Filter.Include.push_back(Pattern("--include", value));
      },
      [](const BatchSettings& s) { return Lines(s.Scan.Filter.Include); },
      [](auto& s) -> auto& { return s.Scan.Filter.Include; });
  include.Repeatable = true;
  OptionRow exclude = Valued(
      "--exclude", 0, "GLOB",
      "leave out files and folders that match GLOB, and all below them (repeatable; a "
      "GLOB ending in / matches folders only). Excluding wins over including",
      [](BatchSettings& s, const std::string& value) {
        s.Scan.Filter.Exclude.push_back(Pattern("--exclude", value));
      },
      [](const BatchSettings& s) { return Lines(s.Scan.Filter.Exclude); },
      [](auto& s) -> auto& { return s.Scan.Filter.Exclude; });
  exclude.Repeatable = true;
  exclude.Caption = "Leave out";
  group(
      "Folders and names (default: SOURCE_FOLDER's own JPEG files, names kept):",
      {
          Offered(
              Stored(
                  Keeps(Flag(
                            "--recursive", 'r',
                            "take the subfolders too, at every depth; each result goes to the same "
                            "path below TARGET_FOLDER, folders created as needed. A target folder "
                            "inside the source folder is never scanned",
                            [](auto& s) -> auto& { return s.Scan.Recursive; }),
                        OptionKind::Photos, kTakesNotMakes),
                  "OPTIONS/Recursive"),
              "Include subfolders"),
          Needing(
              Stored(Keeps(Flag(
                               "--follow-links", 0,
                               "with --recursive, enter links to folders too; a folder is taken "
                               "once, whatever links lead to it, and a link back into its own "
                               "path is left out. Results may then go through links to folders "
                               "below TARGET_FOLDER as well",
                               [](auto& s) -> auto& { return s.Scan.FollowLinks; }),
                           OptionKind::Photos, kTakesNotMakes),
                     "OPTIONS/FollowLinks"),
              "--recursive", [](const BatchSettings& s) { return s.Scan.Recursive; }),
          Stored(Keeps(include, OptionKind::Photos, kTakesNotMakes, "*.jpg"), "OPTIONS/Include"),
          Stored(Keeps(exclude, OptionKind::Photos, kTakesNotMakes, "raw/"), "OPTIONS/Exclude"),
          Offered(
              Stored(
                  OfScope(
                      OptionScope::Result,
                      Keeps(
                          Valued(
                              "--name", 0, "PATTERN",
                              "name each result by PATTERN, such as "
                              "'{stem}-{width}x{height}.jpg': fields "
                              "{stem}, {ext}, {name}, {width}, {height}, {sizing} (e.g. 50pct, "
                              "max1600x1200), {n} (the photo's place in the run's sorted list; "
                              "{n:04} with zeros to four digits), {date:%Y%m%d-%H%M%S} (when it "
                              "was taken by its EXIF, else its file's time; %Y %y %m %d %H %M %S; "
                              "{date} is %Y-%m-%d), {camera} (its EXIF model); {{ and }} for "
                              "braces. Two photos given one name are reported, never overwritten",
                              [](BatchSettings& s, const std::string& value) {
                                try {
                                  // A throwaway NamePattern checks the pattern now, so that its
                                  // error names --name and the pattern.
                                  NamePattern{value};
                                } catch (const std::invalid_argument& error) {
                                  throw OptionError("--name '" + value + "': " + error.what());
                                }
                                s.ResultName = value;
                              },
                              [](const BatchSettings& s) { return s.ResultName; },
                              [](auto& s) -> auto& { return s.ResultName; }),
                          OptionKind::Targets,
                          "where a result goes, not what it holds; the journal checks each result "
                          "where "
                          "it lies",
                          "{stem}-small.jpg")),
                  "OPTIONS/Name"),
              "Name results"),
          Stored(Keeps(also, OptionKind::Targets,
                       "it adds results beside the run's own, which stay as they are; an "
                       "in-place run takes none",
                       "--max 320x320 --to thumbs"),
                 "OPTIONS/Also"),
      });

  // Rows of the run with no group heading. --replace and --no-replace both own Replace and have no
  // Show. JournalSettings and RunSettings never call Show on them, since they have no journal key
  // and are of OptionKind::Run.
  group(
      "",
      {
          Keeps(Valued(
                    "--replace", 0, "", "replace existing target files without asking",
                    [](BatchSettings& s, const std::string&) { s.Replace = ReplacePolicy::Always; },
                    {}, [](auto& s) -> auto& { return s.Replace; }),
                OptionKind::Run, kWhichTargets),
          Keeps(Valued(
                    "--no-replace", 0, "",
                    "never replace existing target files (default: ask on a terminal; "
                    "without one, replace nothing)",
                    [](BatchSettings& s, const std::string&) { s.Replace = ReplacePolicy::Never; },
                    {}, [](auto& s) -> auto& { return s.Replace; }),
                OptionKind::Run, kWhichTargets),
          Offered(
              Stored(Keeps(Flag(
                               "--update", 'u',
                               "write a result only where the target is missing or older than its "
                               "source (an older one is replaced without asking)",
                               [](auto& s) -> auto& { return s.UpdateOnly; }),
                           OptionKind::Run, kWhichTargets),
                     "OPTIONS/Update"),
              "Only photos newer than their results"),
          Keeps(Flag(
                    "--dry-run", 'n',
                    "show each file's sizes and whether its target exists; write nothing",
                    [](auto& s) -> auto& { return s.DryRun; }),
                OptionKind::Run, "it writes nothing"),
          Offered(
              Stored(
                  OfScope(OptionScope::Machine,
                          Keeps(Ranged(Valued(
                                           "--jobs", 'j', "N",
                                           "process N files at once (default: the number of cores)",
                                           [](BatchSettings& s, const std::string& value) {
                                             // The row's scope is Machine, so --also refuses
                                             // --jobs.
                                             s.Jobs = WholeNumber("--jobs", value, kJobsRange.Min,
                                                                  kJobsRange.Max);
                                           },
                                           [](const BatchSettings& s) {
                                             return std::to_string(s.Jobs);
                                           },
                                           [](auto& s) -> auto& { return s.Jobs; }),
                                       kJobsRange),
                                OptionKind::Run,
                                "the results are the same bytes for any number of jobs", "3")),
                  "OPTIONS/Jobs"),
              "Photos at once"),
      });
  return rows;
}

}  // namespace

// The text before the first blank, with commas made points: an entry beginning '2,5 ' gives '2.5'.
// An entry with no blank is taken whole.
std::string ResolutionValue(std::string_view entry) {
  std::string value(entry.substr(0, entry.find(' ')));
  for (char& c : value)
    if (c == ',') c = '.';
  return value;
}

const std::vector<OptionRow>& OptionRows() {
  // Built on the first call only, even when several threads call at once, as C++ does for
  // function-local statics. Every pointer and reference handed out stays valid to the end of the
  // program.
  static const std::vector<OptionRow> rows = MakeRows();
  return rows;
}

// A linear search by long name; short letters are not matched here.
const OptionRow* FindOptionRow(const std::string& name) {
  for (const OptionRow& row : OptionRows())
    if (row.Name == name) return &row;
  return nullptr;
}

const OptionRow& OptionRowNamed(const std::string& name) {
  const OptionRow* row = FindOptionRow(name);
  // Throws std::logic_error, not OptionError, for a name that the table lacks.
  if (row == nullptr) throw std::logic_error("no option row " + name);
  return *row;
}

// Only rows with a journal key are used, and only where their shown value differs from the
// defaults'. They are taken in table order and joined by blanks: quality at a non-default 60 with
// --srgb gives 'quality=60 srgb=yes'.
std::string JournalSettings(const BatchSettings& settings) {
  const BatchSettings defaults;
  std::string line;
  for (const OptionRow& row : OptionRows()) {
    if (row.JournalKey.empty()) continue;
    const std::string value = row.Show(settings);
    // A row that shows '' where the defaults show a value enters as 'key='.
    if (value == row.Show(defaults)) continue;
    line += (line.empty() ? "" : " ") + row.JournalKey + "=" + value;
  }
  return line;
}

// Every row that is not of OptionKind::Run is used, keyed by its long name rather than a journal
// key. So it also covers the Photos and Targets rows, such as --include and --name, that have no
// journal key.
std::string RunSettings(const BatchSettings& settings) {
  const BatchSettings defaults;
  std::string line;
  for (const OptionRow& row : OptionRows()) {
    if (row.Kind == OptionKind::Run) continue;
    const std::string value = row.Show(settings);
    if (value == row.Show(defaults)) continue;
    line += (line.empty() ? "" : " ") + row.Name + "=" + value;
  }
  return line;
}

void OptionRow::Reset(BatchSettings& settings) const {
  // Its own defaults are built on first use. Take copies only the owned fields from them, so a row
  // that owns nothing resets nothing.
  static const BatchSettings defaults;
  Take(settings, defaults);
}

bool OptionRow::IsDefault(const BatchSettings& settings) const {
  static const BatchSettings defaults;
  return Same(settings, defaults);
}

// std::all_of over no needs is true, so a row without needs always meets them.
bool OptionRow::NeedsMet(const BatchSettings& settings) const {
  return std::all_of(Needs.begin(), Needs.end(),
                     [&settings](const OptionNeed& need) { return need.Met(settings); });
}

// One pass in table order, resetting each row whose needs are unmet. A reset that made an earlier
// row's need unmet would not be seen.
void DropUnmetOptions(BatchSettings& settings) {
  for (const OptionRow& row : OptionRows())
    if (!row.NeedsMet(settings)) row.Reset(settings);
}

// True where any Photos row (--recursive, --follow-links, --include, --exclude or --formats)
// differs from its default.
bool ChoosesOwnPhotos(const BatchSettings& settings) {
  return std::any_of(OptionRows().begin(), OptionRows().end(), [&settings](const OptionRow& row) {
    return row.Kind == OptionKind::Photos && !row.IsDefault(settings);
  });
}

namespace {

// The parts of the settings that make a result: target folder, sizing, quality, output options and
// name pattern.
ResultSettings ResultOf(const BatchSettings& s) {
  return {s.TargetDir, s.Sizing, s.Quality, s.Output, s.ResultName};
}

ResultSettings AlsoResult(const BatchSettings& run, const std::string& text) {
  std::string what = "--also '";
  what += text;
  what += "': ";
  // An empty or blank text gives no words and is refused.
  const std::vector<std::string> words = SplitArguments(text);
  if (words.empty())
    throw OptionError(
        "--also takes the options of one more result, such as '--max 320x320 "
        "--to thumbs'");
  // The options it names start from the defaults, to learn which of them it sets; the
  // result then has the run's options with those over them.
  BatchSettings result = run;
  // Cleared so that the result's own settings carry no --also of their own.
  result.Also.clear();
  std::vector<const OptionRow*> named;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string name = words[i];
    std::optional<std::string> value;
    // '--max=320x320' splits into name and value. A short option keeps any '=' in its name, so
    // '-j=3' finds no row.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // --to is no row: it sets only the result's target folder.
    const bool to = name == "--to";
    const OptionRow* row = to ? nullptr : FindOptionRow(name);
    // A short option is its row's ("-r" is --recursive's).
    for (const OptionRow& each : OptionRows())
      if (row == nullptr && name.size() == 2 && name[0] == '-' && each.Short == name[1])
        row = &each;
    // A word that does not start with '-' is reported as no option; a dash word without a row is
    // reported as belonging to the run.
    if (!to && row == nullptr) {
      if (!name.starts_with("-")) throw OptionError(what + "no option: " + name);
      // The run's own (--in-place, --memory), or none at all: what one result takes is known.
      throw OptionError(what + name +
                        " is none of one result's options (its sizing, quality, filter, format, "
                        "metadata, --name and --to): give the run's outside --also");
    }
    // Rows of the run or the machine, such as --recursive or --jobs, are refused inside --also.
    if (!to && row->Scope != OptionScope::Result)
      throw OptionError(what + name + " is the run's, not one result's: give it outside --also");
    // A valued row without '=' takes the next word, so '--quality 80' and '--quality=80' are the
    // same; a flag given with '=' is refused.
    const bool valued = to || !row->Value.empty();
    if (valued && !value) {
      if (i + 1 >= words.size()) throw OptionError(what + name + " needs a value");
      value = words[++i];
    }
    if (!valued && value) throw OptionError(what + name + " takes no value");
    if (to) {
      if (value->empty() || value->find('\0') != std::string::npos)
        throw OptionError(what + "--to takes a folder");
      result.TargetDir = ExpandHome(*value);  // no shell saw it: "~/thumbs" as one would take it
      continue;
    }
    try {
      // Applied over the run's settings; an OptionError gets the --also text it came from in
      // front.
      row->Apply(result, value.value_or(""));
    } catch (const OptionError& error) {
      throw OptionError(what + error.what());
    }
    named.push_back(row);
  }
  // What it names must have what it goes with; what it takes from the run may not.
  for (const OptionRow* row : named)
    for (const OptionNeed& need : row->Needs)
      if (!need.Met(result) && !row->IsDefault(result))
        throw OptionError(what + row->Name + " goes with " + need.Text);
  // Options taken over from the run whose needs the named ones broke are reset, not refused. With
  // a run of --filter lanczos3 --linear, '--filter nearest' drops --linear from this result. A
  // '--linear' named here under a nearest filter fails in the check above.
  DropUnmetOptions(result);
  return ResultOf(result);
}

}  // namespace

std::vector<ResultSettings> ResultsOfRun(const BatchSettings& settings) {
  // The run's own result comes first, then one for each --also in the order given; a bad --also
  // throws and no list is returned.
  std::vector<ResultSettings> results{ResultOf(settings)};
  for (const std::string& text : settings.Also) results.push_back(AlsoResult(settings, text));
  return results;
}

// Returns the first non-default row in table order whose need is unmet, as '<option> goes with
// <text>', or '' where every need is met. Unlike DropUnmetOptions it only reports.
std::string UnmetNeed(const BatchSettings& settings) {
  for (const OptionRow& row : OptionRows()) {
    if (row.IsDefault(settings)) continue;
    for (const OptionNeed& need : row.Needs)
      if (!need.Met(settings)) return row.Name + " goes with " + need.Text;
  }
  return {};
}

}  // namespace imbrix
