#pragma once

#include <string>

namespace imbrix {

// Where a program keeps its settings file. Beside the executable (SettingsFilePath) where the
// file exists there, or where that folder can be written (a build tree, a portable copy);
// otherwise, and always for a program installed in the system's folders (whoever runs it), the
// user's configuration
// folder: $XDG_CONFIG_HOME/imbrix/imbrix.ini, ~/.config/imbrix/imbrix.ini when it is unset.
// On Windows always beside the executable: a portable program.
std::string SettingsFileFor(const std::string& executablePath);

// The same decision with the facts given.
std::string ChooseSettingsFile(const std::string& besidePath, bool besideExists,
                               bool folderWritable, const std::string& configHome,
                               const std::string& home);

}  // namespace imbrix
