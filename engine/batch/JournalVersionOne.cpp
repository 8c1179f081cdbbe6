/*
 * Rebuilds the settings line that an in-place journal of version 1 began with, so that it can be
 * compared with one read back. VersionOneSettings first rules out settings that use a journaled
 * option outside kKnown at a non-default value. LineOf then prints the fields in version 1's fixed
 * order and spelling.
 */
#include "engine/batch/JournalVersionOne.h"

#include <cstdio>
#include <set>

#include "engine/batch/OptionRows.h"

namespace imbrix {
namespace {

// The options version 1 knew, by their journal keys.
const std::set<std::string> kKnown = {
    "resolution",    "percent",   "size",      "max",         "enlarge",  "quality",     "filter",
    "full-decode",   "linear",    "max-bytes", "min-quality", "copy",     "auto-orient", "srgb",
    "keep-metadata", "keep-date", "formats",   "output",      "lossless", "background"};

// As version 1 wrote it; never to change.
std::string LineOf(const BatchSettings& settings) {
  const SizingSettings& s = settings.Sizing;
  const OutputOptions& o = settings.Output;
  char line[320];
  // The fixed part ends in four flags (auto-orient, srgb, keep-metadata, keep-date) written as
  // digits with no blank between them: with auto-orient and keep-date alone they read 1001. With
  // no sizing mode the first field is -1.
  int length =
      std::snprintf(line, sizeof line, "%d %d %.17Lg %.17Lg %.17Lg %d %d %d%d%d%d",
                    s.Mode ? static_cast<int>(*s.Mode) : -1, s.ResolutionIndex, s.Percent, s.SizeX,
                    s.SizeY, s.CanEnlarge ? 1 : 0, settings.Quality, o.AutoOrient ? 1 : 0,
                    o.ConvertToSrgb ? 1 : 0, o.KeepMetadata ? 1 : 0, o.KeepDate ? 1 : 0);
  // Later options only where set, so that journals of runs without them still match.
  if (o.MaxBytes != 0)
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                            " %llu %d", static_cast<unsigned long long>(o.MaxBytes), o.MinQuality);
  if (o.CopyUnchanged)
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " copy");
  if (o.Scaling != Filter::Nearest)
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                            " %s%s%s", FilterName(o.Scaling), o.ShrinkOnLoad ? "" : " full-decode",
                            o.LinearLight ? " linear" : "");
  // The background enters the line only inside the formats segment, as 000000 where none is set,
  // so with JPEG-only formats it leaves no trace.
  const Rgb background = o.Background.value_or(Rgb{});
  if (o.Formats != kJpegOnly)
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                            " formats %u %02x%02x%02x", o.Formats, background.R, background.G,
                            background.B);
  // This is the last segment, so its length is not added.
  if (o.Output != ImageFormat::Jpeg)
    std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %s%s",
                  FormatName(o.Output), o.Encoding.Lossless ? " lossless" : "");
  return line;
}

}  // namespace

// Rows without a journal key never enter a journal, so only journaled options can rule out version
// 1; a row that version 1 knew is left to LineOf however it is set.
std::optional<std::string> VersionOneSettings(const BatchSettings& settings) {
  const BatchSettings defaults;
  for (const OptionRow& row : OptionRows())
    if (!row.JournalKey.empty() && !kKnown.contains(row.JournalKey) &&
        row.Show(settings) != row.Show(defaults))
      return std::nullopt;
  return LineOf(settings);
}

}  // namespace imbrix
