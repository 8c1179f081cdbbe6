#include "settings/RunOptions.h"

#include "engine/batch/OptionRows.h"

namespace imbrix {
namespace {

constexpr std::string_view kSectionPrefix = "OPTIONS/";
constexpr int kMostPresets = 100;  // a file with more is damaged; the rest is not read

// The key a row is kept under in the section; empty where it is kept elsewhere or not at all.
std::string KeyOf(const OptionRow& row) {
  return row.InOptionsSection() ? row.SettingsKeys.substr(kSectionPrefix.size()) : std::string();
}

// A sizing of the window's own, kept as its mode ("RESIZE/IsPercent") with its values.
bool IsSizing(const OptionRow& row) {
  return row.SettingsKeys.starts_with("RESIZE/Is");
}

// Rows a preset may name: whatever the settings file keeps but what is the machine's (the
// number of jobs), not the photos'.
bool InPresets(const OptionRow& row) {
  return !row.SettingsKeys.empty() && row.Scope != OptionScope::Machine;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Applies value through row where it can; a value it cannot take is left out, or leaves what
// the row says is safe, and is told in refused.
void TryApply(const OptionRow& row, BatchSettings& run, const std::string& value,
              std::vector<std::string>& refused) {
  try {
    row.Apply(run, value);
  } catch (const OptionError& error) {
    if (row.WhenRefused) row.WhenRefused(run);
    refused.push_back(std::string(error.what()) +
                      (row.WhenRefused ? ": no metadata is kept" : ": it is left out"));
  }
}

}  // namespace

std::vector<std::string> ReadRunOptions(const ProfileFile& file, BatchSettings& run) {
  std::vector<std::string> refused;
  std::vector<const OptionRow*> off;
  for (const OptionRow& row : OptionRows()) {
    const std::string key = KeyOf(row);
    if (key.empty()) continue;
    if (row.Value.empty()) {
      // A flag the file says is off stays off, whatever a value read beside it turned on
      // ("Strip=gps" turns on what "KeepMetadata=0" turned off).
      if (file.ReadBool(kOptionsSection, key, false))
        row.Apply(run, {});
      else if (file.ReadString(kOptionsSection, key, "\n") != "\n")
        off.push_back(&row);
    } else if (row.Repeatable) {
      for (int i = 1;; ++i) {
        const std::string value = file.ReadString(kOptionsSection, key + std::to_string(i), "");
        if (value.empty()) break;
        TryApply(row, run, value, refused);
      }
    } else {
      const std::string value = file.ReadString(kOptionsSection, key, "");
      if (!value.empty()) TryApply(row, run, value, refused);
    }
  }
  for (const OptionRow* row : off) row->Reset(run);
  // A file edited by hand may set an option without the one it goes with: it is left out, as
  // a value its row cannot take is.
  DropUnmetOptions(run);
  return refused;
}

void WriteRunOptions(ProfileFile& file, const BatchSettings& run) {
  std::vector<std::pair<std::string, std::string>> entries;  // written at once
  for (const OptionRow& row : OptionRows()) {
    const std::string key = KeyOf(row);
    if (key.empty()) continue;
    const std::string value = row.Show(run);
    if (row.Value.empty()) {
      entries.emplace_back(key, value == "yes" ? "1" : "0");
    } else if (row.Repeatable) {
      // An empty key ends the list, whatever an earlier, longer one left after it.
      const std::vector<std::string> values = SplitLines(value);
      for (std::size_t i = 0; i <= values.size(); ++i)
        entries.emplace_back(key + std::to_string(i + 1), i < values.size() ? values[i] : "");
    } else {
      entries.emplace_back(key, value);
    }
  }
  file.WriteStrings(kOptionsSection, entries);
}

void ResetRunOptions(BatchSettings& run) {
  for (const OptionRow& row : OptionRows())
    if (row.InOptionsSection() && row.Scope != OptionScope::Machine) row.Reset(run);
}

bool HasRunOptionsSection(const ProfileFile& file) {
  // Any key of it, empty or not, in a file written by this version or an earlier one.
  const auto present = [&file](const std::string& key) {
    return file.ReadString(kOptionsSection, key, "\n") != "\n";
  };
  for (const OptionRow& row : OptionRows())
    if (const std::string key = KeyOf(row);
        !key.empty() && present(key + (row.Repeatable ? "1" : "")))
      return true;
  return present("Preset1");
}

bool HasRunOptions(const BatchSettings& run) {
  for (const OptionRow& row : OptionRows())
    if (row.InOptionsSection() && !row.IsDefault(run)) return true;
  return false;
}

const std::vector<Preset>& BuiltInPresets() {
  static const std::vector<Preset> presets = {
      {"Web (2048 px, sRGB, upright, no camera data)",
       {"--max", "2048x2048", "--quality", "85", "--filter", "lanczos3", "--auto-orient", "--srgb"},
       true},
      {"E-mail (at most 500 KB)",
       {"--max", "1600x1600", "--quality", "85", "--filter", "lanczos3", "--auto-orient", "--srgb",
        "--max-bytes", "500K"},
       true},
      {"Phone photos to JPEG (HEIC in, upright, keep dates)",
       {"--percent", "100", "--quality", "90", "--formats", "jpeg,heic", "--auto-orient",
        "--keep-metadata", "--strip", "gps", "--keep-date"},
       true},
      {"Thumbnails (320 px, smooth)",
       {"--max", "320x320", "--quality", "85", "--filter", "lanczos3", "--auto-orient", "--srgb"},
       true},
  };
  return presets;
}

std::vector<Preset> ReadPresets(const ProfileFile& file) {
  std::vector<Preset> presets;
  for (int i = 1; i <= kMostPresets; ++i) {
    const std::string key = "Preset" + std::to_string(i);
    const std::string name = file.ReadString(kOptionsSection, key, "");
    if (name.empty()) break;
    if (FindPreset(BuiltInPresets(), name) != nullptr || FindPreset(presets, name) != nullptr)
      continue;
    presets.push_back(
        {name, SplitArguments(file.ReadString(kOptionsSection, key + "Options", "")), false});
  }
  return presets;
}

void WritePresets(ProfileFile& file, const std::vector<Preset>& own) {
  std::vector<std::pair<std::string, std::string>> entries;  // written at once
  int i = 1;
  for (const Preset& preset : own) {
    if (preset.BuiltIn) continue;
    const std::string key = "Preset" + std::to_string(i++);
    entries.emplace_back(key, preset.Name);
    entries.emplace_back(key + "Options", JoinArguments(preset.Arguments));
  }
  entries.emplace_back("Preset" + std::to_string(i), "");
  file.WriteStrings(kOptionsSection, entries);
}

std::vector<Preset> AllPresets(const ProfileFile& file) {
  std::vector<Preset> presets = BuiltInPresets();
  for (Preset& preset : ReadPresets(file)) presets.push_back(std::move(preset));
  return presets;
}

const Preset* FindPreset(const std::vector<Preset>& presets, std::string_view name) {
  for (const Preset& preset : presets)
    if (preset.Name == name) return &preset;
  return nullptr;
}

std::vector<const Preset*> PresetsNamed(const std::vector<Preset>& presets, std::string_view text) {
  if (const Preset* preset = FindPreset(presets, text)) return {preset};
  const auto lower = [](std::string_view from) {
    std::string lowered(from);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  };
  std::vector<const Preset*> starting;
  if (text.empty()) return starting;
  for (const Preset& preset : presets)
    if (lower(preset.Name).starts_with(lower(text))) starting.push_back(&preset);
  return starting;
}

std::vector<std::string> PresetArguments(const BatchSettings& run) {
  const BatchSettings defaults;
  std::vector<std::string> arguments;
  for (const OptionRow& row : OptionRows()) {
    if (!InPresets(row)) continue;
    const std::string value = row.Show(run);
    // The sizing row of the run's mode, and the quality, always: a preset fills both.
    const bool always = (IsSizing(row) && !value.empty()) || row.Name == "--quality";
    if (!always && (value == row.Show(defaults) || value.empty())) continue;
    if (row.Value.empty()) {
      arguments.push_back(row.Name);
    } else {
      for (const std::string& each : row.Repeatable ? SplitLines(value) : std::vector{value}) {
        arguments.push_back(row.Name);
        arguments.push_back(each);
      }
    }
  }
  return arguments;
}

std::vector<std::string> ApplyPreset(const Preset& preset, BatchSettings& run) {
  std::vector<std::string> refused;
  ResetRunOptions(run);
  const std::vector<std::string>& arguments = preset.Arguments;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const OptionRow* row = FindOptionRow(arguments[i]);
    if (row == nullptr || !InPresets(*row)) continue;
    std::string value;
    if (!row->Value.empty()) {
      if (i + 1 >= arguments.size()) break;
      value = arguments[++i];
    }
    // A preset's sizing is all of it: "Can enlarge" only where it says so.
    if (IsSizing(*row)) run.Sizing.CanEnlarge = false;
    TryApply(*row, run, value, refused);
  }
  DropUnmetOptions(run);
  return refused;
}

}  // namespace imbrix
