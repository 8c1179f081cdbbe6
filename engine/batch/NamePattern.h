#pragma once

#include <string>
#include <string_view>

#include "engine/batch/FileHost.h"
#include "engine/batch/SizeRule.h"

namespace imbrix {

// The name a result takes, from a pattern of text and fields: {stem} (the source's name
// without its last extension), {ext} (that extension, without its dot), {name} (the whole
// source name), {width} and {height} (the result's size as the sizing gives it) and {sizing}
// ("50pct", "1600x1200", "max1600x1200", "2.5mpix"), {n} (the photo's place in the run, 1 for
// the first) and {n:04} (the same, zeros in front up to that many digits, at most 9),
// {date:FORMAT} (when it was taken, FORMAT of %Y %y %m %d %H %M %S and %%; {date} is
// {date:%Y-%m-%d}) and {camera} (its model, made a safe file name); "{{" and "}}" stand for
// braces.
class NamePattern {
 public:
  // Fails with std::invalid_argument, saying why, for an empty pattern, an unknown field, a
  // lone brace, or a separator or NUL: a pattern names a file, never a folder.
  explicit NamePattern(std::string pattern);

  // Whether the name depends on what the photo holds (its size, date, camera), not on its name
  // alone: it is known once the photo is read.
  bool ReadsPhoto() const { return readsPhoto_; }
  // The result's name; fails with std::invalid_argument where it would be no file name
  // ("", ".", "..").
  std::string Apply(std::string_view sourceName, const PhotoFacts& photo,
                    const SizingSettings& sizing, std::size_t place = 1) const;

 private:
  std::string pattern_;
  bool readsPhoto_ = false;
};

// A camera's model as a file name: characters no file name holds on either system become "_",
// spaces and dots at its ends go; "unknown" where nothing is left.
std::string CameraForFileName(std::string_view model);

// "50pct", "1600x1200", "max1600x1200", "2.5mpix"; "none" where no sizing is chosen.
std::string SizingText(const SizingSettings& sizing);

}  // namespace imbrix
