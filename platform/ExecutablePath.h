#pragma once

#include <string>

namespace imbrix {

// The full path of the running executable file.
std::string ExecutablePath();

// The settings file beside an executable: for a name ending in ".exe" its last three characters
// become "ini" (photo.exe -> photo.ini); a name without that extension gets ".ini" appended.
std::string SettingsFilePath(const std::string& executablePath);

}  // namespace imbrix
