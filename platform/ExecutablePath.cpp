/*
 * Derives the settings file's path from the executable's path.
 */
#include "platform/ExecutablePath.h"

namespace imbrix {

std::string SettingsFilePath(const std::string& executablePath) {
  const std::string extension = ".exe";
  // Case-sensitive, and a bare ".exe" is too short to count, so it becomes ".exe.ini".
  const bool windowsName = executablePath.size() > extension.size() &&
                           executablePath.compare(executablePath.size() - extension.size(),
                                                  extension.size(), extension) == 0;
  if (windowsName) return executablePath.substr(0, executablePath.size() - 3) + "ini";
  return executablePath + ".ini";
}

}  // namespace imbrix
