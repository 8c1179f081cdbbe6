#pragma once

#include <string>

namespace imbrix {

// Where a program keeps its settings file. Beside the executable (SettingsFilePath) where the
// file exists there, or where that folder can be written (a build tree, a portable copy);
// otherwise, and always for a program installed in the system's folders (whoever runs it), the
// user's configuration
// folder: $XDG_CONFIG_HOME/imbrix/imbrix.ini, ~/.config/imbrix/imbrix.ini when it is unset.
// On Windows, a copy that its installer installed (kInstalledMark beside it) keeps them in the
// user's %APPDATA%\Imbrix folder; a portable copy beside the executable, and in %APPDATA%\Imbrix
// too where its folder cannot be written.
std::string SettingsFileFor(const std::string& executablePath);

// The file an installer leaves beside the programs it installed.
inline constexpr const char* kInstalledMark = "imbrix.installed";

// True where a portable copy keeps its settings away from its folder, which it cannot write
// (the window says so once, when it starts without them).
bool SettingsAwayFromPortableCopy(const std::string& executablePath);

// Windows' decision with the facts given: the file named as besidePath's, below appData\Imbrix.
std::string ChooseWindowsSettingsFile(const std::string& besidePath, bool installed,
                                      bool besideExists, bool folderWritable,
                                      const std::string& appData);

// The same decision with the facts given.
std::string ChooseSettingsFile(const std::string& besidePath, bool besideExists,
                               bool folderWritable, const std::string& configHome,
                               const std::string& home);

}  // namespace imbrix
