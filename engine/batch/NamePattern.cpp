/*
 * Turns a name pattern of text and brace fields into a result's file name. Parse is the one
 * scanner. The constructor runs it once to reject unknown fields, lone braces, bad widths and bad
 * date formats, and to note whether any field reads the photo. Apply runs it again for each photo,
 * appending each text piece and each field's value. PlaceWidth and DateFormat both recognise their
 * field and check it, so Apply meets only fields the constructor accepted.
 */
#include "engine/batch/NamePattern.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/codecs/ImageMetadata.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"

namespace imbrix {
namespace {

// Calls field(name) for every field and text(piece) for the text between, braces unescaped.
template <typename Text, typename Field>
void Parse(std::string_view pattern, Text text, Field field) {
  std::string piece;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Doubled braces are unescaped before a field is looked for, so '{{n}}' is the text '{n}'. A
    // field ends at the first '}', so '{a}}b}' yields the field 'a' and then fails at the lone
    // '}'.
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      piece += c;
      ++i;
    } else if (c == '{') {
      const std::size_t close = pattern.find('}', i);
      if (close == std::string_view::npos)
        throw std::invalid_argument("a '{' without its '}' (write '{{' for a brace)");
      text(piece);
      piece.clear();
      field(pattern.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '}') {
      throw std::invalid_argument("a '}' without its '{' (write '}}' for a brace)");
    } else {
      piece += c;
    }
  }
  // The last piece is passed even when empty, and a field at the very start is preceded by an
  // empty piece too.
  text(piece);
}

// The digits of {n:04}, or none where the field is no place field; fails for a width that is
// not one to nine digits.
std::optional<int> PlaceWidth(std::string_view field) {
  // Plain {n} gives width 0, for which Digits adds no zeros.
  if (field == "n") return 0;
  if (!field.starts_with("n:")) return std::nullopt;
  const std::string_view width = field.substr(2);
  // At most two characters, so stoi cannot overflow; '00' passes here and fails the range check
  // below.
  if (width.empty() || width.size() > 2 ||
      width.find_first_not_of("0123456789") != std::string_view::npos)
    throw std::invalid_argument("{" + std::string(field) +
                                "}: a place takes a width of 1 to 9 digits, such as {n:04}");
  const int digits = std::stoi(std::string(width));
  if (digits < 1 || digits > 9)
    throw std::invalid_argument("{" + std::string(field) +
                                "}: a place takes a width of 1 to 9 digits, such as {n:04}");
  return digits;
}

// The FORMAT of {date:FORMAT} ("%Y-%m-%d" for {date}), or none where the field is no date
// field; fails for a conversion not offered.
std::optional<std::string_view> DateFormat(std::string_view field) {
  if (field == "date") return "%Y-%m-%d";
  if (!field.starts_with("date:")) return std::nullopt;
  const std::string_view format = field.substr(5);
  // Every '%' must be followed by one of the offered letters, and the pair is then skipped, so
  // '%%Y' is a literal percent followed by the text 'Y'.
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 == format.size() ||
        std::string_view("YymdHMS%").find(format[i + 1]) == std::string_view::npos)
      throw std::invalid_argument("{" + std::string(field) +
                                  "}: a date takes %Y %y %m %d %H %M %S and %%, such as "
                                  "{date:%Y%m%d-%H%M%S}");
    ++i;
  }
  return format;
}

// Zeros are added up to width only, and a longer number is never cut: Digits(7, 4) is '0007',
// Digits(12345, 4) is '12345'.
std::string Digits(std::size_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

std::string FormatDate(std::string_view format, const ExifDate& date) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
      continue;
    }
    // The format passed DateFormat, so a '%' is never last here; '%%' falls through to the default
    // case and gives one '%'.
    switch (format[++i]) {
      case 'Y':
        text += Digits(static_cast<std::size_t>(date.Year), 4);
        break;
      case 'y':
        text += Digits(static_cast<std::size_t>(date.Year % 100), 2);
        break;
      case 'm':
        text += Digits(static_cast<std::size_t>(date.Month), 2);
        break;
      case 'd':
        text += Digits(static_cast<std::size_t>(date.Day), 2);
        break;
      case 'H':
        text += Digits(static_cast<std::size_t>(date.Hour), 2);
        break;
      case 'M':
        text += Digits(static_cast<std::size_t>(date.Minute), 2);
        break;
      case 'S':
        text += Digits(static_cast<std::size_t>(date.Second), 2);
        break;
      default:
        text += '%';
    }
  }
  return text;
}

// When the photo was taken by its EXIF, else its file's time in the local zone.
ExifDate DateTaken(const PhotoFacts& photo) {
  // Where the EXIF holds no readable date, the file's modification time is used, broken down by
  // LocalTime in the local zone.
  if (photo.Exif)
    if (const std::optional<ExifDate> taken = ExifDateTaken(*photo.Exif)) return *taken;
  const std::tm local = LocalTime(static_cast<std::time_t>(photo.Modified));
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string Whole(long double value) {
  char text[32];
  // Rounds to a whole number with no point: 50 gives '50', 1600 gives '1600'.
  std::snprintf(text, sizeof text, "%.0Lf", value);
  return text;
}

}  // namespace

std::string CameraForFileName(std::string_view model) {
  std::string name;
  for (const char c : model) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, every byte from 0x7F up (so each byte of a non-ASCII UTF-8 character) and the
    // listed characters each become one '_'.
    const bool unsafe = byte < 0x20 || byte >= 0x7F ||
                        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    name += unsafe ? '_' : c;
  }
  // Spaces and dots are trimmed at both ends only: 'EOS 5D.' gives 'EOS 5D', while an empty model
  // or '...' gives 'unknown'.
  const std::size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "unknown";
  return name.substr(first, name.find_last_not_of(" .") - first + 1);
}

std::string SizingText(const SizingSettings& sizing) {
  if (!sizing.Mode) return "none";
  switch (*sizing.Mode) {
    case SizingMode::smResolution: {
      // An index outside the table gives 'none' instead of reading past it.
      if (sizing.ResolutionIndex < 0 ||
          sizing.ResolutionIndex >= static_cast<int>(kResolutionEntries.size()))
        return "none";
      std::string value(kResolutionEntries[static_cast<std::size_t>(sizing.ResolutionIndex)]);
      // The entry's text up to its first blank, with decimal commas made points: an entry
      // beginning '2,5 ' gives '2.5mpix'.
      value = value.substr(0, value.find(' '));
      for (char& c : value)
        if (c == ',') c = '.';
      return value + "mpix";
    }
    case SizingMode::smPercent:
      return Whole(sizing.Percent) + "pct";
    case SizingMode::smSize:
      return Whole(sizing.SizeX) + "x" + Whole(sizing.SizeY);
    case SizingMode::smMaximum:
      return "max" + Whole(sizing.SizeX) + "x" + Whole(sizing.SizeY);
  }
  // Reached only for a mode value outside the four cases.
  return "none";
}

NamePattern::NamePattern(std::string pattern) : pattern_(std::move(pattern)) {
  if (pattern_.empty()) throw std::invalid_argument("an empty name");
  // Checked on the raw pattern, so a separator anywhere, even inside a field, is refused.
  for (const char c : pattern_)
    if (c == '\0' || c == '/' || IsPathSeparator(c))
      throw std::invalid_argument("a name holds no folder separator or NUL");
  Parse(
      pattern_, [](const std::string&) {},
      [this](std::string_view field) {
        // Any date field, with or without a format, reads the photo; DateFormat also throws here
        // for a conversion that is not offered.
        if (field == "width" || field == "height" || field == "camera" || DateFormat(field)) {
          readsPhoto_ = true;
        } else if (field != "stem" && field != "ext" && field != "name" && field != "sizing" &&
                   !PlaceWidth(field)) {
          throw std::invalid_argument("no field {" + std::string(field) +
                                      "}; there are {stem}, {ext}, {name}, {width}, {height}, "
                                      "{sizing}, {n}, {date} and {camera}");
        }
      });
}

std::string NamePattern::Apply(std::string_view sourceName, const PhotoFacts& photo,
                               const SizingSettings& sizing, std::size_t place) const {
  // The last dot splits off the extension: 'a.tar.gz' has stem 'a.tar' and ext 'gz', and
  // '.profile' has no extension.
  const std::size_t dot = sourceName.rfind('.');
  // A leading dot begins a name, not an extension.
  const bool hasExt = dot != std::string_view::npos && dot > 0;
  std::string name;
  Parse(
      pattern_, [&name](const std::string& text) { name += text; },
      [&](std::string_view field) {
        // The constructor let through only these names, so the final else is reached by {sizing}
        // alone.
        if (field == "stem")
          name += sourceName.substr(0, hasExt ? dot : sourceName.size());
        else if (field == "ext")
          name += hasExt ? sourceName.substr(dot + 1) : std::string_view();
        else if (field == "name")
          name += sourceName;
        else if (field == "width")
          name += std::to_string(photo.Sizes.TargetWidth);
        else if (field == "height")
          name += std::to_string(photo.Sizes.TargetHeight);
        else if (field == "camera")
          name += CameraForFileName(photo.Exif ? ExifCameraModel(*photo.Exif) : std::string());
        else if (const std::optional<std::string_view> format = DateFormat(field))
          name += FormatDate(*format, DateTaken(photo));
        else if (const std::optional<int> width = PlaceWidth(field))
          name += Digits(place, *width);
        else
          name += SizingText(sizing);
      });
  // Checked after expansion: the pattern '{ext}' applied to a source named 'photo' gives '' and is
  // refused here.
  if (name.empty() || name == "." || name == "..")
    throw std::invalid_argument("the name pattern gives '" + name + "', which names no file");
  return name;
}

}  // namespace imbrix
