#include "platform/SettingsLocation.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>

#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"

namespace imbrix {

std::string ChooseSettingsFile(const std::string& besidePath, bool besideExists,
                               bool folderWritable, const std::string& configHome,
                               const std::string& home) {
  if (besideExists || folderWritable) return besidePath;
  const std::string base = !configHome.empty() && configHome.front() == kPathSeparator
                               ? configHome
                               : home + kPathSeparator + ".config";
  return base + kPathSeparator + "imbrix" + kPathSeparator + "imbrix.ini";
}

#ifdef _WIN32
// A portable program: the settings travel with the executable, as the window was designed.
std::string SettingsFileFor(const std::string& executablePath) {
  return SettingsFilePath(executablePath);
}
#else
std::string SettingsFileFor(const std::string& executablePath) {
  const std::string beside = SettingsFilePath(executablePath);
  const auto slash = executablePath.rfind(kPathSeparator);
  const std::string folder =
      slash == std::string::npos ? "." : executablePath.substr(0, slash == 0 ? 1 : slash);
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  return ChooseSettingsFile(beside, access(beside.c_str(), F_OK) == 0,
                            access(folder.c_str(), W_OK) == 0, configHome ? configHome : "",
                            home ? home : "");
}
#endif

}  // namespace imbrix
