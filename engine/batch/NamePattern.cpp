#include "engine/batch/NamePattern.h"

#include <stdexcept>

#include "platform/Folders.h"

namespace imbrix {
namespace {

// Calls field(name) for every field and text(piece) for the text between, braces unescaped.
template <typename Text, typename Field>
void Parse(std::string_view pattern, Text text, Field field) {
  std::string piece;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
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
  text(piece);
}

std::string Whole(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0Lf", value);
  return text;
}

}  // namespace

std::string SizingText(const SizingSettings& sizing) {
  if (!sizing.Mode) return "none";
  switch (*sizing.Mode) {
    case SizingMode::smResolution: {
      if (sizing.ResolutionIndex < 0 ||
          sizing.ResolutionIndex >= static_cast<int>(kResolutionEntries.size()))
        return "none";
      std::string value(kResolutionEntries[static_cast<std::size_t>(sizing.ResolutionIndex)]);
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
  return "none";
}

NamePattern::NamePattern(std::string pattern) : pattern_(std::move(pattern)) {
  if (pattern_.empty()) throw std::invalid_argument("an empty name");
  for (const char c : pattern_)
    if (c == '\0' || c == '/' || IsPathSeparator(c))
      throw std::invalid_argument("a name holds no folder separator or NUL");
  Parse(
      pattern_, [](const std::string&) {},
      [this](std::string_view field) {
        if (field == "width" || field == "height") {
          usesSizes_ = true;
        } else if (field != "stem" && field != "ext" && field != "name" && field != "sizing") {
          throw std::invalid_argument("no field {" + std::string(field) +
                                      "}; there are {stem}, {ext}, {name}, {width}, {height} "
                                      "and {sizing}");
        }
      });
}

std::string NamePattern::Apply(std::string_view sourceName, const FileSizes& sizes,
                               const SizingSettings& sizing) const {
  const std::size_t dot = sourceName.rfind('.');
  // A leading dot begins a name, not an extension.
  const bool hasExt = dot != std::string_view::npos && dot > 0;
  std::string name;
  Parse(
      pattern_, [&name](const std::string& text) { name += text; },
      [&](std::string_view field) {
        if (field == "stem")
          name += sourceName.substr(0, hasExt ? dot : sourceName.size());
        else if (field == "ext")
          name += hasExt ? sourceName.substr(dot + 1) : std::string_view();
        else if (field == "name")
          name += sourceName;
        else if (field == "width")
          name += std::to_string(sizes.TargetWidth);
        else if (field == "height")
          name += std::to_string(sizes.TargetHeight);
        else
          name += SizingText(sizing);
      });
  if (name.empty() || name == "." || name == "..")
    throw std::invalid_argument("the name pattern gives '" + name + "', which names no file");
  return name;
}

}  // namespace imbrix
