#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/ProfileFile.h"

namespace imbrix {

enum class SettingKind { Text, Boolean, Integer };

struct SettingKey {
  std::string_view Section;
  std::string_view Key;
  SettingKind Kind;
  int Default;  // for Boolean 1 or 0; Text keys default to empty
};

// The keys of the settings file, in the order they are read and written.
enum SettingIndex {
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

inline constexpr std::array<SettingKey, kSettingCount> kSettingKeys = {{
    {"DIRECTORIES", "Source", SettingKind::Text, 0},
    {"DIRECTORIES", "Target", SettingKind::Text, 0},
    {"PROCESS", "Autoreplace", SettingKind::Boolean, 0},
    {"PROCESS", "Quality", SettingKind::Integer, 90},
    {"PROCESS", "CanUpSize", SettingKind::Boolean, 0},
    {"RESIZE", "IsResolution", SettingKind::Boolean, 1},
    {"RESIZE", "IsPercent", SettingKind::Boolean, 0},
    {"RESIZE", "IsSize", SettingKind::Boolean, 0},
    {"RESIZE", "IsMaximum", SettingKind::Boolean, 0},
    {"RESIZE", "Resolution", SettingKind::Integer, 6},
    {"RESIZE", "Percent", SettingKind::Integer, 50},
    {"RESIZE", "SizeX", SettingKind::Integer, 1024},
    {"RESIZE", "SizeY", SettingKind::Integer, 768},
}};

// One value per key: Text for text keys, Number for the others (Booleans as 1 and 0).
struct SettingValue {
  std::string Text;
  int Number = 0;
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};
using SettingValues = std::array<SettingValue, kSettingCount>;

// Every key with its default where the file has none or it cannot be read as its kind.
SettingValues ReadSettings(const ProfileFile& file);
// Key by key in table order; the first failing write ends it ("Unable to write to <path>").
void WriteSettings(ProfileFile& file, const SettingValues& values);

// The ranges the window's controls hold their values in.
struct ValueRange {
  int Min;
  int Max;
  int Clamp(int value) const { return value < Min ? Min : (value > Max ? Max : value); }
};
inline constexpr ValueRange kQualityRange{1, 100};
inline constexpr ValueRange kPercentRange{1, 999};
inline constexpr ValueRange kSizeRange{10, 9999};

// A stored resolution index outside the drop-down's twelve entries means no selection (-1).
int ResolutionSelection(int storedIndex);

// A numeric edit's value as a whole number: to nearest, a half to the even neighbour.
int RoundHalfEven(long double value);

}  // namespace imbrix
