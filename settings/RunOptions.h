#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/batch/ArgumentLine.h"
#include "engine/batch/BatchSettings.h"
#include "platform/ProfileFile.h"

namespace imbrix {

// The section of the settings file that keeps the choices of the window's Options dialog and
// the user's presets, beside the window's own three.
inline constexpr std::string_view kOptionsSection = "OPTIONS";

// Reads every option kept in the section into run, each through its option row as
// imbrix-batch takes it; a missing key leaves run's value, and so does a value its row cannot
// take, unless the row says what is safe without it (groups of metadata that cannot be read
// keep none). What could not be taken, one sentence each.
std::vector<std::string> ReadRunOptions(const ProfileFile& file, BatchSettings& run);
// Writes every option kept in the section, in the rows' order.
void WriteRunOptions(ProfileFile& file, const BatchSettings& run);
// run with every option kept in the section back at its default (the window's results).
void ResetRunOptions(BatchSettings& run);
// Whether the file holds the section's options (written by WriteRunOptions).
bool HasRunOptionsSection(const ProfileFile& file);
// Whether an option kept in the section differs from its default.
bool HasRunOptions(const BatchSettings& run);

// A named set of choices, as the arguments imbrix-batch takes for them: sizing, quality and
// the options kept in the section.
struct Preset {
  std::string Name;
  std::vector<std::string> Arguments;  // {"--max", "2048x2048", "--srgb"}
  bool BuiltIn = false;                // shipped with the program: neither renamed nor deleted
};

// The presets every user has, in the order the dialog lists them.
const std::vector<Preset>& BuiltInPresets();
// The user's own presets; one whose name is empty or taken by a built-in one is left out.
std::vector<Preset> ReadPresets(const ProfileFile& file);
void WritePresets(ProfileFile& file, const std::vector<Preset>& own);
// The built-in presets, then the user's; the first of name, or null.
std::vector<Preset> AllPresets(const ProfileFile& file);
const Preset* FindPreset(const std::vector<Preset>& presets, std::string_view name);
// The presets a name typed means: the one of that whole name, else those whose names start
// with it, whatever the case of its letters ("web", "Phone"). One is the preset; none or
// several are for the user to choose from.
std::vector<const Preset*> PresetsNamed(const std::vector<Preset>& presets, std::string_view text);

// The arguments that give run's sizing, quality, "Can enlarge" and options from the defaults.
std::vector<std::string> PresetArguments(const BatchSettings& run);
// Every option kept in the section to its default, then the preset's arguments; the sizing,
// "Can enlarge" and the quality change only where the preset names a sizing or a quality. An
// argument no row takes (a damaged file) is left out, and a value a row cannot take as the
// settings file's are. What could not be taken, one sentence each.
std::vector<std::string> ApplyPreset(const Preset& preset, BatchSettings& run);

}  // namespace imbrix
