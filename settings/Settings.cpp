/*
 * Moves the main window's settings between the profile file and a Settings value, and from there
 * into a batch run. ReadSettings reads each key through kSettingNames, falls back to a
 * default-constructed Settings for missing keys and clamps numbers into their ranges;
 * WriteSettings writes the same keys back as text. The four sizing modes are stored as separate
 * flags and read back as one optional mode.
 */
#include "settings/Settings.h"

#include <cmath>
#include <utility>

#include "platform/Folders.h"

namespace imbrix {
namespace {

// Read in this order, so when a hand-edited file sets several of these flags, the last one listed
// wins.
constexpr std::pair<SettingKey, SizingMode> kModeKeys[] = {
    {kIsResolution, SizingMode::smResolution},
    {kIsPercent, SizingMode::smPercent},
    {kIsSize, SizingMode::smSize},
    {kIsMaximum, SizingMode::smMaximum},
};

}  // namespace

Settings ReadSettings(const ProfileFile& file) {
  const Settings defaults;
  const auto text = [&file](SettingKey key) {
    return file.ReadString(kSettingNames[key].Section, kSettingNames[key].Key, "");
  };
  const auto flag = [&file](SettingKey key, bool defaultValue) {
    return file.ReadBool(kSettingNames[key].Section, kSettingNames[key].Key, defaultValue);
  };
  const auto number = [&file](SettingKey key, int defaultValue) {
    return file.ReadInteger(kSettingNames[key].Section, kSettingNames[key].Key, defaultValue);
  };
  // Truncates a fractional default so it can serve as an integer fallback: 33.7 becomes 33.
  const auto whole = [](long double value) { return static_cast<int>(value); };

  Settings settings;
  settings.SourceDir = text(kSource);
  settings.TargetDir = text(kTarget);
  settings.AutoReplace = flag(kAutoreplace, defaults.AutoReplace);
  settings.Quality = kQualityRange.Clamp(number(kQuality, defaults.Quality));
  SizingSettings& sizing = settings.Sizing;
  sizing.CanEnlarge = flag(kCanUpSize, defaults.Sizing.CanEnlarge);
  // The four radio buttons form one group: checking one unchecks the others.
  sizing.Mode.reset();
  for (const auto& [key, mode] : kModeKeys)
    if (flag(key, defaults.Sizing.Mode == mode)) sizing.Mode = mode;
  sizing.ResolutionIndex =
      ResolutionSelection(number(kResolution, defaults.Sizing.ResolutionIndex));
  sizing.Percent = kPercentRange.Clamp(number(kPercent, whole(defaults.Sizing.Percent)));
  sizing.SizeX = kSizeRange.Clamp(number(kSizeX, whole(defaults.Sizing.SizeX)));
  sizing.SizeY = kSizeRange.Clamp(number(kSizeY, whole(defaults.Sizing.SizeY)));
  return settings;
}

void WriteSettings(ProfileFile& file, const Settings& settings) {
  const auto write = [&file](SettingKey key, std::string_view value) {
    file.WriteString(kSettingNames[key].Section, kSettingNames[key].Key, value);
  };
  const auto flag = [](bool value) { return value ? "1" : "0"; };
  // Quality, percent and sizes are written as whole numbers even where they are held as fractions.
  const auto number = [](long double value) { return std::to_string(RoundHalfEven(value)); };
  const SizingSettings& sizing = settings.Sizing;
  write(kSource, settings.SourceDir);
  write(kTarget, settings.TargetDir);
  write(kAutoreplace, flag(settings.AutoReplace));
  write(kQuality, number(settings.Quality));
  write(kCanUpSize, flag(sizing.CanEnlarge));
  for (const auto& [key, mode] : kModeKeys) write(key, flag(sizing.Mode == mode));
  write(kResolution, std::to_string(sizing.ResolutionIndex));
  write(kPercent, number(sizing.Percent));
  write(kSizeX, number(sizing.SizeX));
  write(kSizeY, number(sizing.SizeY));
}

void ApplySettings(const Settings& settings, BatchSettings& run) {
  run.SourceDir = ExpandHome(settings.SourceDir);
  run.TargetDir = ExpandHome(settings.TargetDir);
  run.Sizing = settings.Sizing;
  run.Quality = settings.Quality;
  run.Replace = settings.AutoReplace ? ReplacePolicy::Always : ReplacePolicy::Ask;
}

int ResolutionSelection(int storedIndex) {
  // Any index below zero, or at or past the number of resolution entries, becomes -1.
  return storedIndex >= 0 && storedIndex < static_cast<int>(kResolutionEntries.size()) ? storedIndex
                                                                                       : -1;
}

int RoundHalfEven(long double value) {
  // nearbyint follows the current rounding mode, which is round-half-to-even unless changed: 2.5
  // gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace imbrix
