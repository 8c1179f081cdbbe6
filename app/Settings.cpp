/*
 * Reads and writes the settings file by walking kSettingKeys, so values[i] always belongs to
 * kSettingKeys[i]. Each key's kind picks the profile-file call. Two helpers check a stored
 * resolution index and round a numeric value.
 */
#include "app/Settings.h"

#include <cmath>

#include "engine/SizeRule.h"

namespace imbrix {

SettingValues ReadSettings(const ProfileFile& file) {
  SettingValues values;
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    const SettingKey& key = kSettingKeys[i];
    switch (key.Kind) {
      case SettingKind::Text:
        // Text keys fall back to an empty string whatever their Default holds.
        values[i].Text = file.ReadString(key.Section, key.Key, "");
        break;
      case SettingKind::Boolean:
        // A nonzero Default reads as true; the result is kept as 1 or 0 in Number.
        values[i].Number = file.ReadBool(key.Section, key.Key, key.Default != 0) ? 1 : 0;
        break;
      case SettingKind::Integer:
        values[i].Number = file.ReadInteger(key.Section, key.Key, key.Default);
        break;
    }
  }
  return values;
}

void WriteSettings(ProfileFile& file, const SettingValues& values) {
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    const SettingKey& key = kSettingKeys[i];
    switch (key.Kind) {
      case SettingKind::Text:
        file.WriteString(key.Section, key.Key, values[i].Text);
        break;
      case SettingKind::Boolean:
        file.WriteBool(key.Section, key.Key, values[i].Number != 0);
        break;
      case SettingKind::Integer:
        file.WriteInteger(key.Section, key.Key, values[i].Number);
        break;
    }
  }
}

int ResolutionSelection(int storedIndex) {
  // An index from 0 to size − 1 comes back unchanged; −1, or size and above, give −1.
  return storedIndex >= 0 && storedIndex < static_cast<int>(kResolutionEntries.size()) ? storedIndex
                                                                                       : -1;
}

int RoundHalfEven(long double value) {
  // Under the default rounding mode, nearbyint sends halves to the even neighbour: 2.5 gives 2,
  // 3.5 gives 4.
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace imbrix
