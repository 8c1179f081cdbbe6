#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/batch/Batch.h"
#include "engine/batch/SizeRule.h"
#include "platform/ProfileFile.h"

namespace imbrix {

// Everything the settings file keeps, as one value. A default-constructed value holds the
// defaults; ReadSettings hands out values within the controls' ranges only.
struct Settings {
  std::string SourceDir;
  std::string TargetDir;
  bool AutoReplace = false;
  int Quality = kDefaultQuality;
  SizingSettings Sizing;  // the size rule's defaults: 1 MPix
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The keys of the settings file, in the order they are read and written.
enum SettingKey {
  kSource,
  kTarget,
  kAutoreplace,
  kQuality,
  kCanUpSize,
  kIsResolution,
  kIsPercent,
  kIsSize,
  kIsMaximum,
  kResolution,
  kPercent,
  kSizeX,
  kSizeY,
  kSettingCount
};

struct SettingName {
  std::string_view Section;
  std::string_view Key;
};

inline constexpr std::array<SettingName, kSettingCount> kSettingNames = {{
    {"DIRECTORIES", "Source"},
    {"DIRECTORIES", "Target"},
    {"PROCESS", "Autoreplace"},
    {"PROCESS", "Quality"},
    {"PROCESS", "CanUpSize"},
    {"RESIZE", "IsResolution"},
    {"RESIZE", "IsPercent"},
    {"RESIZE", "IsSize"},
    {"RESIZE", "IsMaximum"},
    {"RESIZE", "Resolution"},
    {"RESIZE", "Percent"},
    {"RESIZE", "SizeX"},
    {"RESIZE", "SizeY"},
}};

// Reads every key, with its default where the file has none or it cannot be read as its kind.
// Numbers are pulled into their ranges; the last mode key that reads true decides the mode (none
// when none does); a resolution index outside the twelve entries means no selection (-1).
Settings ReadSettings(const ProfileFile& file);

// Key by key in table order; the first failing write ends it ("Unable to write to <path>").
// Numeric values are stored as whole numbers, a half going to the even neighbour.
void WriteSettings(ProfileFile& file, const Settings& settings);

// The run a settings value describes: folders, sizing, quality and whether existing targets are
// replaced without asking (otherwise the user is asked). The run's other values are left alone.
void ApplySettings(const Settings& settings, BatchSettings& run);

// A stored resolution index outside the drop-down's twelve entries means no selection (-1).
int ResolutionSelection(int storedIndex);

// A numeric edit's value as a whole number: to nearest, a half to the even neighbour.
int RoundHalfEven(long double value);

}  // namespace imbrix
